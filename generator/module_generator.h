// Failures: a writer throws GenerationError; GenerateModule catches it and gives 0 (1 when
// whole); the driver (module_file.h) gives a ModuleFileStatus.
// The module generator of the Fortran 90 text: turns a filled symbol table into one Fortran
// source file, through the template writer (the emitter) and a dialect (generator/dialect.h),
// which gives the texts; the Fortran 90 dialect of generator/f90/ unless another is passed in
// (tests). A writer that cannot write throws GenerationError; GenerateModule catches it once,
// ends the file with the failure note and gives 0.
#pragma once

#include "generator/dialect.h"
#include "generator/f90/fortran90_dialect.h"
#include "generator/fortran_names.h"
#include "generator/module_sections.h"
#include "generator/module_writer.h"
#include "platform/api/oleauto.h"
#include "symtab/symtab.h"
#include "templates/template_writer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

class CFortranType;

// One Fortran module being written.
class CModuleEntry {
public:
    std::string m_name;
    std::string m_use;             // the module its USE line names; empty for none
    BOOL m_generateProcedures = 0; // whether DLL routines get module procedures
};

// The interface section of one module, with the USE lines the current body already has.
class CInterfaceBlock {
public:
    explicit CInterfaceBlock(CModuleEntry* module) : m_module(module) {}

    CModuleEntry* m_module;        // not owned
    BOOL m_hasTypesUse = 0;        // USE of the derived-types module written
    BOOL m_hasWindowsTypesUse = 0; // USE of the Windows types module written
};

class CModuleGenerator : public CModuleWriter {
public:
    explicit CModuleGenerator(const Dialect& dialect) : m_dialect(&dialect) {}
    ~CModuleGenerator() override = default;

    const Dialect& GetDialect() const { return *m_dialect; }

    // ---- Module layout and generation pass ----

    int GenerateModule(const std::string& moduleName, const std::string& fileBaseName,
                       const std::string& headerText, CSymbolTable& table,
                       BOOL generateProcedures) override;

    CModuleEntry* AddModule(const std::string& name, const char* use, BOOL generateProcedures);
    int RemoveModule(CModuleEntry* entry);
    void WriteModuleHeader(CModuleEntry* entry, bool implicitNone);
    void WriteEndModule(CModuleEntry* entry);
    CInterfaceBlock* OpenInterfaceBlock(CModuleEntry* entry);
    int CloseInterfaceBlock(CInterfaceBlock* block);
    void WriteModuleProcedure(CModuleEntry* entry, CSymbolTableFunction& function);
    bool NeedsInterface(const CModuleEntry* entry, const CSymbolTableFunction& function) const;
    bool NeedsModuleProcedure(const CModuleEntry* entry,
                              const CSymbolTableFunction& function) const;
    // The one-time note of a failure, where the pass stopped.
    void WriteErrorNote();
    void WriteUse(const std::string& moduleName, int level);
    void WriteImplicitNone(const CModuleEntry* entry, int level);

    // ---- GUID constants ----

    void WriteClsid(CModuleEntry* entry, const CSymbolTableCoClass& coclass);
    void WriteIid(CModuleEntry* entry, const CSymbolTableInterface& iface);
    void WriteGuidConstant(const char* text, const GUID& guid, BSTR name);

    // ---- Enumeration constants ----

    void WriteEnum(CModuleEntry* entry, CSymbolTableEnum& enumeration);
    void WriteEnumMember(CModuleEntry* entry, UINT index, VARDESC& member, BSTR name, BSTR doc,
                         BSTR helpFile, DWORD helpContext);

    // ---- Derived types ----

    void WriteDerivedType(CModuleEntry* entry, const CSymbolTableRecord& record);
    void WriteField(CModuleEntry* entry, ULONG& offset, const VARDESC& field, BSTR name, BSTR doc,
                    BSTR helpFile, DWORD helpContext);

    // ---- Procedure interfaces ----

    void WriteInterfaceEntry(CInterfaceBlock* block, CSymbolTableFunction& function);
    void WriteProcedure(CModuleEntry* entry, CInterfaceBlock* block,
                        CSymbolTableFunction& function);
    void WriteProcedureHeader(CModuleEntry* entry, CInterfaceBlock* block,
                              const CSymbolTableFunction& function, const std::string& procName);
    void WriteDummyArguments(CModuleEntry* entry, CInterfaceBlock* block,
                             const CSymbolTableFunction& function, const std::string& procName,
                             ULONG& byteCount);
    void WriteProcedureBody(CModuleEntry* entry, const CSymbolTableFunction& function,
                            const std::string& procName);
    // Name index 1 is the first parameter.
    static std::string MakeArgName(const CSymbolTableFunction& function, LONG nameIndex,
                                   bool positional);
    // Whether parameter index (from 0) is optional; value (VariantInit'ed, then the default)
    // and lcid may be null.
    static bool GetParamDefault(const CSymbolTableFunction& function, LONG index, VARIANT* value,
                                BOOL* lcid);

