// Parsing of the command line, the error texts it shows, the component file lines and the
// module-name check.
#include "app/command_line_info.h"
#include "app/tarvik_app.h"
#include "app/text_util.h"
#include "resources/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using namespace tarvik;

namespace {

#ifdef _WIN32
// Expected texts are built by joining this line to a message, so it must match the program's hint
// exactly. It has no newline at either end; the tests add the one before it. Both the spelling of
// the command and the help option shown differ by platform.
const std::string kHintLine = "Type TARVIK /? to display the command-line options";
#else
const std::string kHintLine = "Type tarvik --help to display the command-line options";
#endif

// Builds the argument array the way main receives it, with the program name first, so the count
// passed on includes that name. The vector is taken by value, so the insertion leaves the caller's
// table row unchanged. No null pointer is added after the last argument; the count alone marks the
// end.
CTarvikCommandLineInfo Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tarvik");
    CTarvikCommandLineInfo info;
    info.ParseCommandLine(static_cast<int>(args.size()), args.data());
    return info;
}

// One command line with the message id and insert text it must leave behind. An accepted line has
// error 0 and an empty insert; many errors carry no insert either, so an empty insert alone does
// not mean success.
struct ParseCase {
    std::vector<const char*> args;
    std::uint32_t error; // 0: none
    std::string insert;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ParseCase. Without it a failing case would be shown as raw bytes instead of its arguments.
void PrintTo(const ParseCase& c, std::ostream* os) {
    for (const char* arg : c.args)
        *os << arg << ' ';
}

// Both instantiations below run the same test body, so a new command line needs only another row.
class ParseErrorTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseErrorTest, RecordsTheFirstError) {
    const ParseCase& c = GetParam();
    const CTarvikCommandLineInfo info = Parse(c.args);
    // Only whether the flag is set matters here, so both sides become bool before they are
    // compared. The exact id is checked on the next line.
    EXPECT_EQ(info.m_errorFlag != 0, c.error != 0);
    EXPECT_EQ(info.m_messageId, c.error);
    EXPECT_EQ(info.m_messageInsert, c.insert);
}

// The rows fix several fine distinctions. In "/MODULE=A:B" the colon separates before the equals
// sign does, so the unknown name is "MODULE=A". "/MODULE:" gives an empty value and passes, while
// "/MODULE" gives none and fails. "/PROGID=" fails although nothing follows the separator.
// "/x.tlb" and "/home/me/x.tlb" are read as the typeinfo-name, but "/X" as an unknown option. An
// unknown option is reported whether it stands before or after "/?".
INSTANTIATE_TEST_SUITE_P(
    Grammar, ParseErrorTest,
    ::testing::Values(ParseCase{{"-module:MYMOD", "/kind=auto", "lib.tlb"}, 0, ""},
                      ParseCase{{"/MODULE=A:B", "x.tlb"}, IDS_INVALID_OPTION, "MODULE=A"},
                      ParseCase{{"/MODULE:", "x.tlb"}, 0, ""},
                      ParseCase{{"/MODULE", "x.tlb"}, IDS_MODULE_NEEDS_VALUE, ""},
                      ParseCase{{"/SOURCE", "x.tlb"}, IDS_SOURCE_NEEDS_VALUE, ""},
                      ParseCase{{"/COMPONENTS", "x.tlb"}, IDS_COMPONENTS_NEEDS_VALUE, ""},
                      ParseCase{{"/CLSID:x", "x.tlb"}, IDS_CLSID_TAKES_NO_VALUE, ""},
                      ParseCase{{"/PROGID=", "x.tlb"}, IDS_PROGID_TAKES_NO_VALUE, ""},
                      ParseCase{{"/KIND", "x.tlb"}, IDS_BAD_KIND_VALUE, ""},
                      ParseCase{{"/KIND:VB", "x.tlb"}, IDS_BAD_KIND_VALUE, ""},
                      ParseCase{{"/fortran=2003", "x.tlb"}, 0, ""},
                      ParseCase{{"/FORTRAN", "x.tlb"}, IDS_BAD_FORTRAN_VALUE, ""},
                      ParseCase{{"/FORTRAN:77", "x.tlb"}, IDS_BAD_FORTRAN_VALUE, ""},
                      ParseCase{{"/LCID", "x.tlb"}, IDS_LCID_NEEDS_VALUE, ""},
                      ParseCase{{"/VERSION", "x.tlb"}, IDS_VERSION_NEEDS_VALUE, ""},
                      ParseCase{{"/VERSION:1.2.3", "x.tlb"}, IDS_INVALID_VERSION, ""},
                      ParseCase{{"/VERSION:x1", "x.tlb"}, IDS_INVALID_VERSION, ""},
                      ParseCase{{"a.tlb", "b.tlb"}, IDS_TYPEINFO_NOT_LAST, ""},
                      ParseCase{{"/TEST"}, IDS_TYPEINFO_MISSING, ""},
                      ParseCase{{"/FOO", "/?"}, IDS_INVALID_OPTION, "FOO"},
                      ParseCase{{"/?", "/FOO"}, IDS_INVALID_OPTION, "FOO"},
                      ParseCase{{"--frobnicate", "x.tlb"}, IDS_INVALID_OPTION, "frobnicate"},
                      ParseCase{{"/home/me/x.tlb"}, 0, ""}, ParseCase{{"/x.tlb"}, 0, ""},
                      ParseCase{{"/X"}, IDS_INVALID_OPTION, "X"}));

