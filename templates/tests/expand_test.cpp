#include "templates/template_expand.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct ExpandCase {
    const char* label;
    const char* text;
    TemplateVariables variables;
    int code;
    std::string result;
};

void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.label;
}

class ExpandTest : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTest, GivesCodeAndText) {
    const ExpandCase& c = GetParam();
    std::string result = "stale text from an earlier expansion";
    EXPECT_EQ(Expand(c.text, c.variables, result), c.code);
    EXPECT_EQ(result, c.result);
}

const char kEnumHeader[] = "\t\t! @enumname [(@docstring)]\n";
const char kModuleHeader[] = "\n\tMODULE @modulename\n[\tUSE @use\n][\tIMPLICIT @NONE\n\t\n]";
const char kProcHeader[] = "{[@returntype ]FUNCTION @funcname|SUBROUTINE @subname}";

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ExpandTest,
    testing::Values(
        ExpandCase{
            "enum header without doc", kEnumHeader, {{"enumname", "Colors"}}, 0, "\t\t! Colors \n"},
        ExpandCase{"enum header with doc",
                   kEnumHeader,
                   {{"enumname", "Colors"}, {"docstring", "Basic colors"}},
                   0,
                   "\t\t! Colors (Basic colors)\n"},
        ExpandCase{"module header, name only",
                   kModuleHeader,
                   {{"modulename", "SHAPES"}},
                   0,
                   "\n\tMODULE SHAPES\n"},
        ExpandCase{"module header with use",
                   kModuleHeader,
                   {{"modulename", "SHAPES"}, {"use", "SHAPES_TYPES"}},
                   0,
                   "\n\tMODULE SHAPES\n\tUSE SHAPES_TYPES\n"},
        ExpandCase{"module header with implicit none",
                   kModuleHeader,
                   {{"modulename", "SHAPES"}, {"NONE", "NONE"}},
                   0,
                   "\n\tMODULE SHAPES\n\tIMPLICIT NONE\n\t\n"},
        ExpandCase{"function with return type",
                   kProcHeader,
                   {{"returntype", "INTEGER(4)"}, {"funcname", "AREA"}},
                   0,
                   "INTEGER(4) FUNCTION AREA"},
        ExpandCase{"function without return type",
                   kProcHeader,
                   {{"funcname", "AREA"}},
                   0,
                   "FUNCTION AREA"},
        ExpandCase{"subroutine", kProcHeader, {{"subname", "DRAW"}}, 0, "SUBROUTINE DRAW"},
        ExpandCase{"function and subroutine both apply",
                   kProcHeader,
                   {{"funcname", "AREA"}, {"subname", "DRAW"}},
                   kTemplateSeveralApply,
                   "FUNCTION AREA"},
        ExpandCase{"neither applies", kProcHeader, {}, kTemplateNoneApplies, ""}));

INSTANTIATE_TEST_SUITE_P(
    References, ExpandTest,
    testing::Values(
        ExpandCase{"no special character", "\tA\tB\r\n\x01\xff\n", {}, 0, "\tA\tB\r\n\x01\xff\n"},
        ExpandCase{"null text", nullptr, {}, 0, ""},
        ExpandCase{"at sign last at top level", "abc @", {}, kTemplateMissingVariable, "abc "},
        ExpandCase{"at sign last in optional part", "x[y @]z", {}, 0, "xz"},
        ExpandCase{"empty name", "a @ b", {{"", "never"}}, kTemplateMissingVariable, "a "},
        ExpandCase{"missing at top level keeps text before",
                   "one @a two @b three",
                   {{"a", "A"}},
                   kTemplateMissingVariable,
                   "one A two "},
        ExpandCase{"empty value counts as missing", "[(@d)]x", {{"d", ""}}, 0, "x"},
        ExpandCase{"empty value at top level", "a@d", {{"d", ""}}, kTemplateMissingVariable, "a"},
        ExpandCase{"value with special characters is not scanned",
                   "<@v>",
                   {{"v", "@v[{|}]"}},
                   0,
                   "<@v[{|}]>"},
        ExpandCase{"full stop ends a name", "@name.", {{"name", "N"}}, 0, "N."},
        ExpandCase{"equals sign, underscore and digit belong to the name",
                   "@a=b_1 @a",
                   {{"a", "A"}, {"a=b_1", "X"}},
                   0,
                   "X A"},
        ExpandCase{"carriage return belongs to the name",
                   "@a\r",
                   {{"a", "A"}},
                   kTemplateMissingVariable,
                   ""},
        ExpandCase{"back to back references", "@a@b", {{"a", "A"}, {"b", "B"}}, 0, "AB"},
        ExpandCase{
            "reference followed by optional part", "@a[-@b]", {{"a", "A"}, {"b", "B"}}, 0, "A-B"},
        ExpandCase{"guid text", "#@data1, ", {{"data1", "12AB"}}, 0, "#12AB, "},
        ExpandCase{
            "names are case-sensitive", "@NAME", {{"name", "n"}}, kTemplateMissingVariable, ""}));

