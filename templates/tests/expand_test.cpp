/*
 * Checks template expansion in two ways. Tables of small templates state the code and the exact
 * text expected, including the text that a failed expansion leaves behind. After them, a second
 * expander that copies strings freely works out the answer for random templates, and both must
 * agree on code and text. In that expander one cursor is passed by reference through the nested
 * scans, so a parent resumes exactly where its nested construct stopped, even after a failure. A
 * changed expansion rule therefore has to be changed in the tables and in the second expander as
 * well.
 */
#include "templates/template_expand.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

struct ExpandCase {
    const char* label;
    const char* text;
    TemplateVariables variables;
    int code;
    std::string result;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExpandCase; failures then show the label instead of the raw bytes of the struct.
void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.label;
}

class ExpandTest : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTest, GivesCodeAndText) {
    const ExpandCase& c = GetParam();
    // Starts non-empty so that an Expand that appended to the result, or left it untouched on
    // failure, would be caught.
    std::string result = "stale text from an earlier expansion";
    EXPECT_EQ(Expand(c.text, c.variables, result), c.code);
    EXPECT_EQ(result, c.result);
}

const char kEnumHeader[] = "\t\t! @enumname [(@docstring)]\n";
// NONE acts as a switch: its value is its own name, so setting it yields the line IMPLICIT NONE
// and leaving it out drops the whole second optional part.
const char kModuleHeader[] = "\n\tMODULE @modulename\n[\tUSE @use\n][\tIMPLICIT @NONE\n\t\n]";
// The variables funcname and subname pick the alternative; returntype sits in an optional part and
// so has no say in the choice.
const char kProcHeader[] = "{[@returntype ]FUNCTION @funcname|SUBROUTINE @subname}";

// In the first case the space before the bracket is outside the optional part, so "Colors " keeps
// it when the docstring is missing.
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

// A missing variable at top level stops the expansion but keeps what came before it, while the
// same reference inside brackets just removes the bracketed part: "abc @" gives "abc " with a
// code, "x[y @]z" gives "xz" with 0.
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

// Failures inside an optional part are absorbed by dropping it, but a part that is not closed or
// holds a stray bar or brace is reported, together with the text gathered so far.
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

// An alternative without references applies by itself, so it competes with the others instead of
// serving as a fallback: "{@a|x}" with a set has two that apply and fails, keeping the first text,
// "A".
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

// The literal text directly before a misplaced character is lost, because it is not added until
// the character after it is known to be valid: "abc]def" gives an empty result.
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
    // The six special characters end a name too but are skipped in the loop, since they would
    // start or close a construct; they are counted here in advance.
    int terminators = static_cast<int>(specials.size());
    for (int b = 1; b < 256; ++b) {
        char c = static_cast<char>(b);
        if (specials.find(c) != std::string::npos)
            continue;
        // If the byte ends a name, both references read v and the result is V, the byte, V. If it
        // belongs to the name, the first reference reads v plus the byte and gives W, and the
        // second gives V. Both names are set, so the code is 0 either way.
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
    // The loop above fixes how many bytes end a name; this one fixes which, with the 26 that are
    // not special characters.
    for (char c : std::string("()!#$%^&*-+:;<>,.~?/'\"\\ \n\t")) {
        std::string text = std::string("@v") + c;
        EXPECT_EQ(Expand(text.c_str(), {{"v", "V"}}, result), 0);
        EXPECT_EQ(result, std::string("V") + c) << "byte " << int(c);
    }
}

} // namespace

// The rules as they read, each construct building its text in a string of its own: the
// expander must give the same code and text on any template.
namespace plain {

constexpr std::string_view kSpecials = "@[]{|}";

// The 32 bytes that end a variable name.
constexpr std::string_view kNameTerminators = "@{|}[]()!#$%^&*-+:;<>,.~?/'\"\\ \n\t";
// Guards the escapes in the literal: a lost or doubled character would change the count of 32 that
// the test above also demands of Expand.
static_assert(kNameTerminators.size() == 32);

// What a nested construct hands back to the scan that started it.
struct Scanned {
    // Also filled when status is a failure. The top level still appends it then, whereas an
    // enclosing part or group throws it away.
    std::string text;
    int status = kTemplateOk;
};

class PlainExpander {
public:
    // Keeps a view and a reference, not copies, so text and variables must outlive the expander.
    PlainExpander(std::string_view text, const TemplateVariables& variables)
        : m_text(text), m_variables(variables) {}

