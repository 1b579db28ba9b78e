/*
 * Runs the program once for one set of arguments. InitInstance opens the OLE session, fills the
 * settings dictionary, parses the arguments and then takes one route: help, banner, command-line
 * error, generation or listing, or the wizard. The routes share the dictionary, the two component
 * catalogues and m_exitCode, which the caller reads through ExitCode afterwards. Catalogues and
 * dictionary are emptied before InitInstance returns, while OLE is still initialised.
 */
#include "app/tarvik_app.h"

#include "app/command_line_info.h"
#include "platform/api/executable_path.h"
#include "platform/api/registry_typelib.h"
#include "resources/string_table.h"

#include <filesystem>
#include <new>
#include <stdexcept>

#ifndef TARVIK_VERSION
#define TARVIK_VERSION "0.0.0"
#endif
#ifndef TARVIK_INSTALL_DATADIR
#define TARVIK_INSTALL_DATADIR "/usr/local/share/tarvik"
#endif

namespace tarvik {

namespace {

constexpr char kHelpFileName[] = "TARV_HLP";
constexpr char kHelpFileExtension[] = "TXT";
constexpr int kHelpLineChars = 1023;
constexpr char kBannerNotice[] = "Reads COM type libraries and writes Fortran 90 modules.";

// unique_ptr does not call its deleter for a null pointer, so fclose gets no null even when
// ShowHelpText finds no file to open.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The reader's options for the run: imports and Windows paths through the registry; with
// TARVIK_POINTER_SIZE=4 the 32-bit process's view, so that a run compares with a 32-bit
// Windows build (whose view is always its own process's).
TypeLibLoadOptions ProgramLoadOptions(const RunEnvironment& environment) {
    TypeLibLoadOptions options = RegistryTypeLibLoadOptions();
    // Any other pointerSize leaves the value that the registry options came with.
    if (environment.pointerSize == 4)
        options.pointerSize = 4;
    return options;
}

// OLE is initialised for the whole run and uninitialised on every way out.
class COleSession {
public:
    COleSession() { OleInitialize(nullptr); }
    // A copy would call OleUninitialize a second time for a single OleInitialize.
    COleSession(const COleSession&) = delete;
    COleSession& operator=(const COleSession&) = delete;
    ~COleSession() { OleUninitialize(); }
};

} // namespace

std::string ReadHelpText(std::FILE* file) {
    std::string text;
    char buffer[kHelpLineChars + 1];
    // fgets stores at most 1023 characters and the terminator, so a longer line arrives in several
    // pieces and each piece becomes a line.
    while (std::fgets(buffer, sizeof buffer, file)) {
        text += buffer;
        // Strips the end of the whole text, not just of the new piece, so a blank line also
        // removes the line end before it: "A\n\nB\n" becomes "A\r\nB\r\n". A line of exactly 1023
        // characters, whose "\n" is read separately, likewise gains no extra line.
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        text += "\r\n";
    }
    return text;
}

std::optional<std::string> FindHelpFile() {
    const std::string fileName = std::string(kHelpFileName) + "." + kHelpFileExtension;
    const std::filesystem::path exeDir = ExecutableDirectory();
    const std::filesystem::path candidates[] = {
        exeDir / fileName,
        exeDir.parent_path() / "share" / "tarvik" / fileName,
        std::filesystem::path(TARVIK_INSTALL_DATADIR) / fileName,
    };
    for (const auto& candidate : candidates) {
        std::error_code ec;
        // A bare file name, which the first candidate is when exeDir is empty, would be looked up
        // in the current directory and is skipped. With ec, a path that cannot be examined counts
        // as no match instead of throwing.
        if (!candidate.parent_path().empty() && std::filesystem::is_regular_file(candidate, ec))
            return candidate.string();
    }
    return std::nullopt;
}

ExitStatus ExitStatusOfMessage(std::uint32_t messageId) {
    switch (messageId) {
    case IDS_INVALID_MODULE_NAME:
        return kExitUsage;
    case IDS_PROGID_NOT_REGISTERED:
    case IDS_COMPONENT_FILE_CANT_OPEN:
    case IDS_COMPONENT_FILE_READ_ERROR:
    case IDS_FILE_NOT_TYPELIB:
    case IDS_CLASS_NOT_REGISTERED:
    case IDS_TYPELIB_NOT_REGISTERED:
        return kExitSource;
    // Depends on the numeric order of the string ids: an id not listed above gets its status from
    // its number alone, so check this when adding or renumbering messages.
    default:
        // The grammar errors; a loader's message recorded by the command-line run is a
        // failed load.
        return messageId >= IDS_CLSID_TAKES_NO_VALUE ? kExitUsage : kExitSource;
    }
}

// m_reader is declared before m_environment and is therefore built first, so its options must come
// from the parameter. The interface is held by reference and must outlive this object.
CTarvikApp::CTarvikApp(CUserInterface& ui, const RunEnvironment& environment)
    : m_reader(ProgramLoadOptions(environment)), m_ui(ui), m_environment(environment) {}

CTarvikApp::~CTarvikApp() {
    ClearComponents(m_components);
    ClearComponents(m_coclasses);
}

// An empty value is not an absent one: after InitDictionary, kObjName gives "" here, while a
// removed key gives nullopt.
std::optional<std::string> CTarvikApp::Lookup(const std::string& key) const {
    const auto it = m_dictionary.find(key);
    if (it == m_dictionary.end())
        return std::nullopt;
    return it->second;
}

void CTarvikApp::SetAt(const std::string& key, std::string value) {
    m_dictionary[key] = std::move(value);
}

void CTarvikApp::RemoveKey(const std::string& key) {
    m_dictionary.erase(key);
}

void CTarvikApp::InitDictionary() {
    // Loaded first because the two names set next take it as their value.
    m_notSpecified = LoadStringResource(IDS_NAME_NOT_SPECIFIED);
    SetAt(kAppName, m_notSpecified);
    SetAt(kFilName, m_notSpecified);
    SetAt(kObjName, "");
    SetAt(kObjVersion, "");
}

void CTarvikApp::ClearDictionary() {
    m_dictionary.clear();
    m_notSpecified.clear();
}

int CTarvikApp::CheckModuleName(const std::string& name) const {
    static constexpr char kNameChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$_";
    // A bad character is reported ahead of the length and first-character checks: "A:B" has it at
    // index 1 and gives 2.
    const std::size_t run = name.find_first_not_of(kNameChars);
    if (run != std::string::npos)
        return static_cast<int>(run) + 1;
    if (name.size() > 255)
        return 256;
    // "1ST" and "_A" give 1, but a leading "$" passes.
    if (!name.empty() && (name[0] == '_' || (name[0] >= '0' && name[0] <= '9')))
        return 1;
    return 0;
}

void CTarvikApp::OutputPathHook(const std::string&) {}

void CTarvikApp::ReportFailure(const std::string& text, ExitStatus status) {
    m_ui.ShowMessage(text);
    // The first failure decides the exit status; later ones are shown but do not replace it.
    if (m_exitCode == kExitSuccess)
        m_exitCode = status;
}

void CTarvikApp::ReportWarning(const std::string& text) {
    // Counted before the verbosity test, so warnings hidden by a quiet run are included.
    ++m_warningCount;
    if (m_verbosity != Verbosity::Quiet)
        m_ui.ShowMessage(text);
}

void CTarvikApp::ShowHelpText() {
    const std::optional<std::string> path = FindHelpFile();
    UniqueFile file(path ? std::fopen(path->c_str(), "r") : nullptr);
    if (!file) {
        ReportFailure(FormatMessageText(LoadStringResource(IDS_HELP_FILE_MISSING),
                                        {kHelpFileName, kHelpFileExtension}),
                      kExitHelpMissing);
        return;
    }
    m_ui.ShowHelp(ReadHelpText(file.get()));
}

void CTarvikApp::ShowBanner() {
    const std::string product = std::string(kAppTitle) + " ";
    m_ui.ShowInformation(FormatMessageText(LoadStringResource(IDS_BANNER),
                                           {product, TARVIK_VERSION, kBannerNotice}));
}

void CTarvikApp::RunCommandLineGeneration(CTarvikCommandLineInfo& info) {
    // Must precede RunCommandLine, so that warnings reported during it already follow the chosen
    // verbosity.
    m_verbosity = info.m_verbosity;
    std::string outputPath;
    info.RunCommandLine(*this, outputPath);
    // InitInstance comes here only with the flag clear, so an error seen now was raised by
    // RunCommandLine.
    if (info.m_errorFlag) {
        info.ReportCommandLineError(m_ui);
        m_exitCode = ExitStatusOfMessage(info.m_messageId);
    } else if (info.m_listFlag) {
        if (const std::string listing = ComponentListing(); !listing.empty())
            m_ui.ShowInformation(listing);
    } else {
        m_runEndsProcess = true;
        Generate(outputPath, info.m_testFlag);
    }
    ClearComponents(m_components);
    ClearComponents(m_coclasses);
}

bool CTarvikApp::InitInstance(int argc, const char* const* argv) {
    // Declared outside the try block so that it is destroyed last, after the catalogues are
    // cleared at the end.
    COleSession ole;
    InitDictionary();
    try {
        CTarvikCommandLineInfo info;
        info.ParseCommandLine(argc, argv);
        // Help and banner are tested before the error flag and win when both are set.
        if (info.m_helpFlag) {
            ShowHelpText();
        } else if (info.m_whatFlag) {
            ShowBanner();
        } else if (info.m_errorFlag) {
            info.ReportCommandLineError(m_ui);
            m_exitCode = ExitStatusOfMessage(info.m_messageId);
        } else if (!info.m_typeInfoName.empty()) {
            RunCommandLineGeneration(info);
        } else if (!m_ui.RunWizard(*this)) {
            // Without a display to show the wizard on, the help is shown.
            ShowHelpText();
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first to give the
        // fixed text.
        ReportFailure(FormatMessageText(LoadStringResource(IDS_INTERNAL_ERROR), {"out of memory"}),
                      kExitInternal);
    } catch (const std::exception& e) {
        ReportFailure(FormatMessageText(LoadStringResource(IDS_INTERNAL_ERROR), {e.what()}),
                      kExitInternal);
    }
    // Reached after a normal run and after a caught exception alike.
    ClearComponents(m_components);
    ClearComponents(m_coclasses);
    ClearDictionary();
    return false;
}

} // namespace tarvik