    // ---- Names ----
    // GenerateModule chooses the names of the whole table first (generator/fortran_names.h);
    // a writer called on its own uses the names as the type information gives them.
    // The reference holds until the next call.
    const std::string& ProcedureBaseName(const CSymbolTableFunction& function) const;
    std::string ArgumentName(const CSymbolTableFunction& function, LONG nameIndex) const;
    // The same without a copy: the chosen name, or one made in a string kept for it (valid
    // until the next call of either).
    const std::string& KeptArgumentName(const CSymbolTableFunction& function, LONG nameIndex) const;
    // A string that a body writer builds one template value in at a time, kept from one
    // procedure to the next so that it allocates only while it grows.
    std::string& KeptValue() { return m_keptValue; }
    // The original name of a renamed item, else empty.
    std::string OriginalArgumentName(const CSymbolTableFunction& function, LONG nameIndex) const;
    // The type text of a mapping, with the names the pass gave derived types.
    std::string TypeTextOf(const CFortranType& type) const;
    // A type text as the Fortran 90 dialect spells it, with the names the pass gave derived types.
    std::string WithTypeNames(std::string text) const;
    const CFortranNames* Names() const { return m_names.get(); }
    // Directive lines that no split brought within the line limit, in the last generation.
    const std::vector<std::string>& LongDirectives() const { return m_longDirectives; }

    // ---- Wrapper bodies and procedure ends ----

    void WriteAutomationBody(CModuleEntry* entry, const CSymbolTableFunction& function,
                             const std::string& procName, bool hasResult);
    void WriteComBody(CModuleEntry* entry, const CSymbolTableFunction& function,
                      const std::string& procName, bool hasResult);
    void WriteProcedureEnd(CModuleEntry* entry, CInterfaceBlock* block,
                           const CSymbolTableFunction& function, const std::string& procName,
                           ULONG byteCount);

private:
    const ModuleTemplates& Text() const { return m_dialect->Templates(); }
    const SupportModuleNames& SupportModules() const { return m_dialect->SupportModules(); }
    bool IsModule(const CModuleEntry* entry) const;
    bool IsInterfaceBlock(const CInterfaceBlock* block) const;
    void WriteFileHeader(const std::string& fileBaseName, const std::string& headerText);
    void WriteDerivedTypes(const CSymbolTable& table, const std::string& typesModuleName,
                           CModuleEntry*& typesModule);
    class CSections;
    void WriteSupportUses();
    void WriteInterfaceUses(CModuleEntry* entry, CInterfaceBlock* block, const TYPEDESC& type,
                            const CFortranType& mapped);
    void AddPadding(ULONG& offset, ULONG upTo);
    ULONG ItemAdvance(const ELEMDESC& elem, const CFortranType& mapped) const;
    ULONG ItemSize(const CFortranType& mapped) const;

    int WriteModuleText(const std::string& moduleName, const std::string& fileBaseName,
                        const std::string& headerText, CSymbolTable& table,
                        BOOL generateProcedures);
    void ChooseNames(const CSymbolTable& table, BOOL generateProcedures);
    void WriteRenamedNote(const ChosenName* name, int level);

    const Dialect* m_dialect; // not owned
    std::unique_ptr<CFortranNames> m_names;
    SupportUses m_supportUses; // chosen with the names
    // The name the pass chose for the field, member or constant being written, if any.
    const ChosenName* m_itemName = nullptr;
    mutable std::string m_unchosenName; // a procedure name the pass did not choose
    mutable std::string m_unchosenArgumentName;
    std::string m_procName;             // of the procedure being written, kept from one to the next
    std::string m_routinePointerName;
    std::string m_keptValue;
    std::vector<std::string> m_longDirectives;
    std::vector<std::unique_ptr<CModuleEntry>> m_modules;
    std::vector<std::unique_ptr<CInterfaceBlock>> m_interfaceBlocks;
    BOOL m_errorNoted = 0;
};

} // namespace tarvik
