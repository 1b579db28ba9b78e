// Whole runs of the tarvik executable: what goes to standard output and standard error, the
// exit status of each kind of failure, and the files written.
#include "app/exit_status.h"
#include "app/tests/app_test_support.h"
#include "resources/string_table.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/pe_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvik;

using app_test::CClassPrefix;
using app_test::FixtureLibrary;

namespace {

// The status stays -1 when the program could not be started by fork or was ended by a signal, so a
// crash is not mistaken for an exit code.
struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A run that hangs is ended, and fails its test, instead of stopping the whole suite.
constexpr std::chrono::seconds kTimeLimit{60};

// The wait status of the child, or nothing when it had to be killed after the limit.
std::optional<int> WaitAtMost(pid_t pid, std::chrono::seconds limit) {
    if (pid <= 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        if (ended < 0)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the run did not end within " << limit.count() << " s";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
}

class CliProcessTest : public ::testing::Test {
protected:
    // Runs the program in the prefix's root directory, with the prefix's environment;
    // standard output goes to outPath when one is given.
    ProcessResult Run(std::vector<std::string> args, const std::string& program = TARVIK_EXECUTABLE,
                      std::string outPath = {}) {
        const bool capture = outPath.empty();
        if (capture)
            outPath = m_prefix.Root() + "/.stdout";
        const std::string errPath = m_prefix.Root() + "/.stderr";
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        const pid_t pid = fork();
        if (pid == 0) {
            // A command-line run never needs a display; no dialog may open here.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            m_prefix.ExportToChild();
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
                chdir(m_prefix.Root().c_str()) != 0)
                _exit(127);
            // Root reads files of any mode: the run that must meet a refusal runs as nobody.
            if (m_asUnprivileged && geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(127);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        ProcessResult result;
        if (const std::optional<int> status = WaitAtMost(pid, kTimeLimit);
            status && WIFEXITED(*status))
            result.status = WEXITSTATUS(*status);
        if (capture)
            result.out = test::ReadFile(outPath);
        result.err = test::ReadFile(errPath);
        return result;
    }

    // Run works in the prefix's root, so a relative name passed to the program and InRoot of that
    // name mean the same file.
    std::string InRoot(const std::string& name) const { return m_prefix.Root() + "/" + name; }

    // The runs from here on run as nobody when the tests run as root; the root folder is
    // opened to them.
    void RunUnprivileged() {
        m_asUnprivileged = true;
        std::filesystem::permissions(m_prefix.Root(), std::filesystem::perms::owner_all |
                                                          std::filesystem::perms::others_exec |
                                                          std::filesystem::perms::group_exec);
    }

    // A library named on the command line that cannot be read, and why.
    struct NamedReason {
        const char* name;
        const char* reason;
    };
    template <std::size_t N>
    void ExpectReasons(const NamedReason (&cases)[N]) {
        for (const NamedReason& c : cases) {
            SCOPED_TRACE(c.name);
            const ProcessResult r = Run({c.name});
            EXPECT_EQ(r.status, kExitSource);
            EXPECT_EQ(r.err, std::string(c.name) + " cannot be opened, or is not a Type Library (" +
                                 c.reason + ")\n");
        }
    }

    static constexpr uid_t kNobody = 65534;
    CClassPrefix m_prefix;
    bool m_asUnprivileged = false;
};

// "/?" is a shell pattern here: the hint names the long option.
const char kHint[] = "\nType tarvik --help to display the command-line options\n";

TEST_F(CliProcessTest, HelpAndBannerGoToStandardOutput) {
    const std::string helpFile = test::ReadFile(TARVIK_SOURCE_DIR "/resources/TARV_HLP.TXT");
    for (const char* option : {"/?", "--help", "-HELP"}) {
        SCOPED_TRACE(option);
        const ProcessResult r = Run({option, "lib.tlb"});
        EXPECT_EQ(r.status, kExitSuccess);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.substr(0, 10), helpFile.substr(0, 10));
        EXPECT_NE(r.out.find("Exit status:\n"), std::string::npos);
        EXPECT_EQ(r.out.find('\r'), std::string::npos);
    }
    // Without a display to show the wizard on, no argument shows the help.
    EXPECT_EQ(Run({}).out.substr(0, 10), helpFile.substr(0, 10));

    for (const char* option : {"/WHAT", "--version"}) {
        const ProcessResult r = Run({option, "/NOSUCHOPTION"});
        EXPECT_EQ(r.status, kExitSuccess);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Fortran Tarvik  Version ", 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    }
}

// Command-line errors carry the hint line unless they name a module; failures to find or read
// the type information do not.
TEST_F(CliProcessTest, FailuresGoToStandardErrorWithTheirStatus) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"/FOO", "/?"},
         kExitUsage,
         "Invalid command line option specified - FOO" + std::string(kHint)},
        {{"/MODULE=A:B", "x.tlb"},
         kExitUsage,
         "Invalid command line option specified - MODULE=A\nDid you mean /MODULE:A:B?" +
             std::string(kHint)},
        {{"--kind", "auto", "x.tlb"},
         kExitUsage,
         "/KIND value must be COM, AUTO or DLL\nDid you mean /KIND:AUTO?" + std::string(kHint)},
        {{"/SORCE:x.f90", "x.tlb"},
         kExitUsage,
         "Invalid command line option specified - SORCE\nDid you mean /SOURCE:x.f90?" +
             std::string(kHint)},
        {{"-o"}, kExitUsage, "-o and --output must have a value specified" + std::string(kHint)},
        {{"/TEST"},
         kExitUsage,
         "A typeinfo-name must be specified as the last parameter" + std::string(kHint)},
        {{"/KIND:VB", "x.tlb"},
         kExitUsage,
         "/KIND value must be COM, AUTO or DLL\nThe value given was \"VB\"" + std::string(kHint)},
        {{"/MODULE:1ST", FixtureLibrary()},
         kExitUsage,
         "1ST is not a valid Fortran module name; see the Names topic in the Programmer's Guide\n"},
        {{"none.tlb"},
         kExitSource,
         "none.tlb cannot be opened, or is not a Type Library (not found)\n"},
        {{"/PROGID", "No.Such"}, kExitSource, "The specified PROGID is not registered - No.Such\n"},
        {{"/CLSID", "{nonsense}"}, kExitUsage, "Invalid CLSID specified - {nonsense}\n"},
        {{"/CLSID", "notaguid"}, kExitUsage, "Invalid CLSID specified - notaguid\n"},
        {{"/LCID:zz", "x.tlb"},
         kExitUsage,
         "Invalid /LCID value\nThe value given was \"zz\"" + std::string(kHint)},
        {{"/CLSID", "{11111111-0000-0000-0000-0000000000FF}"},
         kExitSource,
         "The specified class is not correctly registered - "
         "{11111111-0000-0000-0000-0000000000FF}\n"},
        {{"/CLSID", "/VERSION:7.1", "{5C1E0000-7A11-4B00-9000-00000000A007}"},
         kExitSource,
         "The type library is not correctly registered\nor a type library with the specified "
         "version or locale id was not found - {5C1E0000-7A11-4B00-9000-00000000A007}\n"},
        {{"/COMPONENTS:none.txt", FixtureLibrary()},
         kExitSource,
         "The Component file can't be opened - none.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProcessResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(CliProcessTest, GeneratesIntoTheCurrentDirectoryOrTheSource) {
    ProcessResult r = Run({"/TEST", "/KIND:AUTO", FixtureLibrary()});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const std::string text = test::ReadFile(InRoot("app_shapes.f90"));
    EXPECT_EQ(text.rfind("! app_shapes.f90\r\n", 0), 0u);
    EXPECT_NE(text.find("MODULE app_shapes"), std::string::npos);

    r = Run({"/PROGID", "/MODULE:FSO", "/SOURCE:sub/fso.f90", "AppShapes.Shape"});
    EXPECT_EQ(r.status, kExitOutput) << r.err; // sub/ does not exist yet
    std::filesystem::create_directory(InRoot("sub"));
    r = Run({"/PROGID", "/MODULE:FSO", "/SOURCE:sub/fso.f90", "AppShapes.Shape"});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_NE(test::ReadFile(InRoot("sub/fso.f90")).find("MODULE FSO"), std::string::npos);

    r = Run({"/KIND:DLL", "C:\\srv\\shapes.tlb"});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_TRUE(std::filesystem::exists(InRoot("shapes.f90")));
}

TEST_F(CliProcessTest, OutputFailuresGiveTheirStatus) {
    // On Linux /dev/full can be opened but every write to it fails for lack of space, so this
    // reaches the write error; the missing folder below reaches the open error.
    ProcessResult r = Run({"/SOURCE:/dev/full", FixtureLibrary()});
    EXPECT_EQ(r.status, kExitOutput);
    EXPECT_EQ(r.err, "/dev/full could not be written completely: No space left on device\n");

    r = Run({"/SOURCE:no/dir/x.f90", FixtureLibrary()});
    EXPECT_EQ(r.status, kExitOutput);
    EXPECT_EQ(r.err, "no/dir/x.f90 can't be opened: No such file or directory\n");
}

// A library that cannot be read says why.
TEST_F(CliProcessTest, UnreadableLibrariesSayWhy) {
    std::filesystem::create_directory(InRoot("folder.tlb"));
    m_prefix.WriteFile("text.tlb", "not a library at all\n");
    m_prefix.WriteFile("program.dll", std::string("MZ") + std::string(200, '\0'));
    const std::string library = test::ReadFile(FixtureLibrary());
    m_prefix.WriteFile("two.dll", test::PeImageText({library, library}));
    m_prefix.WriteFile("none.dll", test::PeImageText({}));
    std::string damaged = library;
    damaged.resize(100);
    m_prefix.WriteFile("damaged.tlb", damaged);
    // Nothing opens a FIFO that no one writes to, which would wait for ever.
    ASSERT_EQ(mkfifo(InRoot("fifo.tlb").c_str(), 0644), 0);
    const NamedReason cases[] = {
        {"missing.tlb", "not found"},
        {"folder.tlb", "a folder"},
        {"fifo.tlb", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {"text.tlb", "not a type library"},
        {"program.dll", "a program file that holds no type library"},
        {"none.dll", "a program file that holds no type library"},
        {"two.dll\\99",
         "a program file that holds no type library resource 99; the type library resources it "
         "holds: 1, 2"},
        {"two.dll\\0", "resource numbers start at 1"},
        {"missing.dll\\0", "not found"},
    };
    ExpectReasons(cases);
    // A damaged library is told with where the reader found the damage, in the command-line
    // check and in the generation run alike (the listed library is loaded once more there).
    const std::string where = "damaged.tlb cannot be opened, or is not a Type Library (a "
                              "damaged type library: the segment directory at offset 0x";
    for (const char* kind : {"/KIND:COM", "/KIND:AUTO", "/KIND:DLL"}) {
        const ProcessResult r = Run({kind, "damaged.tlb"});
        EXPECT_EQ(r.status, kExitSource);
        EXPECT_TRUE(r.err.starts_with(where)) << r.err;
        EXPECT_TRUE(r.err.ends_with(" reaches outside the file)\n")) << r.err;
    }
}

// Damage that shows only when a type is read (here a dual interface's base made to be the
// interface itself) names the type and the member where reading stopped; the module is still
// written with what could be read.
TEST_F(CliProcessTest, TypeDamagedInsideALibraryThatLoadsIsNamed) {
    constexpr std::uint32_t kDerivedType = 11; // IShapeDerived
    app_test::FixtureBytes library("reader_shapes");
    library.PutWord(library.TypeRecord(kDerivedType) + typelib::msft::TypeInfoRecord::kDataType1,
                    library.TypeOffset(kDerivedType));
    m_prefix.WriteFile("loops.tlb", library.bytes);
    ProcessResult r = Run({"/TEST", "/KIND:AUTO", "loops.tlb"});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.err, "Warning: member 0 of the type IShapeDerived in loops.tlb could not be read "
                     "(the library is damaged, or a library it imports is missing); the type's "
                     "members from there on are left out\n");
    const std::string module = test::ReadFile(InRoot("loops.f90"));
    EXPECT_NE(module.find("END MODULE"), std::string::npos);
    EXPECT_EQ(module.find("IShapeDerived_"), std::string::npos);
    // The whole library has none of it.
    r = Run({"/TEST", "/KIND:AUTO", FixtureLibrary("reader_shapes")});
    EXPECT_EQ(r.err, "");
    EXPECT_NE(test::ReadFile(InRoot("reader_shapes.f90")).find("IShapeDerived_"), std::string::npos);
}

// Component-file lines that select nothing are named, one warning each; the module is still
// written from the lines that do select.
TEST_F(CliProcessTest, UnmatchedComponentLinesAreWarnedOf) {
    m_prefix.WriteFile("parts.txt", "IShpe\nInterface IShape\nClass IShape\n\nx\x01y\n");
    const ProcessResult r = Run({"/COMPONENTS:parts.txt", FixtureLibrary()});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.err, "Warning: line 1 of the Component file parts.txt selects no component - IShpe\n"
                     "Warning: line 3 of the Component file parts.txt selects no component - "
                     "Class IShape\n"
                     "Warning: line 5 of the Component file parts.txt selects no component - x?y\n");
    EXPECT_NE(test::ReadFile(InRoot("app_shapes.f90")).find("END MODULE"), std::string::npos);
}

