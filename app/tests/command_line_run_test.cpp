// The command-line run over a registry written by the tests: files, class identifiers and
// ProgIDs resolved to type libraries, the output name, the component file, and Generate.
#include "app/tests/app_test_support.h"
#include "testing/files.h"

#include "resources/string_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

using namespace tarvik;

using app_test::CClassPrefix;
using app_test::CRecordingInterface;
using app_test::FixtureLibrary;
using app_test::Parse;

namespace {

// Values copied out of the application object, which is destroyed when Run returns, so a test can
// still compare them afterwards. The insert stays empty when the run reports no error.
struct RunOutcome {
    std::uint32_t error = 0; // 0: none
    std::string insert;
    std::string outputPath;
    std::string fileName;             // TVFILNAME
    std::set<std::string> components; // names in the component catalogue
    std::size_t coclasses = 0;
};

// The prefix, the recording interface and the three dictionary strings belong to one test, because
// gtest builds a new fixture for each. Several Run calls inside one test share them, so the
// strings describe the latest run only.
class CommandLineRunTest : public ::testing::Test {
protected:
    // Parses the arguments, runs them against a new application object and copies out what the
    // tests compare. The arguments are raw pointers, so the strings behind them must live until
    // Run returns; a temporary such as FixtureLibrary().c_str() written inside the call lasts that
    // long.
    RunOutcome Run(std::vector<const char*> args) {
        CTarvikCommandLineInfo info = Parse(std::move(args));
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // cannot be used in a function that returns RunOutcome. After a parse error the run
        // therefore goes on and the test is marked failed.
        EXPECT_FALSE(info.m_errorFlag) << info.CommandLineErrorText();
        CTarvikApp app(m_ui);
        // The dictionary is set up before RunCommandLine, and the lookups below read what both
        // steps left in it.
        app.InitDictionary();
        RunOutcome outcome;
        info.RunCommandLine(app, outcome.outputPath);
        // The flag that reported parse errors above also reports errors of the run, so it has to
        // be read again here.
        if (info.m_errorFlag) {
            outcome.error = info.m_messageId;
            outcome.insert = info.m_messageInsert;
        }
        // An absent key and an empty value both become "" here.
        outcome.fileName = app.Lookup(kFilName).value_or("");
        // Names go into a set, so the comparison ignores catalogue order, and two entries with the
        // same name would count once.
        for (const auto& [key, entry] : app.m_components)
            outcome.components.insert(ToAnsi(entry->m_name.Get()));
        for (const auto& entry : app.m_coclasses) {
            (void)entry;
            ++outcome.coclasses;
        }
        m_encapType = app.Lookup(kEncapType).value_or("");
        m_genProcs = app.Lookup(kGenProcs).value_or("");
        // Unlike the lookups above, this one keeps a missing key apart from an empty value: a run
        // without /MODULE is expected to give "", which means the key is present but empty.
        m_module = app.Lookup(kModName).value_or("<absent>");
        return outcome;
    }

    std::string Shapes() const { return m_prefix.DriveC() + "/srv/shapes.tlb"; }