// The options of the platform's own kind beside the grammar above: only -o and --output take
// the next argument, so that the typeinfo-name still comes last.
INSTANTIATE_TEST_SUITE_P(
    PlatformOptions, ParseErrorTest,
    ::testing::Values(ParseCase{{"-o", "out.f90", "x.tlb"}, 0, ""},
                      ParseCase{{"--output", "out.f90", "x.tlb"}, 0, ""},
                      ParseCase{{"--output=out.f90", "x.tlb"}, 0, ""},
                      ParseCase{{"-o", "-", "--list", "-q", "-v", "x.tlb"}, 0, ""},
                      ParseCase{{"/LIST", "/Q", "/V", "x.tlb"}, 0, ""},
                      ParseCase{{"x.tlb", "-o", "y.f90"}, IDS_TYPEINFO_NOT_LAST, ""},
                      ParseCase{{"-o", "y.f90"}, IDS_TYPEINFO_MISSING, ""},
                      ParseCase{{"--output=y.f90"}, IDS_TYPEINFO_MISSING, ""},
                      ParseCase{{"x.tlb", "-o"}, IDS_TYPEINFO_NOT_LAST, ""},
                      ParseCase{{"-o"}, IDS_OUTPUT_NEEDS_VALUE, ""},
                      ParseCase{{"/OUTPUT", "x.tlb"}, IDS_OUTPUT_NEEDS_VALUE, ""},
                      ParseCase{{"/MODULE", "M", "x.tlb"}, IDS_MODULE_NEEDS_VALUE, ""},
                      ParseCase{{"-vv", "x.tlb"}, IDS_INVALID_OPTION, "vv"}));