// An imported library that is not found leaves the references to its types without their
// type, as before, and is named once on standard error with the references it affected.
TEST_F(CliProcessTest, MissingImportedLibraryIsWarnedOfOnce) {
    std::string library = test::ReadFile(FixtureLibrary("symtab_imports"));
    const std::size_t name = library.find("stdole2.tlb");
    ASSERT_NE(name, std::string::npos);
    library.replace(name, 11, "absent9.tlb"); // same length: the file stays well formed
    m_prefix.WriteFile("importer.tlb", library);
    const ProcessResult r = Run({"/TEST", "/KIND:COM", "importer.tlb"});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.err, "Warning: the type library absent9.tlb, imported by SymtabImports, was not "
                     "found; references to its types generated without their type: 3\n");
    const std::string text = test::ReadFile(InRoot("importer.f90"));
    EXPECT_NE(text.find("INTEGER(INT_PTR_KIND()) :: font\t! Void\r\n"), std::string::npos);
    EXPECT_NE(text.find("END MODULE"), std::string::npos);
}

// Line ends in a file name would end the comment that names it.
TEST_F(CliProcessTest, LineEndsInFileNamesBecomeBlanksInComments) {
    std::filesystem::copy_file(FixtureLibrary(), InRoot("new\nline\r.tlb"));
    const ProcessResult r = Run({"/TEST", "/MODULE:NL", "new\nline\r.tlb"});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    const std::string text = test::ReadFile(InRoot("new\nline\r.f90"));
    EXPECT_EQ(text.rfind("! new line .f90\r\n", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("\r\n! new line .tlb\r\n"), std::string::npos);
}

// File names are bytes: one that is not UTF-8 is opened as given, and the module goes beside
// it under the same bytes.
TEST_F(CliProcessTest, FileNamesThatAreNotUtf8AreOpenedAsGiven) {
    const test::ScopedEnv locale("LC_ALL", "C.UTF-8");
    std::filesystem::copy_file(FixtureLibrary(), InRoot("lat\xE9.tlb"));
    const ProcessResult r = Run({"/TEST", "/MODULE:LAT", "./lat\xE9.tlb"});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string text = test::ReadFile(InRoot("lat\xE9.f90"));
    EXPECT_EQ(text.rfind("! lat\xE9.f90\r\n", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("END MODULE"), std::string::npos);
}

// Without a Wine prefix, a failed lookup says that the prefix was not found.
TEST_F(CliProcessTest, LookupWithoutAPrefixSaysSo) {
    const std::string missing = InRoot("no-prefix");
    m_prefix.SetWinePrefix(missing);
    ProcessResult r = Run({"/PROGID", "No.Such"});
    EXPECT_EQ(r.status, kExitSource);
    EXPECT_EQ(r.err, "The specified PROGID is not registered - No.Such (the Wine prefix " +
                         missing + " was not found)\n");
    r = Run({"/CLSID", "{11111111-0000-0000-0000-0000000000FF}"});
    EXPECT_EQ(r.err, "The specified class is not correctly registered - "
                     "{11111111-0000-0000-0000-0000000000FF} (the Wine prefix " +
                         missing + " was not found)\n");
    // With .reg files, those were asked too.
    const std::string first = m_prefix.WriteFile("first.reg", "REGEDIT4\r\n");
    const std::string second = m_prefix.WriteFile("second.reg", "REGEDIT4\r\n");
    m_prefix.SetRegFiles(first + ":" + second);
    r = Run({"/PROGID", "No.Such"});
    EXPECT_EQ(r.err, "The specified PROGID is not registered - No.Such (not in the .reg files " +
                         first + ", " + second + ", and the Wine prefix " + missing +
                         " was not found)\n");
}

TEST_F(CliProcessTest, HelpThatCannotBeWrittenIsAFailure) {
    // The run itself succeeds here, so the status comes from the check in main for output that
    // could not be written.
    EXPECT_EQ(Run({"/?"}, TARVIK_EXECUTABLE, "/dev/full").status, kExitOutput);
    EXPECT_EQ(Run({"/WHAT"}, TARVIK_EXECUTABLE, "/dev/full").status, kExitOutput);
}

// A class exported from Windows as a .reg file, named in TARVIK_REGFILES, registered only
// as a local server; the file takes precedence over the prefix.
TEST_F(CliProcessTest, RegFilesNameClasses) {
    const std::string regFile = m_prefix.WriteFile(
        "exported.reg", "REGEDIT4\r\n\r\n"
                        "[HKEY_CLASSES_ROOT\\Exported.App\\CLSID]\r\n"
                        "@=\"{22222222-0000-0000-0000-000000000001}\"\r\n\r\n"
                        "[HKEY_CLASSES_ROOT\\CLSID\\{22222222-0000-0000-0000-000000000001}"
                        "\\LocalServer32]\r\n"
                        "@=\"\\\"C:\\\\srv\\\\app.exe\\\" /Automation\"\r\n\r\n"
                        "[HKEY_CLASSES_ROOT\\AppShapes.Shape\\CLSID]\r\n"
                        "@=\"{22222222-0000-0000-0000-000000000001}\"\r\n");
    m_prefix.SetRegFiles(regFile);
    ProcessResult r = Run({"/KIND:AUTO", "/PROGID", "Exported.App"});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_TRUE(std::filesystem::exists(InRoot("app.f90")));
    r = Run({"/PROGID", "/SOURCE:shape.f90", "AppShapes.Shape"});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_NE(test::ReadFile(InRoot("shape.f90")).find("! C:\\srv\\app.exe\r\n"),
              std::string::npos);
}

TEST_F(CliProcessTest, MissingHelpFile) {
    // The data directory set by the build is the last place FindHelpFile looks; a help file there
    // would be found from any copy of the program.
    if (std::filesystem::exists(TARVIK_INSTALL_DATADIR_FOR_TESTS "/TARV_HLP.TXT"))
        GTEST_SKIP() << "an installed help file would be found";
    // The copy stands alone in its bin folder, with neither a help file beside it nor a share
    // folder next to bin, so the first two candidates fail.
    const std::string copy = InRoot("bin/tarvik");
    std::filesystem::create_directories(InRoot("bin"));
    std::filesystem::copy_file(TARVIK_EXECUTABLE, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    const ProcessResult r = Run({"/?"}, copy);
    EXPECT_EQ(r.status, kExitHelpMissing);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "The Tarvik help file (TARV_HLP.TXT) could not be found\n");

    // Installed layout: bin/tarvik and share/tarvik/TARV_HLP.TXT.
    std::filesystem::create_directories(InRoot("share/tarvik"));
    // The same copy now succeeds through the second candidate, which goes from bin to its parent
    // and on to share/tarvik.
    std::filesystem::copy_file(TARVIK_SOURCE_DIR "/resources/TARV_HLP.TXT",
                               InRoot("share/tarvik/TARV_HLP.TXT"));
    EXPECT_EQ(Run({"/?"}, copy).status, kExitSuccess);
}

// Files and folders the user may not read say so, not "not found" or "not a type library".
// Run as nobody under root, which reads them all.
TEST_F(CliProcessTest, UnreadableForPermissionSaysSo) {
    RunUnprivileged();
    const std::string library = test::ReadFile(FixtureLibrary());
    std::filesystem::permissions(m_prefix.WriteFile("locked.tlb", library),
                                 std::filesystem::perms::none);
    m_prefix.WriteFile("closed/lib.tlb", library);
    std::filesystem::permissions(InRoot("closed"), std::filesystem::perms::owner_read);
    const NamedReason cases[] = {
        {"locked.tlb", "permission denied"},
        {"closed/lib.tlb", "permission denied: a folder on its path may not be searched"},
    };
    ExpectReasons(cases);
    std::filesystem::permissions(InRoot("closed"), std::filesystem::perms::owner_all);
}

// A resource number after a plain library is ignored, as the system's services do, with a
// warning.
TEST_F(CliProcessTest, ResourceNumberOfAPlainLibraryIsWarnedOf) {
    std::filesystem::copy_file(FixtureLibrary(), InRoot("plain.tlb"));
    const ProcessResult r = Run({"/TEST", "plain.tlb\\99"});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.err, "Warning: plain.tlb is a type library file, which has no resources; the "
                     "resource number 99 is ignored\n");
    EXPECT_NE(test::ReadFile(InRoot("plain.f90")).find("END MODULE"), std::string::npos);
    // The resource of a program file draws no warning.
    m_prefix.WriteFile("one.dll", test::PeImageText({test::ReadFile(FixtureLibrary())}));
    EXPECT_EQ(Run({"/TEST", "one.dll\\1"}).err, "");
}

// The output may not be a library the run imports (found beside the library), under its own
// name or through a link: nothing is written.
TEST_F(CliProcessTest, OutputThatIsAnImportedLibraryIsRefused) {
    for (const char* name : {"impa", "impb"})
        std::filesystem::copy_file(test::FixtureLibraryPath("imports", name),
                                   InRoot(std::string(name) + ".tlb"));
    std::filesystem::create_symlink("impb.tlb", InRoot("symbolic.f90"));
    std::filesystem::create_hard_link(InRoot("impb.tlb"), InRoot("hard.f90"));
    const std::string imported = test::ReadFile(InRoot("impb.tlb"));
    for (const char* output : {"impb.tlb", "symbolic.f90", "hard.f90"}) {
        SCOPED_TRACE(output);
        const ProcessResult r = Run({std::string("/SOURCE:") + output, "impa.tlb"});
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.err, std::string("The output file is also read by this run; choose another "
                                     "output file - ") +
                             output +
                             " (it is impb.tlb, a library that the type library imports)\n");
        EXPECT_EQ(test::ReadFile(InRoot("impb.tlb")), imported);
    }
    const ProcessResult r = Run({"/TEST", "impa.tlb"});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_NE(test::ReadFile(InRoot("impa.f90")).find(":: colour\t! ImpColour"), std::string::npos);
}