    CClassPrefix m_prefix;
    CRecordingInterface m_ui;
    // Filled by Run from the dictionary, since RunOutcome does not carry them; read them before
    // the next Run overwrites them.
    std::string m_encapType, m_genProcs, m_module;
};

// The same library is run with three kinds, and the kind decides which components enter the
// catalogue: the dispatch interfaces for AUTO, the module for DLL, the plain interfaces for COM.
// ShapeKind appears in all three sets.
TEST_F(CommandLineRunTest, FileSetsDictionaryAndCatalogues) {
    const std::string lib = FixtureLibrary();
    RunOutcome r = Run({"/KIND:AUTO", "/MODULE:SHAPES", lib.c_str()});
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(m_encapType, "TLBDISP");
    EXPECT_EQ(m_module, "SHAPES");
    EXPECT_EQ(m_genProcs, "TRUE");
    EXPECT_EQ(r.fileName, lib);
    // The name is the library's base name with its extension replaced and its directory dropped:
    // app_shapes.tlb gives app_shapes.f90.
    EXPECT_EQ(r.outputPath, "app_shapes.f90");
    EXPECT_EQ(r.components, (std::set<std::string>{"IShape", "ShapeEvents", "ShapeKind"}));
    EXPECT_EQ(r.coclasses, 2u);

    r = Run({"/KIND:DLL", lib.c_str()});
    EXPECT_EQ(m_encapType, "TLBDLL");
    EXPECT_EQ(m_module, "");
    EXPECT_EQ(r.components, (std::set<std::string>{"ShapeMath", "ShapeKind"}));

    // Version and locale matter only for registered classes.
    r = Run({"/VERSION:9.9", "/LCID:7", lib.c_str()});
    EXPECT_EQ(r.error, 0u);
    // No /KIND was given, so this also fixes COM as the default.
    EXPECT_EQ(m_encapType, "TLBCOM");
    EXPECT_EQ(r.components, (std::set<std::string>{"IShape", "ICanvas", "ShapeKind"}));
}

TEST_F(CommandLineRunTest, OutputNames) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows paths of the test's Wine prefix; Windows reads its own drives";
#endif
    EXPECT_EQ(Run({"C:\\srv\\shapes.tlb"}).outputPath, "shapes.f90");
    // The path is stored as typed, upper case included, rather than as the file found on disk.
    EXPECT_EQ(Run({"C:\\SRV\\Shapes.TLB"}).fileName, "C:\\SRV\\Shapes.TLB");
    EXPECT_EQ(Run({"/SOURCE:out\\x.f90", "C:\\srv\\shapes.tlb"}).outputPath, "out\\x.f90");
    // A resource number names a resource of the file; the output is named after the file.
    const RunOutcome resource = Run({"C:\\srv\\x.dll\\2"});
    // For C:\srv\x.dll\2 the trailing number is split off first, so the base name is x and not 2.
    // The next check only rules out one error and does not claim that resource 2 loads.
    EXPECT_EQ(resource.outputPath, "x.f90");
    EXPECT_NE(resource.error, IDS_FILE_NOT_TYPELIB);
    EXPECT_EQ(Run({"C:\\srv\\x.dll\\0"}).error, IDS_FILE_NOT_TYPELIB);
}

// Without /MODULE the module name comes from a file name, and "3d-shapes" is refused as a Fortran
// name: it starts with a digit and holds a hyphen. Either /MODULE or a /SOURCE name that is itself
// valid gets round this. An explicit /MODULE is checked by the same rule, and the insert is the
// refused name.
TEST_F(CommandLineRunTest, ModuleNamesFortranRefuses) {
    const std::string lib = m_prefix.DriveC() + "/srv/3d-shapes.tlb";
    // copy_file without options throws if the target already exists, so this copy may be made only
    // once per prefix.
    std::filesystem::copy_file(FixtureLibrary(), lib);
    RunOutcome r = Run({lib.c_str()});
    EXPECT_EQ(r.error, IDS_INVALID_MODULE_NAME);
    EXPECT_EQ(r.insert, "3d-shapes");
    EXPECT_EQ(Run({"/MODULE:SHAPES_3D", lib.c_str()}).error, 0u);
    EXPECT_EQ(Run({"/SOURCE:shapes3d.f90", lib.c_str()}).error, 0u);
    r = Run({"/MODULE:A-B", FixtureLibrary().c_str()});
    EXPECT_EQ(r.error, IDS_INVALID_MODULE_NAME);
    EXPECT_EQ(r.insert, "A-B");
}

// Two failures stay distinct: a path that names no file, and a file that exists but is not a type
// library. In the first case the output name has still been worked out, as none.f90, although the
// run fails.
TEST_F(CommandLineRunTest, MissingAndUnreadableFiles) {
    RunOutcome r = Run({"/VERSION:9.9", "/LCID:7", "C:\\srv\\none.tlb"});
    EXPECT_EQ(r.error, IDS_FILE_NOT_TYPELIB);
    EXPECT_EQ(r.insert, "C:\\srv\\none.tlb");
    EXPECT_EQ(r.outputPath, "none.f90");

    const std::string notALibrary = m_prefix.WriteFile("plain.txt", "not a type library");
    r = Run({notALibrary.c_str()});
    EXPECT_EQ(r.error, IDS_TYPELIB_CANNOT_OPEN);
    EXPECT_EQ(r.insert, notALibrary);
}