INSTANTIATE_TEST_SUITE_P(
    OptionalParts, ExpandTest,
    testing::Values(
        ExpandCase{"missing nested variable drops only the nested part",
                   "[A @a[ B @b] C]",
                   {{"a", "x"}},
                   0,
                   "A x C"},
        ExpandCase{
            "missing outer variable drops nested text too", "[A @a[ B @b] C]", {{"b", "y"}}, 0, ""},
        ExpandCase{"failed group drops the optional part", "[@a {@b|@c}]", {{"a", "A"}}, 0, ""},
        ExpandCase{"ambiguous group drops the optional part",
                   "[@a {@b|@c}]x",
                   {{"a", "A"}, {"b", "B"}, {"c", "C"}},
                   0,
                   "x"},
        ExpandCase{"group that applies stays", "[@a {@b|@c}]", {{"a", "A"}, {"c", "C"}}, 0, "A C"},
        ExpandCase{"deep nesting", "[1[2[3[4@a]]]]", {{"a", "A"}}, 0, "1234A"},
        ExpandCase{
            "unclosed part gives raw rest", "ab[cd @x ef", {}, kTemplateUnclosedOptional, "ab ef"},
        ExpandCase{"unclosed nested construct closes nothing",
                   "a[b{c",
                   {},
                   kTemplateUnclosedOptional,
                   "ab"},
        ExpandCase{
            "bar inside optional part", "x[@a y|z]", {{"a", "A"}}, kTemplateMisplacedSpecial, "xA"},
        ExpandCase{
            "closing brace inside optional part", "[a}]", {}, kTemplateMisplacedSpecial, ""}));

INSTANTIATE_TEST_SUITE_P(
    Groups, ExpandTest,
    testing::Values(
        ExpandCase{"single plain alternative", "<{x}>", {}, 0, "<x>"},
        ExpandCase{
            "plain alternative is no default", "{@a|x}", {{"a", "A"}}, kTemplateSeveralApply, "A"},
        ExpandCase{"fails at end of second applying alternative",
                   "{x|@a|y}",
                   {},
                   kTemplateSeveralApply,
                   "x"},
        ExpandCase{"later alternatives are not read after failure",
                   "{x|y}z]",
                   {},
                   kTemplateSeveralApply,
                   "x"},
        ExpandCase{"failed nested group clears applies", "{{@a|@b}X|@c}", {{"c", "C"}}, 0, "C"},
        ExpandCase{"nested group that applies", "{{@a|@b}X|@c}", {{"b", "B"}}, 0, "BX"},
        ExpandCase{"nested optional does not decide", "{[@a]X|@b}", {}, 0, "X"},
        ExpandCase{"unclosed group gives raw rest", "x{a|b", {}, kTemplateUnclosedGroup, "xab"},
        ExpandCase{"closing bracket inside group", "{a]}", {}, kTemplateMisplacedSpecial, ""},
        ExpandCase{"empty group", "{}", {}, 0, ""}));

INSTANTIATE_TEST_SUITE_P(
    MisplacedSpecials, ExpandTest,
    testing::Values(
        ExpandCase{"closing bracket at top level", "abc]def", {}, kTemplateMisplacedSpecial, ""},
        ExpandCase{
            "bar at top level after text", "@a x|y", {{"a", "A"}}, kTemplateMisplacedSpecial, "A"},
        ExpandCase{"closing brace at top level", "a}", {}, kTemplateMisplacedSpecial, ""}));

// Every byte other than the six special ones either ends a name or belongs to it.
TEST(ExpandNames, ExactlyThirtyTwoBytesEndAName) {
    const std::string specials = "@[]{|}";
    int terminators = static_cast<int>(specials.size());
    for (int b = 1; b < 256; ++b) {
        char c = static_cast<char>(b);
        if (specials.find(c) != std::string::npos)
            continue;
        std::string text = std::string("@v") + c + "@v";
        TemplateVariables variables{{"v", "V"}, {std::string("v") + c, "W"}};
        std::string result;
        ASSERT_EQ(Expand(text.c_str(), variables, result), 0) << "byte " << b;
        if (result == std::string("V") + c + "V")
            ++terminators;
        else
            EXPECT_EQ(result, "WV") << "byte " << b;
    }
    EXPECT_EQ(terminators, 32);
    std::string result;
    for (char c : std::string("()!#$%^&*-+:;<>,.~?/'\"\\ \n\t")) {
        std::string text = std::string("@v") + c;
        EXPECT_EQ(Expand(text.c_str(), {{"v", "V"}}, result), 0);
        EXPECT_EQ(result, std::string("V") + c) << "byte " << int(c);
    }
}

} // namespace

// Random texts over the special characters: expansion always ends with a known code, and the
// result holds only literal text and values, never a special character of the template.
TEST(ExpandRobustness, RandomTemplatesStayInBounds) {
    const std::string alphabet = "@[]{|}ab \n";
    const TemplateVariables variables{{"a", "VALUE"}, {"b", ""}};
    std::mt19937 random(1234);
    std::string result;
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        int code = Expand(text.c_str(), variables, result);
        ASSERT_TRUE(code == 0 || (code >= 4 && code <= 9)) << text;
        ASSERT_EQ(result.find_first_of("@[]{|}"), std::string::npos) << text;
        ASSERT_LE(result.size(), text.size() * 5) << text;
    }
}