// An import that is there but is not a library is told as such, with the file found.
TEST_F(CliProcessTest, ImportThatIsNotALibraryIsNamed) {
    std::filesystem::copy_file(test::FixtureLibraryPath("imports", "impa"), InRoot("impa.tlb"));
    m_prefix.WriteFile("impb.tlb", "not a library\n");
    const ProcessResult r = Run({"/TEST", "impa.tlb"});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.err, "Warning: the type library impb.tlb, imported by ImpA, was found as impb.tlb, "
                     "which is not a type library; references to its types generated without their "
                     "type: 2\n");
}

// A component file beyond its bounds is refused with the bounds named; a line longer than a
// read is read in pieces, each a line, and the tail still selects (told with the line's
// number).
TEST_F(CliProcessTest, ComponentFileBoundsAreNamed) {
    std::string many;
    for (int i = 0; i <= 262144; ++i)
        many += "IShape\n";
    m_prefix.WriteFile("many.txt", many);
    ProcessResult r = Run({"/COMPONENTS:many.txt", FixtureLibrary()});
    EXPECT_EQ(r.status, kExitSource);
    EXPECT_EQ(r.err, "Error reading the Component file - many.txt (a component file may hold at "
                     "most 262144 lines of up to 1023 characters and 16 MiB)\n");

    const std::string head(1023, 'x');
    m_prefix.WriteFile("long.txt", "ICanvas\n" + head + "IShape\n");
    r = Run({"/TEST", "/COMPONENTS:long.txt", FixtureLibrary()});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.err, "Warning: line 2 of the Component file long.txt is longer than 1023 "
                     "characters with its line end; each 1023 characters of it are read as a line "
                     "of their own\n"
                     "Warning: line 2 of the Component file long.txt selects no component - " +
                         head + "\n");
    const std::string module = test::ReadFile(InRoot("app_shapes.f90"));
    EXPECT_NE(module.find("IShape_"), std::string::npos);
    EXPECT_NE(module.find("ICanvas_"), std::string::npos);

    // A last line of just a read's length, with no line end, is one piece.
    m_prefix.WriteFile("full.txt", "IShape\n" + head);
    r = Run({"/TEST", "/COMPONENTS:full.txt", FixtureLibrary()});
    EXPECT_EQ(r.err, "Warning: line 2 of the Component file full.txt selects no component - " +
                         head + "\n");
}

} // namespace