// One command line and its expected result. The pointers are stored, not copied, and gtest reads
// them when the tests run, so they must point to strings with static lifetime such as literals.
struct ClassCase {
    std::vector<const char*> args;
    std::uint32_t error;
    const char* insert;   // the typed name or the path, when error is set
    const char* fileName; // TVFILNAME below drive_c ("" when not set)
};

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ClassCase. It makes a case show up as its arguments instead of a dump of its bytes.
void PrintTo(const ClassCase& c, std::ostream* os) {
    for (const char* arg : c.args)
        *os << arg << ' ';
}

// Adds GetParam to the fixture, so that TEST_P bodies can use both the case and Run.
class ClassRunTest : public CommandLineRunTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ClassRunTest, ResolvesTheClass) {
#ifdef _WIN32
    GTEST_SKIP() << "classes registered in the test's Wine prefix files; Windows reads its own registry";
#endif
    const ClassCase& c = GetParam();
    const RunOutcome r = Run(c.args);
    EXPECT_EQ(r.error, c.error) << r.insert;
    if (c.error) {
        EXPECT_EQ(r.insert, c.insert);
    }
    // An empty name means the file is not checked, which is how the error cases are written.
    if (*c.fileName) {
        // Two spellings are accepted. For "srv/shapes.tlb" they are drive_c followed by
        // /srv/shapes.tlb, and C:\srv\shapes.tlb, built from substr(0, 3) = "srv" and substr(4) =
        // "shapes.tlb". The fixed offsets require a three-letter directory directly below the
        // drive; a new case elsewhere needs other code here.
        const std::string file = c.fileName;
        // Registered libraries come resolved; server values as registered.
        EXPECT_TRUE(r.fileName == m_prefix.DriveC() + "/" + file ||
                    r.fileName == "C:\\" + file.substr(0, 3) + "\\" + file.substr(4))
            << r.fileName;
        EXPECT_FALSE(r.components.empty());
    }
}

// Used both as the argument and as the expected insert, because the error text repeats the name as
// typed.
constexpr const char* kShape = "{5C1E0000-7A11-4B00-9000-00000000A007}";

// The class is found with no version, or with 2.5 and locale 0, while version 1.0 or locale 0x407
// is reported as not registered. Letter case does not matter in identifiers or ProgIDs. The insert
// is normally the typed name; the class ending in 6 is the exception, since its server path was
// found but names no file, so the path is reported. Malformed identifiers, unknown classes and
// unknown ProgIDs have separate errors.
INSTANTIATE_TEST_SUITE_P(
    Registry, ClassRunTest,
    ::testing::Values(
        ClassCase{{"/CLSID", kShape}, 0, "", "srv/shapes.tlb"},
        ClassCase{{"/CLSID", "{5c1e0000-7a11-4b00-9000-00000000a007}"}, 0, "", "srv/shapes.tlb"},
        ClassCase{{"/CLSID", "/VERSION:2.5", "/LCID:0", kShape}, 0, "", "srv/shapes.tlb"},
        ClassCase{{"/CLSID", "/VERSION:1.0", kShape}, IDS_TYPELIB_NOT_REGISTERED, kShape, ""},
        ClassCase{{"/CLSID", "/LCID:0x407", kShape}, IDS_TYPELIB_NOT_REGISTERED, kShape, ""},
        ClassCase{{"/CLSID", "{11111111-0000-0000-0000-000000000001}"}, 0, "", "srv/x.dll"},
        ClassCase{{"/CLSID", "{11111111-0000-0000-0000-000000000002}"}, 0, "", "srv/x.dll"},
        ClassCase{{"/CLSID", "{11111111-0000-0000-0000-000000000003}"}, 0, "", "srv/app.exe"},
        ClassCase{{"/CLSID", "{11111111-0000-0000-0000-000000000004}"}, 0, "", "srv/app.exe"},
        ClassCase{{"/CLSID", "{11111111-0000-0000-0000-000000000008}"}, 0, "", "srv/app.exe"},
        ClassCase{{"/CLSID", "{11111111-0000-0000-0000-000000000005}"},
                  IDS_TYPELIB_NOT_REGISTERED,
                  "{11111111-0000-0000-0000-000000000005}",
                  ""},
        ClassCase{{"/CLSID", "{11111111-0000-0000-0000-000000000006}"},
                  IDS_FILE_NOT_TYPELIB,
                  "C:\\srv\\missing.dll",
                  ""},
        ClassCase{{"/CLSID", "{11111111-0000-0000-0000-000000000007}"},
                  IDS_TYPELIB_NOT_REGISTERED,
                  "{11111111-0000-0000-0000-000000000007}",
                  ""},
        ClassCase{{"/CLSID", "{11111111-0000-0000-0000-0000000000FF}"},
                  IDS_CLASS_NOT_REGISTERED,
                  "{11111111-0000-0000-0000-0000000000FF}",
                  ""},
        ClassCase{{"/CLSID", "not-a-clsid"}, IDS_INVALID_CLSID, "not-a-clsid", ""},
        ClassCase{{"/PROGID", "AppShapes.Shape"}, 0, "", "srv/shapes.tlb"},
        ClassCase{{"/PROGID", "appshapes.shape"}, 0, "", "srv/shapes.tlb"},
        ClassCase{{"/PROGID", "/VERSION:3", "AppShapes.Shape"},
                  IDS_TYPELIB_NOT_REGISTERED,
                  "AppShapes.Shape",
                  ""},
        ClassCase{{"/PROGID", "No.Such"}, IDS_PROGID_NOT_REGISTERED, "No.Such", ""}));