TEST(CommandLineTest, OptionsSetTheirMembers) {
    // One line mixes both prefixes, both separators and lower-case option names, and all of them
    // must be understood alike.
    const CTarvikCommandLineInfo a = Parse({"-module:MYMOD", "/kind=auto", "lib.tlb"});
    EXPECT_EQ(a.m_module, "MYMOD");
    EXPECT_EQ(a.m_kind, CTarvikCommandLineInfo::kKindAuto);
    EXPECT_EQ(a.m_typeInfoName, "lib.tlb");

    const CTarvikCommandLineInfo b =
        Parse({"/SOURCE:C:\\out\\x.f90", "/KIND:dll", "/COMPONENTS=c.txt", "/TEST", "/CLSID",
               "/PROGID", "x"});
    // Only the first colon separates name and value, so the colon after the drive letter stays in
    // the path.
    EXPECT_EQ(b.m_source, "C:\\out\\x.f90");
    EXPECT_EQ(b.m_kind, CTarvikCommandLineInfo::kKindDll);
    EXPECT_EQ(b.m_components, "c.txt");
    EXPECT_TRUE(b.m_testFlag && b.m_classIdFlag && b.m_progIdFlag);
    EXPECT_FALSE(b.m_errorFlag);

    // The flag is set even when the option records its error.
    EXPECT_TRUE(Parse({"/CLSID=1", "x"}).m_classIdFlag);
    // An invalid kind leaves the kind as it was.
    EXPECT_EQ(Parse({"/KIND:AUTO", "/KIND:VB", "x"}).m_kind, CTarvikCommandLineInfo::kKindAuto);
    EXPECT_TRUE(Parse({"/TEST", "x"}).m_testFlag);

    // Without the option the language is the dictionary's default.
    EXPECT_EQ(Parse({"x"}).m_fortran, "");
    EXPECT_EQ(Parse({"/FORTRAN:2003", "x"}).m_fortran, "2003");
    // A repeated option replaces the earlier value: 2003 is set first, then 90 holds.
    EXPECT_EQ(Parse({"/FORTRAN:2003", "/FORTRAN:90", "x"}).m_fortran, "90");
    // An invalid value leaves the language as it was.
    EXPECT_EQ(Parse({"/FORTRAN:2003", "/FORTRAN:95", "x"}).m_fortran, "2003");

    // One file per module: a flag beside the language.
    EXPECT_FALSE(Parse({"/FORTRAN:2003", "x"}).m_splitFlag);
    // The split option works beside a language and, on the next line, without one.
    EXPECT_TRUE(Parse({"/FORTRAN:2003", "/split", "x"}).m_splitFlag);
    EXPECT_TRUE(Parse({"--split", "x"}).m_splitFlag);
}

TEST(CommandLineTest, OutputListAndVerbosity) {
    // -o, --output and /SOURCE all fill m_source, so the last one given decides: "/SOURCE:a.f90"
    // followed by "-o b.f90" leaves "b.f90". A lone "-" is kept as the value and is not taken for
    // an option here.
    const struct {
        std::vector<const char*> args;
        const char* source;
    } outputs[] = {
        {{"-o", "a.f90", "x"}, "a.f90"},
        {{"-O", "a.f90", "x"}, "a.f90"},
        {{"--output", "C:\\o\\a.f90", "x"}, "C:\\o\\a.f90"},
        // All after the "=" is the file, also a Windows path's ":".
        {{"--output=C:\\o\\a.f90", "x"}, "C:\\o\\a.f90"},
        {{"-o:a.f90", "x"}, "a.f90"},
        {{"-o", "-", "x"}, "-"},
        {{"/SOURCE:-", "x"}, "-"},
        // The next argument is taken as it is, also when it looks like an option.
        {{"-o", "/KIND:AUTO", "x"}, "/KIND:AUTO"},
        {{"/SOURCE:a.f90", "-o", "b.f90", "x"}, "b.f90"},
    };
    for (const auto& c : outputs) {
        // Reads the second argument directly, so each row of this table needs at least two.
        SCOPED_TRACE(c.args.front() + std::string(" ") + c.args[1]);
        const CTarvikCommandLineInfo info = Parse(c.args);
        // The error text is printed only on failure, to show why the parser refused the line.
        EXPECT_FALSE(info.m_errorFlag) << info.CommandLineErrorText();
        EXPECT_EQ(info.m_source, c.source);
        // Shows that the option used up exactly its own arguments. If -o took one too few or one
        // too many, "x" would not end up as the typeinfo-name.
        EXPECT_EQ(info.m_typeInfoName, "x");
    }

    EXPECT_TRUE(Parse({"--list", "x"}).m_listFlag);
    EXPECT_FALSE(Parse({"x"}).m_listFlag);
    EXPECT_EQ(Parse({"x"}).m_verbosity, Verbosity::Normal);
    EXPECT_EQ(Parse({"-q", "x"}).m_verbosity, Verbosity::Quiet);
    EXPECT_EQ(Parse({"-v", "x"}).m_verbosity, Verbosity::Verbose);
    // The last one given holds.
    EXPECT_EQ(Parse({"-v", "-q", "x"}).m_verbosity, Verbosity::Quiet);
    EXPECT_EQ(Parse({"-q", "-v", "x"}).m_verbosity, Verbosity::Verbose);
    // -v is not /VERSION.
    EXPECT_EQ(Parse({"-v", "x"}).m_versionMajor, 0);
}