namespace {

// "-" as the output's value writes the module to standard output, named after the library as
// the default output file would be; no file is written.
TEST_F(CliProcessTest, DashWritesTheModuleToStandardOutput) {
    const std::string asFile = [&] {
        EXPECT_EQ(Run({"/TEST", "/KIND:AUTO", FixtureLibrary()}).status, kExitSuccess);
        const std::string text = test::ReadFile(InRoot("app_shapes.f90"));
        std::filesystem::remove(InRoot("app_shapes.f90"));
        return text;
    }();
    ASSERT_NE(asFile.find("MODULE app_shapes"), std::string::npos);
    for (const char* option : {"-o", "--output", "/SOURCE:-", "--output=-", "-o:-"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {"/TEST", "/KIND:AUTO", option};
        if (std::string_view(option) == "-o" || std::string_view(option) == "--output")
            args.push_back("-");
        args.push_back(FixtureLibrary());
        const ProcessResult r = Run(args);
        EXPECT_EQ(r.status, kExitSuccess);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, asFile);
        EXPECT_FALSE(std::filesystem::exists(InRoot("-")));
        EXPECT_FALSE(std::filesystem::exists(InRoot("app_shapes.f90")));
    }
    ProcessResult r = Run({"/TEST", "/MODULE:SHAPES", "-o", "-", FixtureLibrary()});
    EXPECT_NE(r.out.find("MODULE SHAPES"), std::string::npos);
    // The library's name must make a Fortran name, as the output file's must.
    std::filesystem::copy_file(FixtureLibrary(), InRoot("3d-shapes.tlb"));
    r = Run({"-o", "-", "3d-shapes.tlb"});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("3d-shapes is not a valid Fortran module name")) << r.err;
    // A standard output that cannot take the module is a failed write.
    r = Run({"-o", "-", FixtureLibrary()}, TARVIK_EXECUTABLE, "/dev/full");
    EXPECT_EQ(r.status, kExitOutput);
    EXPECT_EQ(r.err, "standard output could not be written completely: No space left on device\n");
}

