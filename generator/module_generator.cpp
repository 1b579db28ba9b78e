// The generation pass: the layout of the file, the order of its sections and the module
// entries and interface blocks that the writers share.
#include "generator/module_generator.h"

#include "generator/fortran_text.h"
#include "generator/printer.h"
#include "generator/type_walk.h"
#include "typemap/fortran_type.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

namespace {

// The clamp comes before the cast, since a negative count would become a huge size. Callers pass
// level - 1: level 2 gives one tab, level 0 gives none, and level 20 stops at 12.
std::string Tabs(int count) {
    constexpr int kMaxPad = 12;
    return std::string(static_cast<std::size_t>(std::clamp(count, 0, kMaxPad)), '\t');
}

} // namespace

// Compares addresses and does not read through entry; null gives false. The writers below use it
// to refuse a module that is not registered.
bool CModuleGenerator::IsModule(const CModuleEntry* entry) const {
    return entry && std::any_of(m_modules.begin(), m_modules.end(),
                                [entry](const auto& m) { return m.get() == entry; });
}

bool CModuleGenerator::IsInterfaceBlock(const CInterfaceBlock* block) const {
    return block && std::any_of(m_interfaceBlocks.begin(), m_interfaceBlocks.end(),
                                [block](const auto& b) { return b.get() == block; });
}

// The entry is held by a unique_ptr, so the returned pointer stays valid while the vector grows,
// until RemoveModule destroys the entry. A null use leaves m_use empty.
CModuleEntry* CModuleGenerator::AddModule(const std::string& name, const char* use,
                                          BOOL generateProcedures) {
    auto entry = std::make_unique<CModuleEntry>();
    entry->m_name = name;
    if (use)
        entry->m_use = use;
    entry->m_generateProcedures = generateProcedures;
    m_modules.push_back(std::move(entry));
    return m_modules.back().get();
}

// Destroys the entry, so whatever the caller still needs from it must be copied first. Gives 0
// when the entry is not registered.
int CModuleGenerator::RemoveModule(CModuleEntry* entry) {
    auto it = std::find_if(m_modules.begin(), m_modules.end(),
                           [entry](const auto& m) { return m.get() == entry; });
    if (it == m_modules.end())
        return 0;
    m_modules.erase(it);
    return 1;
}

// With implicitNone false the NONE value is empty, and the caller writes the statement later
// through WriteImplicitNone, after its further USE lines.
void CModuleGenerator::WriteModuleHeader(CModuleEntry* entry, bool implicitNone) {
    if (!IsModule(entry))
        throw GenerationError();
    WriteTemplate(Text().moduleHeader, {{"modulename", entry->m_name},
                                        {"use", entry->m_use},
                                        {"NONE", implicitNone ? "NONE" : ""}});
}

// The entry is only checked here; it stays registered until RemoveModule.
void CModuleGenerator::WriteEndModule(CModuleEntry* entry) {
    if (!IsModule(entry))
        throw GenerationError();
    CTemplate* end = CreateTemplate(Text().endModule);
    // The code is kept so that the template is deleted before a failure is thrown.
    const int code = Emit(end);
    DeleteTemplate(end);
    if (code != kTemplateOk)
        throw GenerationError(code);
}

// Gives null for an unregistered module instead of throwing, so the caller has to test the result.
// The block stores the bare module pointer, and the module must stay registered while the block is
// in use.
CInterfaceBlock* CModuleGenerator::OpenInterfaceBlock(CModuleEntry* entry) {
    if (!IsModule(entry))
        return nullptr;
    m_interfaceBlocks.push_back(std::make_unique<CInterfaceBlock>(entry));
    return m_interfaceBlocks.back().get();
}

int CModuleGenerator::CloseInterfaceBlock(CInterfaceBlock* block) {
    auto it = std::find_if(m_interfaceBlocks.begin(), m_interfaceBlocks.end(),
                           [block](const auto& b) { return b.get() == block; });
    if (it == m_interfaceBlocks.end())
        return 0;
    m_interfaceBlocks.erase(it);
    return 1;
}