// The output is named after the library or server file that the class leads to, not after the
// ProgID or identifier: app.exe gives app.f90.
TEST_F(CommandLineRunTest, ClassOutputNameFollowsTheResolvedFile) {
#ifdef _WIN32
    GTEST_SKIP() << "classes registered in the test's Wine prefix files; Windows reads its own registry";
#endif
    EXPECT_EQ(Run({"/PROGID", "AppShapes.Shape"}).outputPath, "shapes.f90");
    EXPECT_EQ(Run({"/CLSID", "{11111111-0000-0000-0000-000000000004}"}).outputPath, "app.f90");
    // An unregistered ProgID stops before the output path is known.
    EXPECT_EQ(Run({"/PROGID", "No.Such"}).outputPath, "");
}

class ComponentFileRunTest : public CommandLineRunTest {
protected:
    // Writes the list to the same file name on each call, then runs with it. The strings are named
    // locals so that the pointers given to Run stay valid.
    RunOutcome RunWithFile(const std::string& content, const char* kind = "/KIND:COM") {
        const std::string file = m_prefix.WriteFile("components.txt", content);
        const std::string option = "/COMPONENTS:" + file;
        const std::string lib = FixtureLibrary();
        return Run({kind, option.c_str(), lib.c_str()});
    }
};