// --list prints the components of the kind asked, one a line, and writes no module; the first
// two columns are the lines of a component file that selects them.
TEST_F(CliProcessTest, ListPrintsTheComponentsAndWritesNothing) {
    const std::string lib = FixtureLibrary();
    ProcessResult r = Run({"--list", lib});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Enum\tShapeKind\t{5C1E0000-7A11-4B00-9000-00000000A002}\t2\n"
                     "Interface\tICanvas\t{5C1E0000-7A11-4B00-9000-00000000A005}\t2\n"
                     "Interface\tIShape\t{5C1E0000-7A11-4B00-9000-00000000A004}\t3\n"
                     "CoClass\tCanvas\t{5C1E0000-7A11-4B00-9000-00000000A008}\t1\n"
                     "CoClass\tshape\t{5C1E0000-7A11-4B00-9000-00000000A007}\t2\n");
    EXPECT_FALSE(std::filesystem::exists(InRoot("app_shapes.f90")));

    // The dual IShape counts its own methods in the Automation kind too.
    r = Run({"/KIND:AUTO", "--list", lib});
    EXPECT_NE(r.out.find("Dispinterface\tIShape\t{5C1E0000-7A11-4B00-9000-00000000A004}\t3\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Dispinterface\tShapeEvents\t"), std::string::npos);
    r = Run({"/KIND:DLL", "--list", lib});
    EXPECT_NE(r.out.find("Module\tShapeMath\t{5C1E0000-7A11-4B00-9000-00000000A009}\t3\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Interface"), std::string::npos);

    // The listing's kind and name make a component file that selects each line's component
    // (classes are not chosen by the file: their GUIDs are always written).
    std::string parts;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end - at);
        const std::size_t name = line.find('\t') + 1;
        if (!line.starts_with("CoClass"))
            parts += line.substr(0, name - 1) + " " +
                     line.substr(name, line.find('\t', name) - name) + "\n";
        at = end + 1;
    }
    EXPECT_EQ(parts, "Enum ShapeKind\nModule ShapeMath\n");
    m_prefix.WriteFile("parts.txt", parts);
    r = Run({"/KIND:DLL", "/COMPONENTS:parts.txt", "--list", lib});
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Module\tShapeMath\t"), std::string::npos);
    // A component file narrows the listing as it narrows the module.
    m_prefix.WriteFile("one.txt", "Interface IShape\n");
    r = Run({"/COMPONENTS:one.txt", "--list", lib});
    EXPECT_NE(r.out.find("Interface\tIShape\t"), std::string::npos);
    EXPECT_EQ(r.out.find("ICanvas"), std::string::npos);

    // No module is written, so its name and its file are not looked at.
    std::filesystem::copy_file(lib, InRoot("3d-shapes.tlb"));
    EXPECT_EQ(Run({"--list", "3d-shapes.tlb"}).status, kExitSuccess);
    EXPECT_EQ(Run({"--list", "/SOURCE:3d-shapes.tlb", "3d-shapes.tlb"}).status, kExitSuccess);
    // What cannot be listed fails as a generation would.
    r = Run({"--list", "none.tlb"});
    EXPECT_EQ(r.status, kExitSource);
    EXPECT_EQ(r.out, "");
}

