// The generation pass: the layout of the file, the order of its sections and the module
// entries and interface blocks that the writers share.
#include "generator/module_generator.h"

#include "generator/fortran_text.h"
#include "generator/line_continuation.h"
#include "generator/type_walk.h"
#include "typemap/fortran_type.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>
#include <unordered_set>

namespace tarvik {

namespace {

bool IsTableMethod(const CSymbolTableFunction& function) {
    const FUNCKIND kind = function.m_funcDesc.funckind;
    return kind == FUNC_VIRTUAL || kind == FUNC_PUREVIRTUAL;
}

std::string Tabs(int count) {
    constexpr int kMaxPad = 12;
    return std::string(static_cast<std::size_t>(std::clamp(count, 0, kMaxPad)), '\t');
}

// The nodes of kind Node in the order of their keys, walked in the table's own sorted list.
template <class Node>
class NodesInKeyOrder {
public:
    explicit NodesInKeyOrder(const CSymbolTable& table)
        : m_entries(table.SortedByKey(Node::kKind)) {}

    template <class Visit>
    void ForEach(Visit visit) const {
        ForEachFetchedAhead<Node>(m_entries, visit);
    }
    bool Any() const { return !m_entries.empty(); }

private:
    const std::vector<CSymbolTable::SortedEntry>& m_entries;
};

// Whether a mapped item of a DLL wrapper goes through a BSTR conversion.
bool IsBstrString(const CFortranType& type) {
    return type.m_isString && type.m_vt == VT_BSTR;
}

bool DllWrapperConvertsBstr(const CSymbolTableFunction& function) {
    const FUNCDESC& desc = function.m_funcDesc;
    if (IsBstrString(CFortranType(desc.elemdescFunc, FUNC_STATIC, kResultOptions)))
        return true;
    for (LONG i = 0; i < function.m_paramCount; ++i) {
        if (IsBstrString(
                CFortranType(desc.lprgelemdescParam[i], desc.funckind, FortranTypeOptions{})))
            return true;
    }
    return false;
}

} // namespace

bool CModuleGenerator::IsModule(const CModuleEntry* entry) const {
    return entry && std::any_of(m_modules.begin(), m_modules.end(),
                                [entry](const auto& m) { return m.get() == entry; });
}

bool CModuleGenerator::IsInterfaceBlock(const CInterfaceBlock* block) const {
    return block && std::any_of(m_interfaceBlocks.begin(), m_interfaceBlocks.end(),
                                [block](const auto& b) { return b.get() == block; });
}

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

int CModuleGenerator::RemoveModule(CModuleEntry* entry) {
    auto it = std::find_if(m_modules.begin(), m_modules.end(),
                           [entry](const auto& m) { return m.get() == entry; });
    if (it == m_modules.end())
        return 0;
    m_modules.erase(it);
    return 1;
}

void CModuleGenerator::WriteModuleHeader(CModuleEntry* entry, bool implicitNone) {
    if (!IsModule(entry))
        throw GenerationError();
    WriteTemplate(Text().moduleHeader, {{"modulename", entry->m_name},
                                        {"use", entry->m_use},
                                        {"NONE", implicitNone ? "NONE" : ""}});
}

void CModuleGenerator::WriteEndModule(CModuleEntry* entry) {
    if (!IsModule(entry))
        throw GenerationError();
    CTemplate* end = CreateTemplate(Text().endModule);
    const int code = Emit(end);
    DeleteTemplate(end);
    if (code != kTemplateOk)
        throw GenerationError(code);
}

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
    WriteProcedure(entry, nullptr, function);
}

bool CModuleGenerator::NeedsInterface(const CModuleEntry*,
                                      const CSymbolTableFunction& function) const {
    const FUNCKIND kind = function.m_funcDesc.funckind;
    if (kind == FUNC_VIRTUAL || kind == FUNC_PUREVIRTUAL || kind == FUNC_STATIC)
        return true;
    return function.m_sourceInterface != 0;
}