void CModuleGenerator::WriteModuleProcedure(CModuleEntry* entry, CSymbolTableFunction& function) {
    if (!IsModule(entry))
        throw GenerationError();
    // The null block marks a procedure that stands outside an interface section.
    WriteProcedure(entry, nullptr, function);
}

bool CModuleGenerator::NeedsInterface(const CModuleEntry*,
                                      const CSymbolTableFunction& function) const {
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the namespace function.
    return tarvik::NeedsInterface(function);
}

bool CModuleGenerator::NeedsModuleProcedure(const CModuleEntry* entry,
                                            const CSymbolTableFunction& function) const {
    // A null entry counts as one without module procedures.
    return tarvik::NeedsModuleProcedure(entry && entry->m_generateProcedures, function);
}

void CModuleGenerator::WriteErrorNote() {
    if (m_errorNoted)
        return;
    // Set before the write, so an attempt that fails is not repeated.
    m_errorNoted = 1;
    // This runs inside the GenerationError handler of WriteModuleText. An exception leaving it
    // would skip the removal of the open module and the return of 0.
    try {
        WriteTemplate(Text().errorNote);
    } catch (...) {
        // The note is the last trace of a failure; a failure to write it has nowhere to go.
    }
}

void CModuleGenerator::WriteUse(const std::string& moduleName, int level) {
    WriteTemplate(Text().use, {{"pad", Tabs(level - 1)}, {"use", moduleName}});
}

void CModuleGenerator::WriteImplicitNone(const CModuleEntry*, int level) {
    WriteTemplate(Text().implicitNone, {{"pad", Tabs(level - 1)}});
}

void CModuleGenerator::WriteFileHeader(const std::string& fileBaseName,
                                       const std::string& headerText) {
    // A file name can hold line ends; in a comment they would end it.
    WriteTemplate(Text().fileNameLine, {{"modulename", CommentText(fileBaseName)}});
    // The ready-made header lines go between the file-name line and the date line; an empty text
    // adds nothing.
    if (!headerText.empty())
        WriteTemplate(Text().verbatim, {{"text", headerText}});
    WriteTemplate(Text().dateLine, {{"date", DateText()}});
}

// Leaves typesModule untouched when the table has no records to write. It is a reference, not a
// return value, because a writer may throw halfway: the caller then already holds the registered
// module and can remove it.
void CModuleGenerator::WriteDerivedTypes(const CSymbolTable& table,
                                         const std::string& typesModuleName,
                                         CModuleEntry*& typesModule) {
    // Fortran wants a derived type defined before another type holds it as an ordinary component,
    // so keep to the order this list gives.
    const std::vector<const CSymbolTableRecord*> records = RecordsInDefinitionOrder(table);
    if (records.empty())
        return;
    typesModule = AddModule(
        typesModuleName, RecordsNeedWindowsTypes(records) ? SupportModules().windowsTypes : nullptr,
        0);
    WriteModuleHeader(typesModule, true);
    for (const CSymbolTableRecord* record : records)
        WriteDerivedType(typesModule, *record);
}

// Chosen with the names, by the same tests that the pass applies.
void CModuleGenerator::WriteSupportUses() {
    if (m_supportUses.windowsTypes)
        WriteUse(SupportModules().windowsTypes, 2);
    if (m_supportUses.automation)
        WriteUse(SupportModules().automation, 2);
    if (m_supportUses.com)
        WriteUse(SupportModules().com, 2);
}

// Every name of the table, decided before the first line is written, with the same tests that
// decide what the pass writes for each function.
void CModuleGenerator::ChooseNames(const CSymbolTable& table, BOOL generateProcedures) {
    // Must come first, because the naming options on the next lines read m_supportUses.
    m_supportUses = NeededSupportModules(table, generateProcedures != 0);
    // Replaces the names of an earlier generation, so no ChosenName pointer may be kept from one
    // GenerateModule call to the next.
    m_names = std::make_unique<CFortranNames>(
        CFortranNames::Assign(table, ModuleNamingOptions(m_supportUses, generateProcedures != 0)));
}