    int ScanTopLevel(std::string& result);

private:
    size_t FindSpecial(size_t pos) const { return m_text.find_first_of(kSpecials, pos); }
    std::string_view Literal(size_t from, size_t to) const {
        return m_text.substr(from, to - from);
    }
    // Moving pos to the end makes each enclosing scan find no further special character and report
    // itself as unclosed. In "a[b{c" the group takes "c" and fails, the optional part discards
    // that and ends unclosed with "b", and the result is "ab".
    std::string_view Rest(size_t& pos) const {
        std::string_view rest = m_text.substr(pos);
        pos = m_text.size();
        return rest;
    }
    std::string_view ReadReference(size_t& pos) const;
    Scanned ScanOptional(size_t& pos) const;
    Scanned ScanGroup(size_t& pos) const;

    std::string_view m_text;
    const TemplateVariables& m_variables;
};

// pos starts just after the '@' and ends on the name's terminator (or the end of the text).
std::string_view PlainExpander::ReadReference(size_t& pos) const {
    size_t end = m_text.find_first_of(kNameTerminators, pos);
    if (end == std::string_view::npos)
        end = m_text.size();
    std::string_view name = Literal(pos, end);
    pos = end;
    if (name.empty())
        return {}; // an empty name is always missing, whatever was set under ""
    auto it = m_variables.find(name);
    // An unset name and an empty value both come back as an empty view, which is how callers treat
    // the two alike. A non-empty view points into the variables.
    return it == m_variables.end() ? std::string_view() : std::string_view(it->second);
}

int PlainExpander::ScanTopLevel(std::string& result) {
    size_t pos = 0;
    for (;;) {
        size_t special = FindSpecial(pos);
        if (special == std::string_view::npos) {
            result += Rest(pos);
            return kTemplateOk;
        }
        std::string_view literal = Literal(pos, special);
        pos = special + 1;
        switch (m_text[special]) {
        case '@': {
            // Added before the value is looked up, so the text in front of a missing variable
            // survives. The nested scans do the reverse and drop it along with the reference.
            result += literal;
            std::string_view value = ReadReference(pos);
            if (value.empty())
                return kTemplateMissingVariable;
            result += value;
            break;
        }
        case '[':
        case '{': {
            result += literal;
            Scanned part = m_text[special] == '[' ? ScanOptional(pos) : ScanGroup(pos);
            // Must come before the status check: a failed construct still contributes its text, as
            // in "x{a|b", where the group hands back "ab" and the result is "xab".
            result += part.text;
            if (part.status != kTemplateOk)
                return part.status;
            break;
        }
        // Reached for ']', '|' and '}', which have nothing to close or separate here. The pending
        // literal is left out.
        default:
            return kTemplateMisplacedSpecial;
        }
    }
}

// pos starts just after the '['. The part is dropped when a variable referenced directly in
// it is missing or a group directly in it fails; nested optional parts only drop themselves.
Scanned PlainExpander::ScanOptional(size_t& pos) const {
    std::string text;
    bool keep = true;
    for (;;) {
        size_t special = FindSpecial(pos);
        if (special == std::string_view::npos) {
            // The rest is taken raw and keep is not consulted. In "ab[cd @x ef" the missing x
            // drops "cd ", then " ef" is added as it stands, giving "ab ef".
            text += Rest(pos);
            return {std::move(text), kTemplateUnclosedOptional};
        }
        std::string_view literal = Literal(pos, special);
        pos = special + 1;
        switch (m_text[special]) {
        case '@': {
            std::string_view value = ReadReference(pos);
            if (value.empty()) {
                // The scan goes on instead of returning, because pos has to get past the matching
                // ']' and a later misplaced character or missing bracket must still be reported.
                keep = false;
            } else {
                text += literal;
                text += value;
            }
            break;
        }
        case '[': {
            text += literal;
            Scanned nested = ScanOptional(pos);
            // Any failure of the nested part is swallowed, and this scan continues after the
            // character that stopped it. In "[a[b}c]d" the nested part fails at '}', the outer one
            // goes on with "c" and closes, and the result is "acd" with code 0.
            if (nested.status == kTemplateOk)
                text += nested.text;
            break;
        }
        case '{': {
            text += literal;
            Scanned group = ScanGroup(pos);
            if (group.status == kTemplateOk)
                text += group.text;
            else
                keep = false;
            break;
        }
        case ']':
            // The default status is kTemplateOk, so a dropped part counts as a success with no
            // text and the parent carries on.
            if (!keep)
                return {};
            text += literal;
            return {std::move(text), kTemplateOk};
        default:
            return {std::move(text), kTemplateMisplacedSpecial};
        }
    }
}

// pos starts just after the '{'. Exactly one alternative must apply; they are tried from left
// to right and the group fails as soon as a second applying one ends.
Scanned PlainExpander::ScanGroup(size_t& pos) const {
    std::string chosenText;
    std::string alternative;
    // Describes the alternative being read and is reset at each bar, while chosen covers the whole
    // group. It starts true, so an empty alternative applies and "{}" succeeds with no text.
    bool applies = true;
    bool chosen = false;
    for (;;) {
        size_t special = FindSpecial(pos);
        if (special == std::string_view::npos) {
            // The alternative in progress is given up; only its text after the last special
            // character survives, behind that of the chosen one.
            chosenText += Rest(pos);
            return {std::move(chosenText), kTemplateUnclosedGroup};
        }
        std::string_view literal = Literal(pos, special);
        pos = special + 1;
        char c = m_text[special];
        switch (c) {
        case '@': {
            std::string_view value = ReadReference(pos);
            if (value.empty()) {
                // Reading continues so that pos reaches the bar or brace that ends this
                // alternative.
                applies = false;
            } else {
                alternative += literal;
                alternative += value;
            }
            break;
        }
        case '{': {
            alternative += literal;
            Scanned nested = ScanGroup(pos);
            if (nested.status == kTemplateOk)
                alternative += nested.text;
            else
                applies = false;
            break;
        }
        case '[': {
            alternative += literal;
            Scanned optional = ScanOptional(pos);
            // The status is ignored on purpose of the rule that optional parts do not decide:
            // "{[@a]X|@b}" with nothing set still gives "X".
            if (optional.status == kTemplateOk)
                alternative += optional.text;
            break;
        }
        case '|':
        case '}':
            if (applies) {
                // Returns the first alternative's text and leaves the remainder of the group
                // unread. A caller that absorbs the failure resumes just after this bar or brace.
                if (chosen)
                    return {std::move(chosenText), kTemplateSeveralApply};
                alternative += literal;
                chosenText += alternative;
                chosen = true;
            }
            if (c == '}')
                return {std::move(chosenText), chosen ? kTemplateOk : kTemplateNoneApplies};
            applies = true;
            alternative.clear();
            break;
        // Only ']' gets here. The unfinished alternative is discarded, but an earlier chosen one
        // is returned.
        default:
            return {std::move(chosenText), kTemplateMisplacedSpecial};
        }
    }
}


// Clears the result first because the top-level scan appends. The text must not be null, since its
// length is taken by searching for the NUL.
int PlainExpand(const char* text, const TemplateVariables& variables, std::string& result) {
    result.clear();
    PlainExpander expander(text, variables);
    return expander.ScanTopLevel(result);
}

} // namespace plain