// In the standard dialect a member is named as in the whole library's module, whatever the
// component file selects: gen_names has a None in two enumerations.
TEST_F(CliProcessTest, SelectedComponentsKeepTheWholeLibrarysNames) {
    const std::string lib = FixtureLibrary("gen_names");
    m_prefix.WriteFile("one.txt", "Enum tagFillStyle\n");
    ASSERT_EQ(Run({"/FORTRAN:2003", "-o", "full.f90", lib}).status, kExitSuccess);
    ASSERT_EQ(Run({"/FORTRAN:2003", "/COMPONENTS:one.txt", "-o", "part.f90", lib}).status,
              kExitSuccess);
    const std::string line = "INTEGER(C_INT), PARAMETER :: tagFillStyle_None = 0";
    EXPECT_NE(test::ReadFile(InRoot("full.f90")).find(line), std::string::npos);
    const std::string part = test::ReadFile(InRoot("part.f90"));
    EXPECT_NE(part.find(line), std::string::npos) << part;
    EXPECT_EQ(part.find("tagBorderStyle"), std::string::npos) << part;
}

// -q hides warnings and notes, never an error; -v tells what was written.
TEST_F(CliProcessTest, QuietAndVerbose) {
    const std::string lib = FixtureLibrary();
    m_prefix.WriteFile("parts.txt", "IShpe\nInterface IShape\n");
    const std::string warning =
        "Warning: line 1 of the Component file parts.txt selects no component - IShpe\n";
    ProcessResult r = Run({"-q", "/COMPONENTS:parts.txt", lib});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Run({"-q", "/KIND:DLL", FixtureLibrary("reader_layouts")}).err, "");
    r = Run({"-q", "none.tlb"});
    EXPECT_EQ(r.status, kExitSource);
    EXPECT_EQ(r.err, "none.tlb cannot be opened, or is not a Type Library (not found)\n");
    r = Run({"-q", "/FOO", "x.tlb"});
    EXPECT_EQ(r.err, "Invalid command line option specified - FOO" + std::string(kHint));

    r = Run({"-v", "/KIND:AUTO", lib});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Written: app_shapes.f90, module app_shapes, procedures: 4, warnings: 0\n");
    r = Run({"-v", "/COMPONENTS:parts.txt", "/MODULE:SHAPES", "-o", "sub.f90", lib});
    EXPECT_EQ(r.err, warning + "Written: sub.f90, module SHAPES, procedures: 3, warnings: 1\n");
    r = Run({"-v", "-o", "-", lib});
    EXPECT_NE(r.out.find("END MODULE"), std::string::npos);
    EXPECT_EQ(r.err, "Written: standard output, module app_shapes, procedures: 5, warnings: 0\n");
    // The last of the two holds.
    EXPECT_EQ(Run({"-v", "-q", "/COMPONENTS:parts.txt", lib}).err, "");
    // Nothing is told of a module that was not written.
    r = Run({"-v", "/SOURCE:/dev/full", lib});
    EXPECT_EQ(r.err, "/dev/full could not be written completely: No space left on device\n");
}