bool CModuleGenerator::NeedsModuleProcedure(const CModuleEntry* entry,
                                            const CSymbolTableFunction& function) const {
    const FUNCDESC& desc = function.m_funcDesc;
    if (desc.funckind != FUNC_STATIC)
        return function.m_sourceInterface == 0;
    if (!entry || !entry->m_generateProcedures)
        return false;
    bool anyString = false;
    const auto consider = [&anyString](const CFortranType& type) {
        anyString = anyString || type.m_isString;
        return type.m_pointerLevel <= 2;
    };
    if (!consider(CFortranType(desc.elemdescFunc, FUNC_STATIC, kResultOptions)))
        return false;
    for (LONG i = 0; i < function.m_paramCount; ++i) {
        if (!consider(CFortranType(desc.lprgelemdescParam[i], desc.funckind, FortranTypeOptions{})))
            return false;
    }
    return anyString;
}

void CModuleGenerator::WriteErrorNote() {
    if (m_errorNoted)
        return;
    m_errorNoted = 1;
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
    if (!headerText.empty())
        WriteTemplate(Text().verbatim, {{"text", headerText}});
    const std::string date = m_fixedDate ? "xx/xx/xx" : !m_date.empty() ? m_date : LocalDateText();
    WriteTemplate(Text().dateLine, {{"date", date}});
}

// Records come in the table's order, except that a record held by value (or as an array) by
// another is written before it, since Fortran needs a type defined before such a component.
void CModuleGenerator::WriteDerivedTypes(const CSymbolTable& table,
                                         const std::string& typesModuleName,
                                         CModuleEntry*& typesModule) {
    std::vector<const CSymbolTableRecord*> records;
    for (const CSymbolTableNode* node : table.NodesOf(SymbolKind::Record)) {
        const auto* record = static_cast<const CSymbolTableRecord*>(node);
        if (!IsSupportGuidRecord(record))
            records.push_back(record);
    }
    if (records.empty())
        return;

    bool needsWindowsTypes = false;
    for (const CSymbolTableRecord* record : records) {
        for (UINT i = 0; i < record->m_fieldCount; ++i)
            needsWindowsTypes = needsWindowsTypes ||
                                NeedsOfType(record->m_fields[i].elemdescVar.tdesc).windowsTypes;
    }
    typesModule =
        AddModule(typesModuleName, needsWindowsTypes ? SupportModules().windowsTypes : nullptr, 0);
    WriteModuleHeader(typesModule, true);

    const std::unordered_set<const CSymbolTableRecord*> inTable(records.begin(), records.end());
    std::unordered_set<const CSymbolTableRecord*> written;
    std::unordered_set<const CSymbolTableRecord*> visiting;
    struct Frame {
        const CSymbolTableRecord* record;
        std::vector<const CSymbolTableRecord*> held;
        std::size_t next = 0;
    };
    const auto makeFrame = [&](const CSymbolTableRecord* record) {
        Frame frame{record, {}};
        for (UINT i = 0; i < record->m_fieldCount; ++i)
            ForEachRecordByValue(record->m_fields[i].elemdescVar.tdesc,
                                 [&](const CSymbolTableRecord& held) {
                                     if (inTable.count(&held))
                                         frame.held.push_back(&held);
                                 });
        visiting.insert(record);
        return frame;
    };
    // Depth-first, without recursion: a chain of nested records may be as long as the table.
    for (const CSymbolTableRecord* root : records) {
        if (written.count(root))
            continue;
        std::vector<Frame> stack;
        stack.push_back(makeFrame(root));
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.held.size()) {
                const CSymbolTableRecord* held = top.held[top.next++];
                if (!written.count(held) && !visiting.count(held))
                    stack.push_back(makeFrame(held));
                continue;
            }
            const CSymbolTableRecord* record = top.record;
            stack.pop_back();
            visiting.erase(record);
            WriteDerivedType(typesModule, *record);
            written.insert(record);
        }
    }
}

