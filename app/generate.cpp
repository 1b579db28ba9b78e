// Generation from the dictionary: the type information it names is loaded here, and the module
// is written through the one generation driver (generator/module_file.h).
#include "app/tarvik_app.h"

#include "app/input_files.h"
#include "app/reader_messages.h"
#include "app/text_util.h"
#include "generator/f2003/fortran2003_dialect.h"
#include "generator/f90/fortran90_dialect.h"
#include "generator/module_file.h"
#include "platform/api/service_fault_guard.h"
#include "platform/api/winpath.h"
#include "resources/string_table.h"

#include <cstring>
#include <memory>
#include <vector>

namespace tarvik {

namespace {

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

// A stopped pass: its text is in the output file itself (written directly), or beside the
// file that was kept.
StringId IncompleteMessage(const tarvik::ModuleFileResult& result) {
    if (!result.earlierFileKept)
        return IDS_GENERATION_INCOMPLETE;
    return result.error == 0 ? IDS_GENERATION_INCOMPLETE_KEPT : IDS_GENERATION_INCOMPLETE_NOT_KEPT;
}

} // namespace

// The language of the generated text, from TVFORTRAN: Fortran 90 unless it says 2003.
const Dialect& CTarvikApp::OutputDialect() const {
    return Lookup(kFortran) == std::optional<std::string>(kFortran2003) ? Fortran2003()
                                                                        : Fortran90();
}

// Loads the type information that the dictionary names into table and gives the header
// text for it; false after a failure has been shown.
bool CTarvikApp::LoadTypeInformation(const std::string& encapType, CSymbolTable& table,
                                     int testFlag, std::string& header) {
    if (encapType == kEncapAppObj) {
        const std::string appName = ValueOr(Lookup(kAppName));
        if (appName == m_notSpecified) {
            ReportFailure(LoadStringResource(IDS_NO_APPLICATION_NAME), kExitSource);
            return false;
        }
        const std::string objName = ValueOr(Lookup(kObjName));
        const std::string version = ValueOr(Lookup(kObjVersion));
        const ReaderError result = m_reader.ReadAutomationObject(
            FromAnsi(appName).c_str(), FromAnsi(objName).c_str(), FromAnsi(version).c_str(), table);
        const std::string object = appName + "." + objName + "." + version;
        if (result != ReaderError::None) {
            std::string where;
            if (result == ReaderError::UnreadableMember && !m_reader.UnreadableTypes().empty()) {
                const auto& unreadable = m_reader.UnreadableTypes().front();
                where = FormatMessageText(LoadStringResource(IDS_TYPE_UNREADABLE_NOTE),
                                          {std::to_string(unreadable.m_member), unreadable.m_type});
            }
            ReportFailure(object + ": " + ReaderMessageText(result) + where, kExitSource);
            return false;
        }
        header = OutputDialect().HeaderLines(tarvik::HeaderSubject::AutomationObject, object);
        return true;
    }

    const std::string path = ValueOr(Lookup(kFilName));
    if (path == m_notSpecified) {
        ReportFailure(LoadStringResource(IDS_NO_TYPEINFO_FILE), kExitSource);
        return false;
    }
    const std::string displayName = testFlag ? FileNameOnly(path) : path;
    TYPEKIND loadKind = TKIND_MODULE;
    auto subject = tarvik::HeaderSubject::DllRoutines;
    if (encapType == kEncapTlbDisp) {
        loadKind = TKIND_DISPATCH;
        subject = tarvik::HeaderSubject::AutomationInterfaces;
    } else if (encapType == kEncapTlbCom) {
        loadKind = TKIND_INTERFACE;
        subject = tarvik::HeaderSubject::ComInterfaces;
    }
    header = OutputDialect().HeaderLines(subject, displayName);

    const OleString widePath = FromAnsi(ResolveWindowsPath(path));
    ComPtr<ITypeLib> listed = std::move(m_listedTypeLib);
    const ServiceFaultGuard guard(
        [&] { ReportFailure(path + ReaderMessageText(ReaderError::NotATypeLibrary), kExitSource); },
        kExitSource);
    const ReaderError result =
        listed && m_listedTypeLibPath == path
            ? m_reader.ReadTypeLib(listed.Get(), table, loadKind, m_components, m_coclasses)
            : m_reader.ReadTypeLibFile(widePath.c_str(), table, loadKind, m_components,
                                       m_coclasses);
    if (result != ReaderError::None) {
        const std::string reason =
            result == ReaderError::NotATypeLibrary
                ? TypeLibFileReason(ResolveWindowsPath(path), m_reader.LoadDamage())
                : std::string();
        ReportFailure(path + ReaderMessageText(result) + reason, kExitSource);
        return false;
    }
    ReportMissingImports();
    ReportUnreadableTypes(path);
    return true;
}

// A type that could be read only in part is told, with the member where reading stopped; the
// module is written with what could be read.
void CTarvikApp::ReportUnreadableTypes(const std::string& path) {
    for (const CTypeInfoReader::UnreadableType& type : m_reader.UnreadableTypes())
        UserInterface().ShowMessage(FormatMessageText(
            LoadStringResource(IDS_TYPE_UNREADABLE),
            {path, std::to_string(type.m_member), type.m_type}));
}

// The run goes on without an imported library that could not be loaded; each one is told
// once, with the library that imports it and the references left without their type.
void CTarvikApp::ReportMissingImports() {
    for (const CTypeInfoReader::MissingImport& missing : m_reader.MissingImports())
        UserInterface().ShowMessage(
            FormatMessageText(LoadStringResource(IDS_IMPORTED_LIBRARY_MISSING),
                              {missing.m_library, missing.m_importedBy,
                               std::to_string(missing.m_references)}));
}

void CTarvikApp::Generate(const std::string& outputPath, int testFlag) {
    const std::string encapType = ValueOr(Lookup(kEncapType));
    if (const auto library = Lookup(kFilName);
        library && !InputNamedByOutput(outputPath, {ResolveWindowsPath(*library)}).empty()) {
        ReportFailure(FormatMessageText(LoadStringResource(IDS_OUTPUT_IS_INPUT), {outputPath}),
                      kExitUsage);
        return;
    }
    auto owned = std::make_unique<CSymbolTable>();
    const TableLeftToExit leaving(owned, m_runEndsProcess);
    CSymbolTable& table = *owned;
    std::string header;
    if (!LoadTypeInformation(encapType, table, testFlag, header))
        return;

    tarvik::ModuleFileRequest request;
    request.outputPath = outputPath;
    request.fileBaseName = FileBaseName(outputPath);
    request.moduleName = ValueOr(Lookup(kModName));
    request.headerText = std::move(header);
    request.fixedDate = testFlag != 0;
    request.generateProcedures = Lookup(kGenProcs).has_value();
    request.dialect = &OutputDialect();
    const tarvik::ModuleFileResult result = tarvik::WriteModuleFile(request, table);
    switch (result.status) {
    case tarvik::ModuleFileStatus::Written:
        if (result.ownerError != 0)
            UserInterface().ShowMessage(
                FormatMessageText(LoadStringResource(IDS_OUTPUT_OWNER_NOT_KEPT),
                                  {outputPath, std::strerror(result.ownerError)}));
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
                                        {outputPath, std::strerror(result.error)}),
                      kExitOutput);
        break;
    case tarvik::ModuleFileStatus::Incomplete:
        ReportFailure(
            FormatMessageText(LoadStringResource(IncompleteMessage(result)),
                              {outputPath, result.partialPath, std::strerror(result.error)}),
            kExitGeneration);
        break;
    }
}

} // namespace tarvik