// A run that finds nothing of the kind asked says so; the module still says what it says.
TEST_F(CliProcessTest, NothingOfTheKindAskedIsNoted) {
    const std::string lib = FixtureLibrary("reader_layouts");
    ProcessResult r = Run({"/TEST", "/KIND:DLL", "-o", "layouts.f90", lib});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.err, "Note: no DLL routines (/KIND:DLL) were found in " + lib +
                         "; the module declares no procedures\n");
    EXPECT_NE(test::ReadFile(InRoot("layouts.f90"))
                  .find("! No interfaces of the type requested were found\r\n"),
              std::string::npos);
    // A component file that selects no interface: none is found among those it selects.
    m_prefix.WriteFile("enum.txt", "Enum ShapeKind\n");
    r = Run({"/TEST", "/COMPONENTS:enum.txt", FixtureLibrary()});
    EXPECT_EQ(r.err, "Note: no COM interfaces (/KIND:COM) were found in " + FixtureLibrary() +
                         "; the module declares no procedures\n");
    EXPECT_EQ(Run({"/TEST", "/KIND:DLL", FixtureLibrary()}).err, "");
}

// An input that is not a type library but the way to one says what to do.
TEST_F(CliProcessTest, InputsThatLeadToALibrarySayWhatToDo) {
    m_prefix.WriteFile("shapes.idl", "[uuid(5C1E0000-7A11-4B00-9000-0000000000F1)]\n"
                                     "library Shapes { importlib(\"stdole2.tlb\"); };\n");
    ProcessResult r = Run({"shapes.idl"});
    EXPECT_EQ(r.status, kExitSource);
    EXPECT_EQ(r.err, "shapes.idl cannot be opened, or is not a Type Library (an IDL source file: "
                     "compile it into a type library first, as in widl -t -o shapes.tlb "
                     "shapes.idl)\n");
    EXPECT_EQ(Run({"none.IDL"}).err,
              "none.IDL cannot be opened, or is not a Type Library (not found)\n");

    // A Windows path is found through the Wine prefix; without one, that is why it is not.
    const std::string missing = InRoot("no-prefix");
    m_prefix.SetWinePrefix(missing);
    r = Run({"C:\\srv\\shapes.tlb"});
    EXPECT_EQ(r.status, kExitSource);
    EXPECT_EQ(r.err, "C:\\srv\\shapes.tlb cannot be opened, or is not a Type Library (the Wine "
                     "prefix " +
                         missing + " was not found)\n");
    // A Linux path does not need it.
    EXPECT_EQ(Run({"/TEST", FixtureLibrary()}).status, kExitSuccess);
}