namespace {

SupportUses NeededSupportModules(
    const CSymbolTable& table,
    const std::function<bool(const CSymbolTableFunction&)>& needsProcedure) {
    bool dispatchFunctions = false;
    bool tableMethods = false;
    bool dllWrappers = false;
    bool dllBstr = false;
    const bool guidConstants = !table.NodesOf(SymbolKind::CoClass).empty() ||
                               !table.NodesOf(SymbolKind::Interface).empty();
    ForEachFetchedAhead<const CSymbolTableFunction>(
        table.NodesOf(SymbolKind::Function), [&](const CSymbolTableFunction& function) {
            const FUNCKIND kind = function.m_funcDesc.funckind;
            dispatchFunctions = dispatchFunctions || kind == FUNC_DISPATCH;
            tableMethods = tableMethods || IsTableMethod(function);
            if (kind == FUNC_STATIC && needsProcedure(function)) {
                dllWrappers = true;
                dllBstr = dllBstr || DllWrapperConvertsBstr(function);
            }
        });
    SupportUses uses;
    uses.windowsTypes = dispatchFunctions || tableMethods || guidConstants || dllWrappers;
    uses.automation = dispatchFunctions;
    uses.com = tableMethods || dllBstr;
    return uses;
}

// Hands the generator's output to the line writer, which continues long lines.
int LineWriterSink(CTemplate* tmpl, const char* piece, void* context) {
    auto* lines = static_cast<CFreeFormLineWriter*>(context);
    // A piece of the template writer's comes with its length and is one line.
    if (tmpl != nullptr && tmpl->Piece().data() == piece)
        return lines->AppendOneLine(tmpl->Piece()) ? 1 : 0;
    return lines->Append(piece) ? 1 : 0;
}

// The sink that the line writer's lines go on to.
struct InstalledSink {
    TemplateSink sink;
    void* context;

    static bool Write(void* self, std::string_view text) {
        const auto* installed = static_cast<const InstalledSink*>(self);
        // The file sink is given the length the line writer already knows.
        if (installed->sink == &FileSink && installed->context != nullptr)
            return FileSinkWriteLine(static_cast<std::FILE*>(installed->context), text);
        return installed->sink(nullptr, text.data(), installed->context) != 0;
    }
};

} // namespace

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
    CModuleEntry probe;
    probe.m_generateProcedures = generateProcedures;
    const auto needsProcedure = [&](const CSymbolTableFunction& f) {
        return NeedsModuleProcedure(&probe, f);
    };
    m_supportUses = NeededSupportModules(table, needsProcedure);
    NamingOptions options;
    options.windowsTypes = m_supportUses.windowsTypes;
    options.automation = m_supportUses.automation;
    options.com = m_supportUses.com;
    options.procedureUse = [&](const CSymbolTableFunction& f) {
        const FUNCKIND kind = f.m_funcDesc.funckind;
        const bool interfaceBody = NeedsInterface(&probe, f);
        const bool wrapper = needsProcedure(f);
        ProcedureUse use;
        use.plainName = interfaceBody || (wrapper && kind == FUNC_DISPATCH);
        use.routinePointer = interfaceBody && (kind == FUNC_VIRTUAL || kind == FUNC_PUREVIRTUAL);
        use.dollarWrapper = wrapper && kind != FUNC_DISPATCH;
        use.body = wrapper;
        return use;
    };
    m_names = std::make_unique<CFortranNames>(CFortranNames::Assign(table, options));
}

void CModuleGenerator::WriteRenamedNote(const ChosenName* name, int level) {
    if (name && name->Renamed())
        WriteTemplate(Text().renamedNote,
                      {{"pad", std::string(static_cast<std::size_t>(level), '\t')},
                       {"original", CommentText(name->original)}});
}

const std::string& CModuleGenerator::ProcedureBaseName(const CSymbolTableFunction& function) const {
    if (const ChosenName* name = m_names ? m_names->Procedure(function) : nullptr)
        return name->name;
    m_unchosenName = ToAnsi(function.m_procName.Get());
    return m_unchosenName;
}

std::string CModuleGenerator::ArgumentName(const CSymbolTableFunction& function,
                                           LONG nameIndex) const {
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
        const std::string from = "TYPE (" + original + ")";
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, from.size(), "TYPE (" + renamed + ")");
    }
    return text;
}