// A null name, or one that was not changed, writes nothing. Here level is the number of tabs
// itself and must not be negative: level 2 gives two tabs, where WriteUse gives one.
void CModuleGenerator::WriteRenamedNote(const ChosenName* name, int level) {
    if (name && name->Renamed())
        WriteTemplate(Text().renamedNote,
                      {{"pad", std::string(static_cast<std::size_t>(level), '\t')},
                       {"original", CommentText(name->original)}});
}

const std::string& CModuleGenerator::ProcedureBaseName(const CSymbolTableFunction& function) const {
    if (const ChosenName* name = m_names ? m_names->Procedure(function) : nullptr)
        return name->name;
    // Reached before any names are chosen or when the pass chose none for this function. The
    // member keeps the text alive behind the returned reference, and the next call that gets here
    // overwrites it.
    m_unchosenName = ToAnsi(function.m_procName.Get());
    return m_unchosenName;
}

std::string CModuleGenerator::ArgumentName(const CSymbolTableFunction& function,
                                           LONG nameIndex) const {
    // Returns a copy, which survives later calls that overwrite the kept string.
    return KeptArgumentName(function, nameIndex);
}

const std::string& CModuleGenerator::KeptArgumentName(const CSymbolTableFunction& function,
                                                      LONG nameIndex) const {
    if (const ChosenName* name = m_names ? m_names->Argument(function, nameIndex) : nullptr)
        return name->name;
    m_unchosenArgumentName = MakeArgName(function, nameIndex, false);
    return m_unchosenArgumentName;
}

std::string CModuleGenerator::OriginalArgumentName(const CSymbolTableFunction& function,
                                                   LONG nameIndex) const {
    const ChosenName* name = m_names ? m_names->Argument(function, nameIndex) : nullptr;
    return name ? name->original : std::string();
}

std::string CModuleGenerator::TypeTextOf(const CFortranType& type) const {
    return WithTypeNames(m_dialect->TypeText(type));
}

std::string CModuleGenerator::WithTypeNames(std::string text) const {
    if (!m_names)
        return text;
    for (const auto& [original, renamed] : m_names->RenamedTypes()) {
        // The closing parenthesis is part of the match, so renaming POINT does not touch TYPE
        // (POINT_LIST). The match is exact, with TYPE in capitals and one space.
        const std::string from = "TYPE (" + original + ")";
        // The search resumes at the start of the replaced text. With POINT renamed to POINT_1,
        // TYPE (POINT_1) no longer matches and the search moves on; this relies on the two names
        // being different.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, from.size(), "TYPE (" + renamed + ")");
    }
    return text;
}

int CModuleGenerator::GenerateModule(const std::string& moduleName, const std::string& fileBaseName,
                                     const std::string& headerText, CSymbolTable& table,
                                     BOOL generateProcedures) {
    // Comes before any output, because the writers look up the chosen names and support modules as
    // they go.
    ChooseNames(table, generateProcedures);
    m_longDirectives.clear();
    // Every line goes out through the line writer, which keeps it within the column limit.
    CContinuedOutput lines(*this);
    const int result =
        WriteModuleText(moduleName, fileBaseName, headerText, table, generateProcedures);
    // Also reached after a stopped pass, since WriteModuleText returns 0 for a GenerationError. A
    // pass that gave 1 still ends as 0 when Finish fails.
    const bool finished = lines.Finish();
    m_longDirectives = lines.LongDirectives();
    return finished ? result : 0;
}

// The main module's sections as the templates write them.
class CModuleGenerator::CSections final : public CModuleSections {
public:
    // WalkMainModule calls these methods and so sets the order of the sections; the object only
    // passes each call to the generator. It owns neither pointer, so the module must stay
    // registered while it is in use.
    CSections(CModuleGenerator& generator, CModuleEntry* module)
        : m_generator(generator), m_module(module) {}