TEST(ExpandRobustness, RandomTemplatesExpandAsTheRulesRead) {
    const std::string alphabet = "@[]{|}ab \n";
    // With b empty and names such as "ab" not set, the random texts hit missing variables as well
    // as present ones.
    const TemplateVariables variables{{"a", "VALUE"}, {"b", ""}};
    // The fixed seed and the plain modulo give the same texts on every platform, as the standard
    // fixes the generator's output, so a failing round can be repeated.
    std::mt19937 random(4321);
    std::string result;
    std::string expected;
    for (int round = 0; round < 50000; ++round) {
        std::string text(random() % 48, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        const int code = Expand(text.c_str(), variables, result);
        ASSERT_EQ(code, plain::PlainExpand(text.c_str(), variables, expected)) << text;
        ASSERT_EQ(result, expected) << text;
    }
}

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
        // Codes 1 to 3 belong to the writer (no sink, failed write, template not live), so
        // expansion itself must not give them.
        ASSERT_TRUE(code == 0 || (code >= 4 && code <= 9)) << text;
        ASSERT_EQ(result.find_first_of("@[]{|}"), std::string::npos) << text;
        // A reference takes at least two bytes, "@a", and yields the five of VALUE, while a
        // literal byte yields one. Five per template byte is thus a loose upper limit.
        ASSERT_LE(result.size(), text.size() * 5) << text;
    }
}