int CModuleGenerator::GenerateModule(const std::string& moduleName, const std::string& fileBaseName,
                                     const std::string& headerText, CSymbolTable& table,
                                     BOOL generateProcedures) {
    ChooseNames(table, generateProcedures);
    m_longDirectives.clear();
    // Every line goes out through the line writer, which keeps it within the column limit.
    const TemplateSink sink = GetSink();
    void* const sinkContext = GetSinkContext();
    InstalledSink installed{sink, sinkContext};
    std::unique_ptr<CFreeFormLineWriter> lines;
    if (sink) {
        lines = std::make_unique<CFreeFormLineWriter>(&InstalledSink::Write, &installed);
        SetOutput(&LineWriterSink, lines.get());
    }
    const int result =
        WriteModuleText(moduleName, fileBaseName, headerText, table, generateProcedures);
    if (lines) {
        const bool finished = lines->Finish();
        m_longDirectives = lines->LongDirectives();
        SetOutput(sink, sinkContext);
        if (!finished)
            return 0;
    }
    return result;
}

int CModuleGenerator::WriteModuleText(const std::string& moduleName,
                                      const std::string& fileBaseName,
                                      const std::string& headerText, CSymbolTable& table,
                                      BOOL generateProcedures) {
    CModuleEntry* openModule = nullptr;
    try {
        const std::string name = FortranModuleName(moduleName);
        WriteFileHeader(fileBaseName, headerText);

        // The types module, when records are written; open until its END MODULE.
        WriteDerivedTypes(table, name + "_TYPES", openModule);
        CModuleEntry* typesModule = openModule;
        std::string typesModuleName;
        if (typesModule) {
            typesModuleName = typesModule->m_name;
            WriteEndModule(typesModule);
            RemoveModule(typesModule);
            openModule = nullptr;
        }

        CModuleEntry* mainModule = AddModule(
            name, typesModuleName.empty() ? nullptr : typesModuleName.c_str(), generateProcedures);
        openModule = mainModule;
        WriteModuleHeader(mainModule, false);
        WriteSupportUses();
        WriteImplicitNone(mainModule, 2);

        const NodesInKeyOrder<CSymbolTableCoClass> coclasses(table);
        if (coclasses.Any()) {
            WriteTemplate(Text().clsidHeading);
            coclasses.ForEach([&](CSymbolTableCoClass& c) { WriteClsid(mainModule, c); });
        }
        const NodesInKeyOrder<CSymbolTableInterface> interfaces(table);
        if (interfaces.Any()) {
            WriteTemplate(Text().iidHeading);
            interfaces.ForEach([&](CSymbolTableInterface& i) { WriteIid(mainModule, i); });
        }
        const NodesInKeyOrder<CSymbolTableEnum> enums(table);
        if (enums.Any()) {
            WriteTemplate(Text().enumsHeading);
            enums.ForEach([&](CSymbolTableEnum& e) { WriteEnum(mainModule, e); });
        }

        bool interfaceSection = false;
        bool moduleProcedures = false;
        CInterfaceBlock* block = nullptr;
        const NodesInKeyOrder<CSymbolTableFunction> functions(table);
        functions.ForEach([&](CSymbolTableFunction& function) {
            if (!NeedsInterface(mainModule, function))
                return;
            if (!block) {
                WriteTemplate(Text().interfacesHeading);
                block = OpenInterfaceBlock(mainModule);
                if (!block)
                    throw GenerationError();
                interfaceSection = true;
            }
            WriteInterfaceEntry(block, function);
        });
        if (block)
            CloseInterfaceBlock(block);
        functions.ForEach([&](CSymbolTableFunction& function) {
            if (!NeedsModuleProcedure(mainModule, function))
                return;
            if (!moduleProcedures) {
                WriteTemplate(Text().moduleProceduresHeading);
                moduleProcedures = true;
            }
            WriteModuleProcedure(mainModule, function);
        });
        if (!interfaceSection && !moduleProcedures)
            WriteTemplate(Text().noInterfaces);

        WriteEndModule(mainModule);
        RemoveModule(mainModule);
        openModule = nullptr;
    } catch (const GenerationError&) {
        // Where the first failure stopped the pass: the note ends the file, and the module
        // open at that moment is dropped without its END MODULE.
        WriteErrorNote();
        if (openModule)
            RemoveModule(openModule);
        return 0;
    }
    return 1;
}

} // namespace tarvik