    void ClsidHeading() override { Heading(m_generator.Text().clsidHeading); }
    void Clsid(CSymbolTableCoClass& coclass) override { m_generator.WriteClsid(m_module, coclass); }
    void IidHeading() override { Heading(m_generator.Text().iidHeading); }
    void Iid(CSymbolTableInterface& iface) override { m_generator.WriteIid(m_module, iface); }
    void EnumsHeading() override { Heading(m_generator.Text().enumsHeading); }
    void Enum(CSymbolTableEnum& enumeration) override {
        m_generator.WriteEnum(m_module, enumeration);
    }
    void InterfacesHeading() override {
        Heading(m_generator.Text().interfacesHeading);
        // m_block is set only from here to InterfacesEnd, so Interface may be called only between
        // the two.
        m_block = m_generator.OpenInterfaceBlock(m_module);
        if (!m_block)
            throw GenerationError();
    }
    void Interface(CSymbolTableFunction& function) override {
        m_generator.WriteInterfaceEntry(m_block, function);
    }
    void InterfacesEnd() override {
        m_generator.CloseInterfaceBlock(m_block);
        // The block has just been destroyed, so the pointer is dropped with it.
        m_block = nullptr;
    }
    void ModuleProceduresHeading() override {
        Heading(m_generator.Text().moduleProceduresHeading);
    }
    void ModuleProcedure(CSymbolTableFunction& function) override {
        m_generator.WriteModuleProcedure(m_module, function);
    }
    void NoInterfaces() override { Heading(m_generator.Text().noInterfaces); }
    void LeftOut(CSymbolTableFunction& function) override {
        // Writes a comment that names the function. CommentText is applied because the name comes
        // from the type information and a line end in it would end the comment.
        m_generator.WriteTemplate(m_generator.Text().cyclicNote,
                                  {{"pad", "\t\t"},
                                   {"name", CommentText(ToAnsi(function.m_procName.Get()))}});
    }

private:
    void Heading(const char* text) { m_generator.WriteTemplate(text); }

    CModuleGenerator& m_generator;
    CModuleEntry* m_module;
    CInterfaceBlock* m_block = nullptr;
};

int CModuleGenerator::WriteModuleText(const std::string& moduleName,
                                      const std::string& fileBaseName,
                                      const std::string& headerText, CSymbolTable& table,
                                      BOOL generateProcedures) {
    // Tracks the module that is registered but not finished, and is declared outside the try so
    // that the handler can see it. Each change of state below must update it.
    CModuleEntry* openModule = nullptr;
    try {
        const std::string name = FortranModuleName(moduleName);
        WriteFileHeader(fileBaseName, headerText);

        // The types module, when records are written; open until its END MODULE.
        WriteDerivedTypes(table, name + "_TYPES", openModule);
        CModuleEntry* typesModule = openModule;
        std::string typesModuleName;
        if (typesModule) {
            // Copied because RemoveModule destroys the entry, while the main module still needs
            // the name for its USE line. For a module TV with records this is TV_TYPES.
            typesModuleName = typesModule->m_name;
            WriteEndModule(typesModule);
            RemoveModule(typesModule);
            openModule = nullptr;
        }

        CModuleEntry* mainModule = AddModule(
            name, typesModuleName.empty() ? nullptr : typesModuleName.c_str(), generateProcedures);
        openModule = mainModule;
        // False because the support USE lines follow, and Fortran requires every USE before
        // IMPLICIT NONE.
        WriteModuleHeader(mainModule, false);
        WriteSupportUses();
        WriteImplicitNone(mainModule, 2);

        CSections sections(*this, mainModule);
        WalkMainModule(table, generateProcedures != 0, sections);

        WriteEndModule(mainModule);
        RemoveModule(mainModule);
        // Cleared once the entry is gone, so that the handler cannot be given a destroyed module.
        openModule = nullptr;
    } catch (const GenerationError&) {
        // Where the first failure stopped the pass: the note ends the file, and the module
        // open at that moment is dropped without its END MODULE.
        WriteErrorNote();
        // Null when the failure came before a module was registered, for example in the file
        // header.
        if (openModule)
            RemoveModule(openModule);
        return 0;
    }
    return 1;
}

} // namespace tarvik