TEST(CommandLineTest, HelpAndWhatFlags) {
    // None of these forms is followed by a typeinfo-name, so the help flag must be set without
    // one.
    for (const char* help : {"/?", "-h", "/HELP", "--help"}) {
        SCOPED_TRACE(help);
        EXPECT_TRUE(Parse({help}).m_helpFlag);
    }
    EXPECT_TRUE(Parse({"/WHAT"}).m_whatFlag);
    // With two dashes and no value this sets the what flag; with a value, as in "--version=2.1"
    // below, the same name gives the library version.
    EXPECT_TRUE(Parse({"--version"}).m_whatFlag);
    EXPECT_TRUE(Parse({"--VERSION"}).m_whatFlag);
    // The unknown option comes first, so the later "/?" no longer sets the help flag.
    EXPECT_FALSE(Parse({"/FOO", "/?"}).m_helpFlag);
    // With one dash it is the /VERSION option, which needs a value.
    EXPECT_EQ(Parse({"-version"}).m_messageId, IDS_VERSION_NEEDS_VALUE);
    EXPECT_EQ(Parse({"--version=2.1", "x"}).m_versionMajor, 2);
}

TEST(CommandLineTest, LocaleValues) {
    // A 0x or 0X prefix selects hexadecimal, otherwise the digits are decimal: 0x409 is 4 * 256 +
    // 9 = 1033. Hexadecimal values may use all 32 bits, while a decimal value that is too large
    // stops at 0x7FFFFFFF.
    const struct {
        const char* arg;
        std::uint32_t lcid;
    } cases[] = {{"/LCID:0x409", 1033},
                 {"/LCID:1033", 1033},
                 {"/LCID:0X40c", 0x40c},
                 {"/LCID:0xFFFFFFFF", 0xFFFFFFFFu},
                 {"/LCID:99999999999999999999", 0x7FFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        const CTarvikCommandLineInfo info = Parse({c.arg, "x.tlb"});
        EXPECT_FALSE(info.m_errorFlag);
        EXPECT_EQ(info.m_lcid, c.lcid);
    }
    // A value that is not a number is refused, not read as the neutral locale.
    for (const char* arg : {"/LCID:0x", "/LCID:abc", "/LCID:zz", "/LCID:", "/LCID:0x4g9",
                            "/LCID:12a", "/LCID:-1"}) {
        SCOPED_TRACE(arg);
        const CTarvikCommandLineInfo info = Parse({arg, "x.tlb"});
        // The whole value has to be a number. A prefix without digits, an empty value, a sign or a
        // stray letter after good digits, as in "12a", is an error and not a shortened number.
        EXPECT_TRUE(info.m_errorFlag);
        EXPECT_EQ(info.m_messageId, IDS_INVALID_LCID);
        // The message id also decides the exit status, so a bad locale must end the program as a
        // usage error.
        EXPECT_EQ(ExitStatusOfMessage(info.m_messageId), kExitUsage);
    }
}

TEST(CommandLineTest, ParseVersion) {
    // Missing parts count as 0, so "2", "1." and even an empty text are valid. An invalid text
    // still fills the numbers that could be read: "1.2.3" returns false but leaves 1 and 2, and
    // "1a.2" does the same. A major number that is too large stops at 0x7FFFFFFF.
    const struct {
        const char* text;
        bool valid;
        std::int32_t major, minor;
    } cases[] = {{"2", true, 2, 0},     {"1.5", true, 1, 5},
                 {"1.", true, 1, 0},    {"", true, 0, 0},
                 {"2.12", true, 2, 12}, {"1.2.3", false, 1, 2},
                 {"x1", false, 0, 0},   {"1a.2", false, 1, 2},
                 {" 1", false, 1, 0},   {"99999999999.1", true, 0x7FFFFFFF, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -1, which no row expects, proves that both numbers are written in each
        // case, also when the text is refused.
        std::int32_t major = -1, minor = -1;
        EXPECT_EQ(ParseVersion(c.text, major, minor), c.valid);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
}

TEST(CommandLineTest, ErrorTexts) {
    // The shown text ends with a newline because the hint line is joined directly to it. In the
    // last row a lone "-" is an option with an empty name, so nothing follows the dash in the
    // message.
    const struct {
        std::vector<const char*> args;
        const char* shown;
    } cases[] = {
        {{"/X", "x.tlb"}, "Invalid command line option specified - X\n"},
        {{"/MODULE", "x.tlb"}, "/MODULE must have a value specified\n"},
        {{"a", "b"}, "The typeinfo-name must be the last parameter\n"},
        {{"-", "x.tlb"}, "Invalid command line option specified - \n"},
    };
    for (const auto& c : cases) {
        const CTarvikCommandLineInfo info = Parse(c.args);
        EXPECT_EQ(info.CommandLineErrorText(), c.shown + kHintLine);
    }

    // RecordError is called directly here, since these errors are not about the grammar of the
    // command line. Their texts have no hint line and no newline at the end.
    CTarvikCommandLineInfo info;
    info.RecordError(IDS_PROGID_NOT_REGISTERED, "No.Such");
    EXPECT_EQ(info.CommandLineErrorText(), "The specified PROGID is not registered - No.Such");
    // Starts again from an empty object, so that each text comes from its own error alone.
    info = {};
    info.RecordError(IDS_TYPELIB_CANNOT_OPEN, "/x/y.tlb");
    EXPECT_EQ(info.CommandLineErrorText(), "/x/y.tlb cannot be opened, or is not a Type Library");
    info = {};
    info.RecordError(IDS_TYPELIB_NOT_REGISTERED, "{X}");
    EXPECT_EQ(info.CommandLineErrorText(),
              "The type library is not correctly registered\nor a type library with the "
              "specified version or locale id was not found - {X}");
}

// The second line of a usage error: the closest right option, or the bad value as given. It
// comes between the message and the hint.
TEST(CommandLineTest, HelpLineNamesTheClosestRightOption) {
    // A misspelt name is replaced and its value kept: "/sorce:out.f90" gives "/SOURCE:out.f90". A
    // value given as a separate argument is joined on, so "/KIND auto" gives "/KIND:AUTO". After
    // "/MODULE", "SHAPES" is joined when a typeinfo-name still follows, but a lone "x.tlb" or
    // another option gives no suggestion. A bad value that is near no valid one, such as "VB", is
    // quoted instead. Names near no option, such as "/FOO", get no help line.
    const struct {
        std::vector<const char*> args;
        const char* help; // "": no help line
    } cases[] = {
        {{"--kind", "auto", "x.tlb"}, "Did you mean /KIND:AUTO?"},
        {{"-kind", "Dll", "x.tlb"}, "Did you mean /KIND:DLL?"},
        {{"/KIND", "auto"}, "Did you mean /KIND:AUTO?"},
        {{"/KIND", "x.tlb"}, ""},
        {{"/KIND:AUTOMATION", "x.tlb"}, "Did you mean /KIND:AUTO?"},
        {{"/KIND:dl", "x.tlb"}, "Did you mean /KIND:DLL?"},
        {{"/KIND:VB", "x.tlb"}, "The value given was \"VB\""},
        {{"/KIND:", "x.tlb"}, "The value given was \"\""},
        {{"/FORTRAN:2008", "x.tlb"}, "Did you mean /FORTRAN:2003?"},
        {{"/FORTRAN", "2003", "x.tlb"}, "Did you mean /FORTRAN:2003?"},
        {{"/FORTRAN:77", "x.tlb"}, "The value given was \"77\""},
        {{"/SORCE", "x.tlb"}, "Did you mean /SOURCE?"},
        {{"/sorce:out.f90", "x.tlb"}, "Did you mean /SOURCE:out.f90?"},
        {{"/COMP:a.txt", "x.tlb"}, "Did you mean /COMPONENTS:a.txt?"},
        {{"--outptu=a.f90", "x.tlb"}, "Did you mean --output=a.f90?"},
        {{"--lst", "x.tlb"}, "Did you mean --list?"},
        {{"/MODULE", "SHAPES", "x.tlb"}, "Did you mean /MODULE:SHAPES?"},
        {{"/MODULE=A:B", "x.tlb"}, "Did you mean /MODULE:A:B?"},
        {{"/MODULE", "x.tlb"}, ""},
        {{"/MODULE", "/KIND:AUTO", "x.tlb"}, ""},
        {{"/LCID", "1033", "x.tlb"}, "Did you mean /LCID:1033?"},
        {{"/LCID:0x4g9", "x.tlb"}, "The value given was \"0x4g9\""},
        {{"/VERSION:1.2.3", "x.tlb"}, "The value given was \"1.2.3\""},
        {{"/PROGID:Some.App"}, "Did you mean /PROGID Some.App?"},
        {{"/CLSID=", "x"}, ""},
        {{"/X", "x.tlb"}, ""},
        {{"/FOO", "x.tlb"}, ""},
        {{"/frobnicate", "x.tlb"}, ""},
        {{"a.tlb", "b.tlb"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CTarvikCommandLineInfo info = Parse(c.args);
        // The later checks mean nothing without an error, so this leaves the whole test at once,
        // and the remaining rows are not run.
        ASSERT_TRUE(info.m_errorFlag);
        EXPECT_EQ(info.m_messageHelp, c.help);
        const std::string text = info.CommandLineErrorText();
        // With a help line the ending is newline, help, newline, hint. Without one it is only
        // newline and hint, so no blank line may take its place.
        const std::string ending = std::string(*c.help ? "\n" : "") + c.help + "\n" + kHintLine;
        EXPECT_TRUE(text.ends_with(ending)) << text;
        // The ending alone would not notice an unwanted help line in a row that expects none.
        // Counting newlines does: two with a help line, one without.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), *c.help ? 2 : 1) << text;
    }
    // A long name is near no option, and costs no time.
    const std::string longName = "/" + std::string(100000, 'S');
    // Parse receives only a pointer to the characters, so the string has its own variable and
    // lives through the call.
    EXPECT_EQ(Parse({longName.c_str(), "x"}).m_messageHelp, "");
}

TEST(CommandLineTest, OnlyGrammarErrorsGetTheHintLine) {
    const std::string hint = "\n" + kHintLine;
    // Walks the ids by number, so the test depends on their order. A new message inside this range
    // is checked without further work.
    for (std::uint32_t id = IDS_CLSID_TAKES_NO_VALUE; id <= IDS_TYPELIB_NOT_REGISTERED; ++id) {
        if (id == IDS_HELP_HINT || id == IDS_HELP_FILE_MISSING)
            continue;
        SCOPED_TRACE(id);
        // A new object for each id keeps one message's error out of the next text.
        CTarvikCommandLineInfo info;
        info.RecordError(id, "INSERT");
        const std::string text = info.CommandLineErrorText();
        // The grammar errors lie in two separate blocks of ids. An id added outside both is
        // expected to have no hint line, so the blocks and the condition must change together.
        const bool grammar = id <= IDS_INVALID_OPTION ||
                             (id >= IDS_LCID_NEEDS_VALUE && id <= IDS_VERSION_NEEDS_VALUE);
        EXPECT_EQ(text.ends_with(hint), grammar) << text;
        EXPECT_EQ(text.find(" (/?)"), std::string::npos);
        // A placeholder left in the text would mean the insert was not put in.
        EXPECT_EQ(text.find("%1"), std::string::npos);
        // Messages with a %1 carry their insert there; the others get it in front.
        EXPECT_NE(text.find("INSERT"), std::string::npos);
    }
}

TEST(CommandLineTest, EveryNumberedMessageIsInTheTable) {
    // The numbers from 1073 to the last id must have no gap, because each one has to load a text.
    // A message added after IDS_ALIAS_CYCLE is not covered until this bound moves.
    for (std::uint32_t id = 1073; id <= IDS_ALIAS_CYCLE; ++id) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(LoadStringResource(id).empty());
    }
    // An id below the table gives an empty string.
    EXPECT_EQ(LoadStringResource(1072), "");
    // Only a percent sign followed by a digit is replaced here. %1 and %2 become A and B; %3 has
    // no insert and vanishes, which leaves two spaces; "%x" and the final "%" stay as they are.
    EXPECT_EQ(FormatMessageText("%1.%2 and %3 %x 100%", {"A", "B"}), "A.B and  %x 100%");
}

TEST(ComponentFileTest, LinesGiveKindAndName) {
    // With a single word the line is just a name and fits any kind. With more, the first word is
    // the kind, in any case, and the rest is the name, inner spaces included: "Interface My Thing"
    // names "My Thing". If the first word is no known kind, it is dropped from the name and the
    // entry gets kNoKind, so "My Thing" leaves "Thing". Blank lines give an empty name.
    const struct {
        const char* line;
        std::int32_t kind;
        const char* name;
    } cases[] = {
        {"interface   IFoo\n", TKIND_INTERFACE, "IFoo"},
        {"IFoo", ComponentFilterEntry::kAnyKind, "IFoo"},
        {"\t ifoo \t\r\n", ComponentFilterEntry::kAnyKind, "ifoo"},
        {"Class IFoo", ComponentFilterEntry::kNoKind, "IFoo"},
        {"", ComponentFilterEntry::kAnyKind, ""},
        {"    \n", ComponentFilterEntry::kAnyKind, ""},
        {"Interface My Thing", TKIND_INTERFACE, "My Thing"},
        {"My Thing", ComponentFilterEntry::kNoKind, "Thing"},
        {"ENUM\tColors", TKIND_ENUM, "Colors"},
        {"module M", TKIND_MODULE, "M"},
        {"DispInterface D", TKIND_DISPATCH, "D"},
        {"coclass C", TKIND_COCLASS, "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ComponentFilterEntry e = ParseComponentLine(c.line);
        EXPECT_EQ(e.m_kind, c.kind);
        EXPECT_EQ(e.m_name, c.name);
    }
}

TEST(ComponentFileTest, IsComponentListedMatchesKindAndNameWithoutCase) {
    ComponentEntry entry;
    const OleString name = OLESTR("IFoo");
    // The entry holds its name as a BSTR, so the literal has to be copied with SysAllocString and
    // cannot be assigned directly.
    entry.m_name.Reset(SysAllocString(name.c_str()));
    entry.m_typeKind = TKIND_INTERFACE;

    CTarvikCommandLineInfo info;
    // An empty filter lists nothing; it does not stand for all components.
    EXPECT_FALSE(info.IsComponentListed(entry));
    for (const char* line : {"interface IFoo", "IFoo", "ifoo"}) {
        info.m_componentFilter = {ParseComponentLine(line)};
        EXPECT_TRUE(info.IsComponentListed(entry)) << line;
    }
    // Each line fails for its own reason: a different kind, a word that is no kind, a longer name
    // that merely begins the same, and an empty name.
    for (const char* line : {"Dispinterface IFoo", "Class IFoo", "IFooBar", ""}) {
        info.m_componentFilter = {ParseComponentLine(line)};
        EXPECT_FALSE(info.IsComponentListed(entry)) << line;
    }
    // One matching entry is enough, and it need not be the first.
    info.m_componentFilter = {ParseComponentLine("Enum X"), ParseComponentLine("IFOO")};
    EXPECT_TRUE(info.IsComponentListed(entry));
}

// The result is 0 for a good name, otherwise a position counted from 1. "AB-C" gives 3 for the
// dash, and a first character that is no letter gives 1, although digits are allowed later. An
// empty name passes.
TEST(AppTest, CheckModuleName) {
    CTerminalInterface ui(stdout, stderr);
    CTarvikApp app(ui);
    EXPECT_EQ(app.CheckModuleName("A1$B"), 0);
    EXPECT_EQ(app.CheckModuleName(""), 0);
    EXPECT_EQ(app.CheckModuleName("1ABC"), 1);
    EXPECT_EQ(app.CheckModuleName("_A"), 1);
    EXPECT_EQ(app.CheckModuleName("AB-C"), 3);
    EXPECT_EQ(app.CheckModuleName(std::string(255, 'A')), 0);
    // 255 characters is the longest name accepted; one more gives 256.
    EXPECT_EQ(app.CheckModuleName(std::string(256, 'A')), 256);
    // Here 301 is both the position of the dash and the length of the name, so the result goes
    // beyond 256 for longer names.
    EXPECT_EQ(app.CheckModuleName(std::string(300, 'A') + "-"), 301);
}

TEST(AppTest, DictionaryDefaultsAndClear) {
    CTerminalInterface ui(stdout, stderr);
    CTarvikApp app(ui);
    app.InitDictionary();
    EXPECT_EQ(app.NotSpecifiedMarker(), "NAME HAS NOT BEEN SPECIFIED");
    // The application and file names start as the marker text, while the object name and version
    // start empty. Code that looks for a missing name has to compare with the marker and not with
    // an empty string.
    EXPECT_EQ(app.Lookup(kAppName), app.NotSpecifiedMarker());
    EXPECT_EQ(app.Lookup(kFilName), app.NotSpecifiedMarker());
    EXPECT_EQ(app.Lookup(kObjName), "");
    EXPECT_EQ(app.Lookup(kObjVersion), "");
    EXPECT_FALSE(app.Lookup(kEncapType));
    app.ClearDictionary();
    EXPECT_TRUE(app.m_dictionary.empty());
    // Clearing removes the marker as well, so it can be used for comparison only between
    // InitDictionary and ClearDictionary.
    EXPECT_EQ(app.NotSpecifiedMarker(), "");
}

// Passes the content through a real file, because ReadHelpText reads from a stream. tmpfile opens
// in binary mode, so the line ends reach the reader exactly as written, and the file disappears
// when closed.
std::string HelpTextOf(const std::string& content) {
    std::FILE* f = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), f);
    // A stream must be repositioned between writing and reading; this also puts the reader at the
    // start of the content.
    std::rewind(f);
    std::string text = ReadHelpText(f);
    std::fclose(f);
    return text;
}

TEST(HelpTextTest, LinesEndWithCrLfAndBlankLinesLeaveNothing) {
    EXPECT_EQ(HelpTextOf("one\ntwo\n"), "one\r\ntwo\r\n");
    EXPECT_EQ(HelpTextOf("one\r\ntwo\r\n"), "one\r\ntwo\r\n");
    // The blank line is dropped, and the last line gets its line end although the content had
    // none.
    EXPECT_EQ(HelpTextOf("one\n\ntwo"), "one\r\ntwo\r\n");
    EXPECT_EQ(HelpTextOf(""), "");
    // Long lines are cut into pieces of at most 1023 characters, each with its own line end: 1500
    // gives 1023 and 477.
    const std::string longLine(1500, 'x');
    EXPECT_EQ(HelpTextOf(longLine + "\n"),
              std::string(1023, 'x') + "\r\n" + std::string(477, 'x') + "\r\n");
}

TEST(TextUtilTest, FileNames) {
    // Both slash and backslash separate directories, whatever the platform, as the next two lines
    // also show.
    EXPECT_EQ(FileBaseName("C:\\libs\\acme.tlb"), "acme");
    EXPECT_EQ(FileBaseName("/home/me/acme.dll"), "acme");
    EXPECT_EQ(FileBaseName("out\\x.f90"), "x");
    // Only the part after the last dot is removed.
    EXPECT_EQ(FileBaseName("a.b.c"), "a.b");
    // A dot in a directory name is not an extension, so the directory has to be cut off before the
    // dot is looked for.
    EXPECT_EQ(FileBaseName("dir.x/noext"), "noext");
    // Unlike FileBaseName, this keeps the extension.
    EXPECT_EQ(FileNameOnly("C:\\libs\\acme.tlb"), "acme.tlb");
    EXPECT_EQ(FileNameOnly("/x/acme.tlb"), "acme.tlb");
}

} // namespace
