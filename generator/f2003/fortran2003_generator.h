// The standard dialect (/FORTRAN:2003): Fortran 2003 with ISO_C_BINDING, compiled unchanged by
// any Fortran 2003 compiler, over the support modules of runtime/ (KFWINTY, KFCOM, KFAUTO).
// Its generator writes the whole file from the symbol table, over the walks, the section order
// and the naming pass that the Fortran 90 text's generator uses too (module_sections.h,
// fortran_names.h), with its own type mapping (c_types.h) and every line through the printer.
//  - records are TYPE, BIND(C) with C kinds (the C layout on either pointer size, without
//    padding); pointers, BSTRs and interface pointers are INTEGER(C_INTPTR_T);
//  - function-table methods are abstract interfaces; each wrapper takes the method from the
//    object's table when it is called (no routine pointers at module level);
//  - DLL routines are BIND(C, NAME=...) interfaces; for 32-bit x86 (SYS_WIN32) the STDCALL
//    routines get gfortran's one directive line;
//  - Automation members are subroutines over the support library's argument lists.
#pragma once

#include "generator/dialect.h"
#include "generator/fortran_names.h"
#include "generator/module_sections.h"
#include "generator/module_writer.h"
#include "generator/printer.h"

#include <memory>
#include <string>
#include <string_view>

namespace tarvik {

// The comment lines under the file-name line.
std::string Fortran2003HeaderLines(HeaderSubject subject, std::string_view source);

class CFortran2003Generator final : public CModuleWriter {
public:
    int GenerateModule(const std::string& moduleName, const std::string& fileBaseName,
                       const std::string& headerText, CSymbolTable& table,
                       BOOL generateProcedures) override;

    // ---- What the procedure writers use ----
    CPrinter& Out() { return *m_printer; }
    bool GeneratesProcedures() const { return m_generateProcedures; }
    // The name the naming pass chose for the function (the table's name in the dialect's
    // alphabet otherwise): the wrapper's, and with "_" after it the interface's it calls.
    std::string ProcedureName(const CSymbolTableFunction& function) const;
    // Name index 1 is the first parameter.
    std::string ArgumentName(const CSymbolTableFunction& function, LONG nameIndex) const;
    // The derived type's name of a record.
    std::string RecordName(const CSymbolTableRecord& record) const;
    // The comment with the library's name of a procedure the naming pass renamed.
    void WriteProcedureNote(const CSymbolTableFunction& function);

private:
    class CSections;

    int WriteModuleText(const std::string& moduleName, const std::string& fileBaseName,
                        const std::string& headerText, const CSymbolTable& table);
    void WriteFileHeader(const std::string& fileBaseName, const std::string& headerText);
    void WriteDerivedTypes(const CSymbolTable& table, const std::string& typesModuleName);
    void WriteDerivedType(const CSymbolTableRecord& record);
    void WriteModuleStart(const std::string& name, const std::string& use);
    void WriteEndModule();
    void WriteGuidConstant(const char* prefix, const GUID& guid, const ChosenName* chosen,
                           BSTR name);
    void WriteEnum(const CSymbolTableEnum& enumeration);
    void WriteErrorNote();
    void WriteRenamedNote(const ChosenName* chosen);

    std::unique_ptr<CPrinter> m_printer;
    std::unique_ptr<CFortranNames> m_names;
    SupportUses m_supportUses;
    bool m_generateProcedures = false;
    bool m_errorNoted = false;
};

} // namespace tarvik