// A line is a name, optionally preceded by a kind word; both ignore case, and extra spaces between
// them are allowed. A kind word must match the component, so "Dispinterface IShape" drops IShape
// in a COM run, while a bare name fits any kind. Names that match nothing are no error, CRLF
// endings are accepted, and a last line without a newline counts. An empty list keeps nothing,
// rather than everything.
TEST_F(ComponentFileRunTest, KeepsOnlyListedComponents) {
    const struct {
        const char* content;
        std::set<std::string> kept;
    } cases[] = {
        {"interface   ICanvas\n", {"ICanvas"}},
        {"ishape", {"IShape"}},
        {"Dispinterface IShape\nEnum ShapeKind", {"ShapeKind"}},
        {"Class ICanvas\n\n   \n", {}},
        {"", {}},
        {"ICanvas\r\nIShape\r\nShapeKind\r\nNoSuchThing\r\n", {"ICanvas", "IShape", "ShapeKind"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const RunOutcome r = RunWithFile(c.content);
        EXPECT_EQ(r.error, 0u);
        EXPECT_EQ(r.components, c.kept);
        EXPECT_EQ(r.coclasses, 2u); // never filtered
    }
    EXPECT_EQ(RunWithFile("Module ShapeMath", "/KIND:DLL").components,
              (std::set<std::string>{"ShapeMath"}));
}

TEST_F(ComponentFileRunTest, UnreadableFileIsAnError) {
#ifdef _WIN32
    GTEST_SKIP() << "no POSIX file permissions to take away";
#endif
    const std::string lib = FixtureLibrary();
    const std::string missing = m_prefix.Root() + "/none.txt";
    const std::string option = "/COMPONENTS:" + missing;
    RunOutcome r = Run({option.c_str(), lib.c_str()});
    EXPECT_EQ(r.error, IDS_COMPONENT_FILE_CANT_OPEN);
    EXPECT_EQ(r.insert, missing);

    // On POSIX systems a directory can be opened for reading but the read itself fails, which
    // reaches the read error instead of the open error above.
    const std::string directory = "/COMPONENTS:" + m_prefix.Root();
    r = Run({directory.c_str(), lib.c_str()});
    EXPECT_EQ(r.error, IDS_COMPONENT_FILE_READ_ERROR);
    EXPECT_EQ(r.insert, m_prefix.Root());

    // An endless file is refused, not read into memory.
    r = Run({"/COMPONENTS:/dev/zero", lib.c_str()});
    EXPECT_EQ(r.error, IDS_COMPONENT_FILE_READ_ERROR);
}

class GenerateTest : public CommandLineRunTest {
protected:
    // Generates from the fixture library with the dictionary set up as a command-line run
    // would, then with the changes made by adjust.
    std::string Generate(const std::string& output, int testFlag,
                         void (*adjust)(CTarvikApp&) = nullptr, const char* kind = "/KIND:COM") {
        CTarvikApp app(m_ui);
        app.InitDictionary();
        CTarvikCommandLineInfo info = Parse({kind, FixtureLibrary().c_str()});
        std::string ignored;
        info.RunCommandLine(app, ignored);
        EXPECT_FALSE(info.m_errorFlag);
        // Runs after the command line, so its changes override what the run stored. It is a plain
        // function pointer, so only lambdas without captures can be passed.
        if (adjust)
            adjust(app);
        app.Generate(output, testFlag);
        // Saved here because the application object is gone once this function returns.
        m_exitCode = app.ExitCode();
        return test::ReadFile(output);
    }

    int m_exitCode = -1;
};

// With the test flag 1 the header holds xx/xx/xx and the bare library name, which keeps the text
// the same on any day and in any directory; with 0 it holds the full path and no placeholder. The
// module name follows the output file unless the dictionary sets one, and setting it leaves the
// file name in the header alone.
TEST_F(GenerateTest, ModuleNameAndHeader) {
    const std::string out = m_prefix.Root() + "/mylib.f90";
    std::string text = Generate(out, 1);
    EXPECT_EQ(m_exitCode, kExitSuccess);
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_NE(text.find("mylib.f90"), std::string::npos);
    EXPECT_NE(text.find("xx/xx/xx"), std::string::npos);
    EXPECT_NE(text.find("MODULE mylib"), std::string::npos);
    EXPECT_NE(text.find("! This module contains the COM interfaces of the objects defined in "
                        "\r\n! app_shapes.tlb\r\n"),
              std::string::npos);

    text = Generate(out, 0, [](CTarvikApp& app) { app.SetAt(kModName, "XY"); });
    EXPECT_NE(text.find("MODULE XY"), std::string::npos);
    EXPECT_NE(text.find("mylib.f90"), std::string::npos);
    EXPECT_NE(text.find("\r\n! " + FixtureLibrary() + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find("xx/xx/xx"), std::string::npos);
}

TEST_F(GenerateTest, DllKindsShareTheHeader) {
    const std::string out = m_prefix.Root() + "/dll.f90";
    // "SOMETHING" is not a known kind, yet it gets the DLL header as well, so an unknown value
    // does not stop generation.
    for (const char* kind : {"TLBDLL", "DLL", "SOMETHING"}) {
        SCOPED_TRACE(kind);
        // Static, because the lambda below must not capture and can name only variables with
        // static storage. It is assigned again for each kind.
        static std::string current;
        current = kind;
        const std::string text =
            Generate(out, 1, [](CTarvikApp& app) { app.SetAt(kEncapType, current); });
        EXPECT_NE(text.find("! This module contains the APIs of the DLL defined in \r\n! "
                            "app_shapes.tlb\r\n"),
                  std::string::npos);
    }
}

// Only the presence of TVGENPROCS counts: a C-string DLL routine gets its converting
// wrapper after CONTAINS only when the key is there, whatever its value.
TEST_F(GenerateTest, ProceduresFollowThePresenceOfTheKey) {
    const std::string out = m_prefix.Root() + "/procs.f90";
    std::string text = Generate(
        out, 1, [](CTarvikApp& app) { app.RemoveKey(kGenProcs); }, "/KIND:DLL");
    // Shows that the routine itself was written, so the missing CONTAINS below cannot come from
    // empty output.
    EXPECT_NE(text.find("NameLength"), std::string::npos);
    EXPECT_EQ(text.find("CONTAINS"), std::string::npos);
    text = Generate(
        out, 1, [](CTarvikApp& app) { app.SetAt(kGenProcs, "no"); }, "/KIND:DLL");
    EXPECT_NE(text.find("CONTAINS"), std::string::npos);
}

// Three ways to stop before the output is created: no library chosen, no application name for an
// application object, and a library that fails to load. The cases share one path, so a file left
// by an earlier case would make a later check fail.
TEST_F(GenerateTest, MissingChoicesAndFailedLoadsWriteNothing) {
    const std::string out = m_prefix.Root() + "/never.f90";
    Generate(out, 1, [](CTarvikApp& app) { app.SetAt(kFilName, app.NotSpecifiedMarker()); });
    EXPECT_EQ(m_exitCode, kExitSource);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0], LoadStringResource(IDS_NO_TYPEINFO_FILE));
    EXPECT_FALSE(std::filesystem::exists(out));

    // The interface gathers messages over the whole test, so it is emptied before each case to
    // keep the count at one.
    m_ui.messages.clear();
    Generate(out, 1, [](CTarvikApp& app) { app.SetAt(kEncapType, kEncapAppObj); });
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0], LoadStringResource(IDS_NO_APPLICATION_NAME));
    EXPECT_FALSE(std::filesystem::exists(out));

    m_ui.messages.clear();
    Generate(out, 1, [](CTarvikApp& app) { app.SetAt(kFilName, "/no/such/lib.tlb"); });
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0], "/no/such/lib.tlb cannot be opened, or is not a Type Library (not found)");
    EXPECT_EQ(m_exitCode, kExitSource);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(GenerateTest, AutomationObjectMessages) {
#ifdef _WIN32
    GTEST_SKIP() << "classes registered in the test's Wine prefix files; Windows reads its own registry";
#endif
    const std::string out = m_prefix.Root() + "/obj.f90";
    Generate(out, 1, [](CTarvikApp& app) {
        app.SetAt(kEncapType, kEncapAppObj);
        app.SetAt(kAppName, "No");
        app.SetAt(kObjName, "Such");
    });
    ASSERT_EQ(m_ui.messages.size(), 1u);
    // The name is joined as application, object and version with dots between, so an empty version
    // leaves the last dot: "No", "Such" and "" give "No.Such.".
    EXPECT_EQ(m_ui.messages[0], "No.Such.: Name not registered as an OLE object");
    EXPECT_EQ(m_exitCode, kExitSource);

    // Registered, but its server file does not exist.
    m_ui.messages.clear();
    Generate(out, 1, [](CTarvikApp& app) {
        app.SetAt(kEncapType, kEncapAppObj);
        app.SetAt(kAppName, "AppShapes");
        app.SetAt(kObjName, "Shape");
        app.SetAt(kObjVersion, "");
    });
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0],
              "AppShapes.Shape.: " + LoadStringResource(IDS_CANNOT_CREATE_OBJECT));
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Output failures have their own exit code, apart from the one for an unusable source. The first
// case fails on opening, the second only on writing.
TEST_F(GenerateTest, OutputFailures) {
    Generate(m_prefix.Root() + "/no/such/dir/x.f90", 1);
    EXPECT_EQ(m_exitCode, kExitOutput);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0], m_prefix.Root() + "/no/such/dir/x.f90 can't be opened: No such file or directory");

    m_ui.messages.clear();
    // Repeats the helper's steps by hand because the helper reads the output back, and on Linux
    // reading /dev/full yields zero bytes without end.
    CTarvikApp app(m_ui);
    app.InitDictionary();
    CTarvikCommandLineInfo info = Parse({FixtureLibrary().c_str()});
    std::string ignored;
    info.RunCommandLine(app, ignored);
    // This device opens normally and refuses writes with "no space left". Buffered output may meet
    // that error only when it is flushed, so a check made just after opening would miss it.
    app.Generate("/dev/full", 1);
    EXPECT_EQ(app.ExitCode(), kExitOutput);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0],
              "/dev/full could not be written completely: No space left on device");
}

} // namespace
