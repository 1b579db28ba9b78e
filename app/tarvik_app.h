// Failures: each is shown once through CUserInterface as a string-table message and
// recorded as the exit status (exit_status.h); InitInstance turns what is thrown into status 6.
// The application object: the settings dictionary that every choice ends up in, the two
// component catalogues, the type-information reader, and the generation driver.
#pragma once

#include "app/exit_status.h"
#include "app/user_interface.h"
#include "generator/module_file.h"
#include "platform/api/run_environment.h"
#include "typeinfo/component_catalogue.h"
#include "typeinfo/type_info_reader.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class CTarvikCommandLineInfo;

// Dictionary keys.
inline constexpr char kEncapType[] = "TVENCAPTYPE";
inline constexpr char kModName[] = "TVMODNAME";
inline constexpr char kAppName[] = "TVAPPNAME";
inline constexpr char kObjName[] = "TVOBJNAME";
inline constexpr char kObjVersion[] = "TVOBJVERSION";
inline constexpr char kFilName[] = "TVFILNAME";
inline constexpr char kGenProcs[] = "TVGENPROCS";
inline constexpr char kFortran[] = "TVFORTRAN";
// Present: the standard dialect's modules are written one file each.
inline constexpr char kSplit[] = "TVSPLIT";

// TVENCAPTYPE values.
inline constexpr char kEncapAppObj[] = "AppObj";
inline constexpr char kEncapTlbDisp[] = "TLBDISP";
inline constexpr char kEncapTlbCom[] = "TLBCOM";
inline constexpr char kEncapTlbDll[] = "TLBDLL";
inline constexpr char kEncapDll[] = "DLL";

// TVFORTRAN values: the language of the output; absent is Fortran 90.
inline constexpr char kFortran90[] = "90";
inline constexpr char kFortran2003[] = "2003";

// The dialect a TVFORTRAN value names (compared exactly); nothing for any other text.
std::optional<OutputDialect> DialectNamed(std::string_view value);

class CTarvikApp {
public:
    // environment: the run's settings from the process's environment (main gives the platform
    // session's; by default the newest session's).
    explicit CTarvikApp(CUserInterface& ui,
                        const RunEnvironment& environment = CurrentRunEnvironment());
    CTarvikApp(const CTarvikApp&) = delete;
    CTarvikApp& operator=(const CTarvikApp&) = delete;
    virtual ~CTarvikApp();

    // Runs the whole program for the arguments (argv[0] is the program) and gives false;
    // ExitCode then tells how it went.
    bool InitInstance(int argc, const char* const* argv);
    int ExitCode() const { return m_exitCode; }

    // The wizard's last step: asks for the output file (outputPath), then generates into it.
    virtual void ChooseOutputAndGenerate(std::string& outputPath);
    // Writes the module from the dictionary to outputPath. Every failure is shown before it
    // returns and sets the exit code.
    virtual void Generate(const std::string& outputPath, int testFlag);
    virtual void OutputPathHook(const std::string& outputPath);
    virtual void InitDictionary();
    virtual void ClearDictionary();
    // 0 for an acceptable Fortran module name, else the 1-based position of the first
    // character outside letters, digits, "$" and "_", 256 for more than 255 characters,
    // or 1 for a leading "_" or digit. The empty name gives 0.
    virtual int CheckModuleName(const std::string& name) const;

    // The dictionary. Lookup gives nothing for an absent key.
    std::optional<std::string> Lookup(const std::string& key) const;
    void SetAt(const std::string& key, std::string value);
    void RemoveKey(const std::string& key);
    const std::string& NotSpecifiedMarker() const { return m_notSpecified; }
    // The dialect TVFORTRAN chooses: Fortran 90 when it is absent or names none.
    OutputDialect DialectSetting() const;

    // The one listing of a type library's components, for the command line and the wizard:
    // empties the two catalogues, lists the library at path (as the user gave it) into them
    // and keeps the library for the generation that follows.
    [[nodiscard]] ReadResult ListLibraryComponents(const std::string& path, TYPEKIND loadKind);

    // Shows a message and records the exit code of the failure it reports.
    void ReportFailure(const std::string& text, ExitStatus status);
    // Shows a warning or a note, unless the run is quiet, and counts it.
    void ReportWarning(const std::string& text);
    void SetVerbosity(Verbosity verbosity) { m_verbosity = verbosity; }
    // The listed components, one a line: kind word, name, GUID (or "-") and the number of
    // members the type declares, separated by tabs; by kind, then name.
    std::string ComponentListing() const;
    CUserInterface& UserInterface() { return m_ui; }
    const RunEnvironment& Environment() const { return m_environment; }

    std::map<std::string, std::string> m_dictionary;
    ComponentCatalogue m_components;
    ComponentCatalogue m_coclasses;
    CTypeInfoReader m_reader;
    // The library that listing the components loaded, kept for reading it (the path as given),
    // so that it is loaded once; released when the module has been generated.
    ComPtr<ITypeLib> m_listedTypeLib;
    std::string m_listedTypeLibPath;

private:
    void ShowHelpText();
    void ShowBanner();
    void RunCommandLineGeneration(CTarvikCommandLineInfo& info);
    // The run the dictionary asks for, or nothing after a failure has been shown.
    std::optional<ModuleFileRequest> ReadRequest(const std::string& outputPath, int testFlag);
    bool LoadTypeInformation(const ModuleFileRequest& request, CSymbolTable& table,
                             std::vector<std::string>& filesRead);
    // The whole library of a request whose components are a selection, for the standard
    // dialect's names; null when the request writes the whole library, or it cannot be read.
    std::unique_ptr<CSymbolTable> ReadWholeLibrary(const ModuleFileRequest& request);
    void ReportMissingImports(const std::vector<MissingImport>& imports);
    // The date line's date that SOURCE_DATE_EPOCH gives; empty when it gives none.
    std::string SourceDate();
    // What a command-line run tells once the module is known: nothing of the kind asked was
    // found, and with -v what was written.
    void ReportNothingOfTheKind(const ModuleFileRequest& request, const CSymbolTable& table);
    void ReportWritten(const ModuleFileRequest& request, const CSymbolTable& table);
    void ReportUnreadableTypes(const std::string& path, const std::vector<UnreadableType>& types);
    void ReportCyclicTypes(const std::string& path, const std::vector<CyclicType>& types);

    CUserInterface& m_ui;
    RunEnvironment m_environment;
    std::string m_notSpecified;
    int m_exitCode = kExitSuccess;
    bool m_runEndsProcess = false; // a command-line run: the process ends after Generate
    Verbosity m_verbosity = Verbosity::Normal;
    int m_warningCount = 0;
};

// The exit code that a command-line error with this message number gives.
ExitStatus ExitStatusOfMessage(std::uint32_t messageId);

// The help dialog's text from the help file: every line ends with "\r\n", blank lines
// leave nothing, a line longer than 1023 characters is broken after its 1023rd.
std::string ReadHelpText(std::FILE* file);

// The help file's directory candidates, first match wins: beside the executable, then
// share/tarvik under the installation prefix (relative to the executable, then as built).
std::optional<std::string> FindHelpFile();

} // namespace tarvik
