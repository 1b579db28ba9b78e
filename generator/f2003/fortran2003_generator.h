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
// The file holds the declarations module NAME_D (constants, abstract interfaces), groups of
// whole interfaces' procedures NAME_G01... (each PRIVATE but for its own procedures, of at
// most kGroupLimit), and the module NAME, which USEs them and so gives every public name.
// A procedure whose text is another's but for its name (the same member under several
// interfaces, a base's slot repeated in a derived interface's table) is written once and
// given the other names by USE renaming in NAME; abstract interfaces likewise.
#pragma once

#include "generator/dialect.h"
#include "generator/fortran_names.h"
#include "generator/module_sections.h"
#include "generator/module_writer.h"
#include "generator/printer.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
    // The abstract interface a COM method's wrapper (named wrapper) calls: the first one
    // written with the same text.
    std::string InterfaceName(const CSymbolTableFunction& function,
                              const std::string& wrapper) const;

    // Most procedures in one group module: a compiler's front end takes time that grows with
    // the square of the procedures of one module. Fewer than 8 groups are written when each
    // would hold fewer than kGroupLeast.
    static constexpr std::size_t kGroupLimit = 2000;
    static constexpr std::size_t kGroupsAimed = 8;
    static constexpr std::size_t kGroupLeast = 250;

    // One file per module: before the modules of each file the generator calls startPart with
    // the file's first module (main: the output's own, which holds the main module) and then
    // writes to the output that startPart installed (false: the pass stops). Each file is
    // named by its module and extension; the main one's first lines give the order.
    struct PartFiles {
        std::function<bool(const std::string& module, bool main)> startPart;
        std::string extension;
    };
    void SetPartFiles(PartFiles parts) { m_parts = std::move(parts); }

    // The module names besides the main one, in the order to compile them: NAME_TYPES (when
    // there are records) with NAME_D, the groups, then NAME; filled by GenerateModule.
    const std::vector<std::string>& ModuleOrder() const { return m_moduleOrder; }

    // The comment with the library's name of a procedure the naming pass renamed.
    void WriteProcedureNote(const CSymbolTableFunction& function);

private:
    class CSections;
    // A procedure as it is written, captured with its name as kPlaceholder.
    struct DistinctProcedure {
        std::string text;
        std::string name;
        bool procedure = true; // false: a note in its place
        bool named = true;     // captured with kPlaceholder for its name
    };
    // A procedure in the order of writing, and the one written for it.
    struct ProcedureEntry {
        std::size_t distinct;
        std::string name;
        bool startsInterface; // the first of its interface, as far as the keys show it
    };
    static constexpr char kPlaceholder = '\x01';
    static constexpr char kNoPlaceholder = '\0'; // which no captured line holds

    void StartPart(const std::string& module, bool main);
    void WriteOrderNote(const std::string& fileBaseName);
    void WriteSharedInterface(CSymbolTableFunction& function);
    void CaptureProcedure(CSymbolTableFunction& function);
    void NoteDistinct(const CSymbolTableFunction& function, std::size_t distinct);
    const std::vector<CFortranNames::InheritedName>& InheritedNames() const;
    std::vector<std::vector<std::size_t>> GroupProcedures() const;
    void WriteGroup(const std::string& name, const std::string& declarations,
                    const std::vector<std::size_t>& procedures);
    void WriteTopModule(const std::string& name, const std::string& declarations,
                        const std::vector<std::string>& groupNames,
                        const std::vector<std::size_t>& groupOf);
    void WriteNameList(const std::string& lead, const std::vector<std::string>& names);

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

    // What the writers are capturing: the function whose name, or whose abstract interface's
    // name, is written as kPlaceholder.
    const CSymbolTableFunction* m_placeholderFor = nullptr;
    const CSymbolTableFunction* m_interfacePlaceholderFor = nullptr;
    std::string m_capture;
    // The abstract interfaces written (text and name), found by their text; each function's.
    std::deque<std::pair<std::string, std::string>> m_interfaces;
    std::unordered_map<std::string_view, std::size_t> m_interfaceByText;
    std::unordered_map<const CSymbolTableFunction*, std::size_t> m_sharedInterface;
    std::vector<std::pair<std::string, std::size_t>> m_interfaceRenames; // (name, written one)
    std::deque<DistinctProcedure> m_distinct;
    std::unordered_map<std::string_view, std::size_t> m_distinctByText;
    std::vector<ProcedureEntry> m_entries;
    // The procedure written for each method that has inherited names.
    std::unordered_map<const CSymbolTableFunction*, std::size_t> m_distinctOf;
    OleStringView m_lastFamily; // in the table's key of the last function captured
    std::vector<std::string> m_moduleOrder;
    bool m_typesWritten = false;
    PartFiles m_parts;
};

} // namespace tarvik