// SOURCE_DATE_EPOCH gives the date line, in UTC, as build tools expect; /TEST keeps its own.
TEST_F(CliProcessTest, SourceDateEpochSetsTheDateLine) {
    const auto dateLine = [](const std::string& module) {
        const std::string prefix = "! Generated by the Fortran Tarvik on ";
        const std::size_t at = module.find(prefix);
        return at == std::string::npos ? std::string() : module.substr(at + prefix.size(), 8);
    };
    // One second before 2000 in UTC, already 2000 east of it.
    const test::ScopedEnv zone("TZ", "JST-9");
    {
        const test::ScopedEnv epoch("SOURCE_DATE_EPOCH", "946684799");
        ProcessResult r = Run({"-o", "-", FixtureLibrary()});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dateLine(r.out), "12/31/99");
        EXPECT_EQ(dateLine(Run({"/TEST", "-o", "-", FixtureLibrary()}).out), "xx/xx/xx");
    }
    for (const char* invalid : {"soon", "-1", "1.5", "32503680000", "99999999999999999999"}) {
        SCOPED_TRACE(invalid);
        const test::ScopedEnv epoch("SOURCE_DATE_EPOCH", invalid);
        const ProcessResult r = Run({"-o", "-", FixtureLibrary()});
        EXPECT_EQ(r.status, kExitSuccess);
        EXPECT_EQ(r.err, "Warning: SOURCE_DATE_EPOCH is not a number of seconds since 1970 - \"" +
                             std::string(invalid) + "\"; the date line has today's date\n");
        EXPECT_EQ(dateLine(r.out).size(), 8u);
        EXPECT_NE(dateLine(r.out), "12/31/99");
        // /TEST does not look at it.
        EXPECT_EQ(Run({"/TEST", "-o", "-", FixtureLibrary()}).err, "");
    }
    const test::ScopedEnv empty("SOURCE_DATE_EPOCH", "");
    EXPECT_EQ(Run({"-o", "-", FixtureLibrary()}).err, "");
}

} // namespace

namespace {

std::string FirstLine(const std::string& path) {
    const std::string text = test::ReadFile(path);
    return text.substr(0, text.find('\n'));
}

// The message of a module name that Fortran refuses sends the user to a topic of the guide
// that ships with the program: the topic and the guide have the titles it names.
TEST(GuideTest, TheModuleNameMessageNamesATopicThatShips) {
    const std::string message = LoadStringResource(IDS_INVALID_MODULE_NAME);
    EXPECT_NE(message.find("the Names topic in the Programmer's Guide"), std::string::npos);
    EXPECT_EQ(FirstLine(TARVIK_SOURCE_DIR "/docs/README.md"), "# Tarvik Programmer's Guide");
    EXPECT_EQ(FirstLine(TARVIK_SOURCE_DIR "/docs/names.md"), "# Names");
    EXPECT_NE(test::ReadFile(TARVIK_SOURCE_DIR "/docs/README.md").find("| [Names](names.md) |"),
              std::string::npos);
}

} // namespace
