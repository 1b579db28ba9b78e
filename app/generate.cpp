// Generation from the dictionary: the type information it names is loaded here, and the module
// is written through the one generation driver (generator/module_file.h).
#include "app/tarvik_app.h"

#include "app/input_files.h"
#include "app/reader_messages.h"
#include "app/text_util.h"
#include "generator/fortran_text.h"
#include "generator/module_file.h"
#include "platform/api/service_fault_guard.h"
#include "platform/api/winpath.h"
#include "resources/string_table.h"

#include <cstring>
#include <memory>
#include <vector>

namespace tarvik {

namespace {

// After this call a missing key and an empty value can no longer be told apart.
std::string ValueOr(const std::optional<std::string>& value, std::string fallback = {}) {
    return value ? *value : fallback;
}

// Leaves the symbol table of a run after which the process ends to the process's end, when
// it goes out of scope: the system takes the memory back at once, while freeing the table's
// hundreds of thousands of blocks one by one costs about a tenth of a large run. The table
// stays reachable, so leak checkers stay quiet. Other runs free their table as usual.
class TableLeftToExit {
public:
    TableLeftToExit(std::unique_ptr<CSymbolTable>& table, bool processEnds)
        : m_table(table), m_processEnds(processEnds) {}
    TableLeftToExit(const TableLeftToExit&) = delete;
    TableLeftToExit& operator=(const TableLeftToExit&) = delete;
    ~TableLeftToExit() {
        static auto* const kept = new std::vector<std::unique_ptr<CSymbolTable>>();
        if (m_processEnds)
            kept->push_back(std::move(m_table));
    }

private:
    std::unique_ptr<CSymbolTable>& m_table;
    bool m_processEnds;
};

// The load kind that the kind of module asks for.
TYPEKIND LoadKindOf(HeaderSubject kind) {
    switch (kind) {
    case HeaderSubject::AutomationObject:
    case HeaderSubject::AutomationInterfaces:
        return TKIND_DISPATCH;
    case HeaderSubject::ComInterfaces:
        return TKIND_INTERFACE;
    case HeaderSubject::DllRoutines:
        break;
    }
    return TKIND_MODULE;
}

// A stopped pass: its text is in the output file itself (written directly), or beside the
// file that was kept.
StringId IncompleteMessage(const tarvik::ModuleFileResult& result) {
    if (!result.earlierFileKept)
        return IDS_GENERATION_INCOMPLETE;
    return result.error == 0 ? IDS_GENERATION_INCOMPLETE_KEPT : IDS_GENERATION_INCOMPLETE_NOT_KEPT;
}

} // namespace

std::optional<OutputDialect> DialectNamed(std::string_view value) {
    if (value == kFortran90)
        return OutputDialect::Fortran90;
    if (value == kFortran2003)
        return OutputDialect::Fortran2003;
    return std::nullopt;
}

OutputDialect CTarvikApp::DialectSetting() const {
    const std::optional<std::string> value = Lookup(kFortran);
    return (value ? DialectNamed(*value) : std::nullopt).value_or(OutputDialect::Fortran90);
}

std::optional<ModuleFileRequest> CTarvikApp::ReadRequest(const std::string& outputPath,
                                                         int testFlag) {
    ModuleFileRequest request;
    const std::string encapType = ValueOr(Lookup(kEncapType));
    if (encapType == kEncapAppObj) {
        const std::string appName = ValueOr(Lookup(kAppName));
        if (appName == m_notSpecified) {
            ReportFailure(LoadStringResource(IDS_NO_APPLICATION_NAME), kExitSource);
            return std::nullopt;
        }
        request.objectApplication = appName;
        request.objectName = ValueOr(Lookup(kObjName));
        request.objectVersion = ValueOr(Lookup(kObjVersion));
        request.library = appName + "." + request.objectName + "." + request.objectVersion;
        request.kind = HeaderSubject::AutomationObject;
        request.libraryShown = request.library;
    } else {
        request.library = ValueOr(Lookup(kFilName));
        if (request.library == m_notSpecified) {
            ReportFailure(LoadStringResource(IDS_NO_TYPEINFO_FILE), kExitSource);
            return std::nullopt;
        }
        if (encapType == kEncapTlbDisp)
            request.kind = HeaderSubject::AutomationInterfaces;
        else if (encapType == kEncapTlbCom)
            request.kind = HeaderSubject::ComInterfaces;
        else
            request.kind = HeaderSubject::DllRoutines;
        request.libraryShown = testFlag ? FileNameOnly(request.library) : request.library;
    }
    request.dialect = DialectSetting();
    request.outputPath = outputPath;
    request.toStandardOutput = outputPath == kStandardOutputName;
    request.fileBaseName = OutputBaseName(outputPath, request.library);
    request.moduleName = ModuleNameFor(ValueOr(Lookup(kModName)), request.fileBaseName);
    request.fixedDate = testFlag != 0;
    if (!request.fixedDate)
        request.date = SourceDate();
    request.generateProcedures = Lookup(kGenProcs).has_value();
    request.split = Lookup(kSplit).has_value();
    return request;
}

ReadResult CTarvikApp::ListLibraryComponents(const std::string& path, TYPEKIND loadKind) {
    ClearComponents(m_components);
    ClearComponents(m_coclasses);
    m_listedTypeLib.Reset();
    const OleString widePath = FileNameToWide(ResolveWindowsPath(path));
    const ServiceFaultGuard guard(
        [&] { ReportFailure(path + ReaderMessageText(ReaderError::NotATypeLibrary), kExitSource); },
        kExitSource);
    ComPtr<ITypeLib> typeLib;
    ReadResult result =
        m_reader.ListComponents(widePath.c_str(), loadKind, typeLib, m_components, m_coclasses);
    if (result.Succeeded()) {
        m_listedTypeLib = std::move(typeLib);
        m_listedTypeLibPath = path;
    }
    return result;
}

// Loads the type information that the request names into table, and gives the files the read
// read in filesRead; false after a failure has been shown.
bool CTarvikApp::LoadTypeInformation(const ModuleFileRequest& request, CSymbolTable& table,
                                     std::vector<std::string>& filesRead) {
    if (request.kind == HeaderSubject::AutomationObject) {
        const ReadResult result = m_reader.ReadAutomationObject(
            FromAnsi(request.objectApplication).c_str(), FromAnsi(request.objectName).c_str(),
            FromAnsi(request.objectVersion).c_str(), table);
        if (result.Succeeded())
            return true;
        std::string where;
        if (result.error == ReaderError::UnreadableMember && !result.unreadable.empty()) {
            const UnreadableType& unreadable = result.unreadable.front();
            where = FormatMessageText(LoadStringResource(IDS_TYPE_UNREADABLE_NOTE),
                                      {std::to_string(unreadable.m_member), unreadable.m_type});
        }
        ReportFailure(request.library + ": " + ReaderMessageText(result.error) + where,
                      kExitSource);
        return false;
    }

    const std::string& path = request.library;
    const TYPEKIND loadKind = LoadKindOf(request.kind);
    const OleString widePath = FileNameToWide(ResolveWindowsPath(path));
    ComPtr<ITypeLib> listed = std::move(m_listedTypeLib);
    const ServiceFaultGuard guard(
        [&] { ReportFailure(path + ReaderMessageText(ReaderError::NotATypeLibrary), kExitSource); },
        kExitSource);
    const ReadResult result =
        listed && m_listedTypeLibPath == path
            ? m_reader.ReadTypeLib(listed.Get(), table, loadKind, m_components, m_coclasses)
            : m_reader.ReadTypeLibFile(widePath.c_str(), table, loadKind, m_components,
                                       m_coclasses);
    if (!result.Succeeded()) {
        const std::string reason = result.error == ReaderError::NotATypeLibrary
                                       ? TypeLibFileReason(path, result.damage)
                                       : std::string();
        ReportFailure(path + ReaderMessageText(result.error) + reason, kExitSource);
        return false;
    }
    ReportMissingImports(result.missingImports);
    ReportUnreadableTypes(path, result.unreadable);
    filesRead = result.filesRead;
    ReportCyclicTypes(path, result.cyclicTypes);
    return true;
}

// A type that leads back to itself is told with the member left out for it; the module is
// written without that member, so that it compiles.
void CTarvikApp::ReportCyclicTypes(const std::string& path, const std::vector<CyclicType>& types) {
    for (const CyclicType& type : types)
        UserInterface().ShowMessage(FormatMessageText(
            LoadStringResource(type.m_aliasCycle ? IDS_ALIAS_CYCLE : IDS_RECORD_HOLDS_ITSELF),
            {path, type.m_type, type.m_member.empty() ? std::string("?") : type.m_member}));
}

std::unique_ptr<CSymbolTable> CTarvikApp::ReadWholeLibrary(const ModuleFileRequest& request) {
    if (request.dialect != OutputDialect::Fortran2003 ||
        request.kind == HeaderSubject::AutomationObject)
        return nullptr;
    const TYPEKIND loadKind = LoadKindOf(request.kind);
    const OleString widePath = FileNameToWide(ResolveWindowsPath(request.library));
    ComponentCatalogue components;
    ComponentCatalogue coclasses;
    ComPtr<ITypeLib> typeLib;
    if (!m_reader.ListComponents(widePath.c_str(), loadKind, typeLib, components, coclasses)
             .Succeeded() ||
        components.size() == m_components.size()) {
        ClearComponents(components);
        ClearComponents(coclasses);
        return nullptr;
    }
    auto whole = std::make_unique<CSymbolTable>();
    // Its notes were told for the selection already, or concern components not written.
    const ReadResult read = m_reader.ReadTypeLib(typeLib.Get(), *whole, loadKind, components,
                                                 coclasses);
    ClearComponents(components);
    ClearComponents(coclasses);
    if (!read.Succeeded())
        return nullptr;
    return whole;
}

// A type that could be read only in part is told, with the member where reading stopped; the
// module is written with what could be read.
void CTarvikApp::ReportUnreadableTypes(const std::string& path,
                                       const std::vector<UnreadableType>& types) {
    for (const UnreadableType& type : types)
        ReportWarning(FormatMessageText(LoadStringResource(IDS_TYPE_UNREADABLE),
                                        {path, std::to_string(type.m_member), type.m_type}));
}

// The run goes on without an imported library that could not be loaded; each one is told
// once, with the library that imports it and the references left without their type.
void CTarvikApp::ReportMissingImports(const std::vector<MissingImport>& imports) {
    for (const MissingImport& missing : imports)
        ReportWarning(FormatMessageText(
            LoadStringResource(missing.m_unloadableFile.empty() ? IDS_IMPORTED_LIBRARY_MISSING
                                                                : IDS_IMPORTED_LIBRARY_NOT_TYPELIB),
            {missing.m_library, missing.m_importedBy, std::to_string(missing.m_references),
             missing.m_unloadableFile}));
}

// SOURCE_DATE_EPOCH gives a build its own date, so that two builds of one source write the
// same module; a value that is no such date is ignored.
std::string CTarvikApp::SourceDate() {
    const std::optional<std::string>& epoch = m_environment.sourceDateEpoch;
    if (!epoch || epoch->empty())
        return {};
    if (std::optional<std::string> date = UtcDateOfEpoch(*epoch))
        return *date;
    constexpr std::size_t kShownChars = 64;
    ReportWarning(FormatMessageText(LoadStringResource(IDS_SOURCE_DATE_EPOCH_INVALID),
                                    {PrintableText(epoch->substr(0, kShownChars))}));
    return {};
}

// The module says "No interfaces of the type requested were found" when the table holds no
// routine; the command line says so on standard error as well, where it is seen.
void CTarvikApp::ReportNothingOfTheKind(const ModuleFileRequest& request,
                                        const CSymbolTable& table) {
    if (!m_runEndsProcess || !table.NodesOf(SymbolKind::Function).empty())
        return;
    std::uint32_t words = IDS_KIND_DLL_WORDS;
    const char* option = "/KIND:DLL";
    if (request.kind == HeaderSubject::ComInterfaces) {
        words = IDS_KIND_COM_WORDS;
        option = "/KIND:COM";
    } else if (request.kind == HeaderSubject::AutomationInterfaces) {
        words = IDS_KIND_AUTO_WORDS;
        option = "/KIND:AUTO";
    } else if (request.kind != HeaderSubject::DllRoutines) {
        return;
    }
    ReportWarning(FormatMessageText(LoadStringResource(IDS_NOTHING_OF_KIND),
                                    {request.library, LoadStringResource(words), option}));
}

void CTarvikApp::ReportWritten(const ModuleFileRequest& request, const CSymbolTable& table) {
    if (m_verbosity != Verbosity::Verbose)
        return;
    const std::string file =
        request.toStandardOutput ? LoadStringResource(IDS_STANDARD_OUTPUT) : request.outputPath;
    m_ui.ShowMessage(FormatMessageText(LoadStringResource(IDS_RUN_SUMMARY),
                                       {file, request.moduleName,
                                        std::to_string(table.NodesOf(SymbolKind::Function).size()),
                                        std::to_string(m_warningCount)}));
}

void CTarvikApp::Generate(const std::string& outputPath, int testFlag) {
    if (const auto library = Lookup(kFilName);
        outputPath != kStandardOutputName && library &&
        !InputNamedByOutput(outputPath, {ResolveWindowsPath(*library)}).empty()) {
        ReportFailure(FormatMessageText(LoadStringResource(IDS_OUTPUT_IS_INPUT), {outputPath}),
                      kExitUsage);
        return;
    }
    auto owned = std::make_unique<CSymbolTable>();
    const TableLeftToExit leaving(owned, m_runEndsProcess);
    CSymbolTable& table = *owned;
    const std::optional<ModuleFileRequest> request = ReadRequest(outputPath, testFlag);
    std::vector<std::string> filesRead;
    if (!request || !LoadTypeInformation(*request, table, filesRead))
        return;
    // The libraries it imports were found only while reading; they are kept as the library is.
    if (const std::string input = InputNamedByOutput(outputPath, filesRead); !input.empty()) {
        const std::string note =
            input == filesRead.front()
                ? std::string()
                : FormatMessageText(LoadStringResource(IDS_OUTPUT_IS_IMPORT_NOTE), {input});
        ReportFailure(FormatMessageText(LoadStringResource(IDS_OUTPUT_IS_INPUT), {outputPath}) +
                          note,
                      kExitUsage);
        return;
    }

    ReportNothingOfTheKind(*request, table);

    const std::unique_ptr<CSymbolTable> whole = ReadWholeLibrary(*request);
    const ModuleFileResult result = WriteModuleFile(*request, table, whole.get());
    const std::string shownOutput =
        request->toStandardOutput ? LoadStringResource(IDS_STANDARD_OUTPUT) : outputPath;
    switch (result.status) {
    case tarvik::ModuleFileStatus::Written:
        if (result.ownerError != 0)
            ReportWarning(FormatMessageText(LoadStringResource(IDS_OUTPUT_OWNER_NOT_KEPT),
                                            {outputPath, std::strerror(result.ownerError)}));
        ReportWritten(*request, table);
        break;
    case tarvik::ModuleFileStatus::NotOpened:
        // The system's reason follows: permission, a missing folder, a folder, a long name.
        ReportFailure(outputPath + LoadStringResource(IDS_CANT_OPEN_OUTPUT) + ": " +
                          std::strerror(result.error),
                      kExitOutput);
        break;
    case tarvik::ModuleFileStatus::NotWritten:
        ReportFailure(FormatMessageText(LoadStringResource(result.earlierFileKept
                                                               ? IDS_OUTPUT_WRITE_FAILED_KEPT
                                                               : IDS_OUTPUT_WRITE_FAILED),
                                        {shownOutput, std::strerror(result.error)}),
                      kExitOutput);
        break;
    case tarvik::ModuleFileStatus::Incomplete:
        ReportFailure(
            FormatMessageText(LoadStringResource(IncompleteMessage(result)),
                              {shownOutput, result.partialPath, std::strerror(result.error)}),
            kExitGeneration);
        break;
    }
}

} // namespace tarvik
