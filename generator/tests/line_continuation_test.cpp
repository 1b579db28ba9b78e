// Continuation of long free-form lines, and the splitting of long directive lines.
#include "generator/line_continuation.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace tarvik;

namespace {

// Each name is preceded by ", ", so the result continues a list that already has a first entry. A
// caller that starts a list with it drops the first two characters with substr(2). A count of 0
// gives an empty string.
std::string Arguments(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += ", Argument" + std::to_string(i);
    return text;
}

// Lengths are counted in characters of the string, so a tab counts as one. The EXPECT macros let
// the calling test go on after a failure, and every line that is too long is reported with its
// text.
void ExpectWithin(const ContinuedLine& continued, std::size_t limit) {
    EXPECT_TRUE(continued.fits);
    for (const std::string& l : continued.lines)
        EXPECT_LE(l.size(), limit) << l;
}

// The line writer's output function for the tests: appends each line to the string context,
// checking that a NUL follows it, as the writer promises.
bool AppendCheckedLine(void* context, std::string_view text) {
    EXPECT_EQ(text.data()[text.size()], '\0');
    // Nothing is added between calls, so a line end found in the result came from the text the
    // writer handed over.
    static_cast<std::string*>(context)->append(text);
    return true;
}

// Joins lines continued at blanks back into one statement, as a compiler reads them.
std::string Statement(const std::vector<std::string>& lines) {
    // Leading tabs are dropped from each line, the first included, and " &" with the line break
    // becomes one blank: "\tf(a, &" and "\t\tb)" give "f(a, b)". A line holding only tabs would
    // make substr throw, so this is for lines with text.
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string l = lines[i].substr(lines[i].find_first_not_of('\t'));
        if (i + 1 < lines.size()) {
            EXPECT_TRUE(l.ends_with(" &")) << l;
            l.resize(l.size() - 2);
            l += ' ';
        }
        text += l;
    }
    return text;
}

TEST(LineContinuation, LinesWithinTheLimitAreUnchanged) {
    // The limit is inclusive: the third line has 132 characters, and so has the fourth, with three
    // tabs, "! " and 127 letters. The empty line must come back as one empty line, not as none.
    const std::vector<std::string> lines = {
        "",
        "\t\t\tINTEGER(4) FUNCTION IShape_Draw($OBJECT, x)",
        std::string(132, 'x'),
        "\t\t\t! " + std::string(127, 'c'),
    };
    for (const std::string& line : lines) {
        const ContinuedLine continued = ContinueFreeFormLine(line);
        ASSERT_EQ(continued.lines.size(), 1u) << line;
        EXPECT_EQ(continued.lines[0], line);
        EXPECT_TRUE(continued.fits);
    }
}

// A header with fifteen arguments, as a method with fifteen parameters gives it.
TEST(LineContinuation, ArgumentListIsContinuedAfterCommas) {
    // The header comes to 239 characters: 58 up to $OBJECT, 171 for the fifteen arguments and 10
    // for the rest, so at least one break is needed.
    const std::string header =
        "\t\t\tINTEGER(INT_PTR_KIND()) FUNCTION Workbooks_Open($OBJECT" + Arguments(15) + ", $STATUS)";
    ASSERT_GT(header.size(), 132u);
    const ContinuedLine continued = ContinueFreeFormLine(header);
    ExpectWithin(continued, 132);
    ASSERT_GE(continued.lines.size(), 2u);
    EXPECT_EQ(continued.lines[0].substr(0, 3), "\t\t\t");
    for (std::size_t i = 0; i + 1 < continued.lines.size(); ++i)
        EXPECT_EQ(continued.lines[i].substr(continued.lines[i].size() - 3), ", &") << i;
    // Continuation lines are indented one tab deeper than the first and start directly with an
    // argument name. No leading "&" is wanted here, because the breaks lie between tokens.
    for (std::size_t i = 1; i < continued.lines.size(); ++i)
        EXPECT_EQ(continued.lines[i].substr(0, 5), "\t\t\t\tA") << i;
    // Statement strips the leading tabs, so the three tabs of the header are left out of the
    // comparison.
    EXPECT_EQ(Statement(continued.lines), header.substr(3));
}

TEST(LineContinuation, ConcatenationChainBreaksAtItsOperators) {
    // The chain is 185 characters long: 5 of indentation, 14 calls of 11 and 13 operators of 2.
    // The explicit limit of 80 therefore forces at least two breaks.
    std::string chain = "\t\t\t  ";
    for (int i = 0; i < 14; ++i)
        chain += std::string(i ? "//" : "") + "CHAR('C9'X)";
    const ContinuedLine continued = ContinueFreeFormLine(chain, 80);
    ExpectWithin(continued, 80);
    ASSERT_GE(continued.lines.size(), 2u);
    // Every break is at a "//" or a parenthesis, never inside 'C9'.
    for (std::size_t i = 0; i + 1 < continued.lines.size(); ++i) {
        const std::string& l = continued.lines[i];
        EXPECT_TRUE(l.ends_with("// &") || l.ends_with(") &") || l.ends_with("( &")) << l;
    }
}

TEST(LineContinuation, LongCharacterConstantContinuesItsCharacterContext) {
    const std::string value(300, 'v');
    // The doubled quotes stand for quotes within the constant and must survive the split as pairs.
    // The line has 330 characters, more than two full lines of 132, and the 300 letters offer no
    // blank or operator to break at.
    const std::string line = "\t\t\t\t\t$VAL_caption = \"Say \"\"" + value + "\"\"\"";
    const ContinuedLine continued = ContinueFreeFormLine(line);
    ExpectWithin(continued, 132);
    ASSERT_GE(continued.lines.size(), 3u);
    // Inside the constant a line ends with "&" and the next begins with "&" after its tabs.
    std::string constant;
    for (std::size_t i = 0; i < continued.lines.size(); ++i) {
        std::string l = continued.lines[i];
        if (i > 0) {
            const std::size_t amp = l.find_first_not_of('\t');
            // A leading "&" means the constant goes on directly after it, so nothing between the
            // two pieces may be lost or added. Without it the break was between tokens and only
            // the tabs are skipped.
            if (l[amp] == '&')
                l = l.substr(amp + 1);
            else
                l = l.substr(amp);
        }
        if (i + 1 < continued.lines.size()) {
            ASSERT_EQ(l.back(), '&');
            l.pop_back();
            if (!l.empty() && l.back() == ' ')
                l.pop_back();
        }
        constant += l;
    }
    // Removing the blank before a closing "&" can also remove a blank between tokens, so the
    // rebuilt text may differ from the input outside the constant. That is why only the constant
    // is searched for.
    EXPECT_NE(constant.find("\"Say \"\"" + value + "\"\"\""), std::string::npos) << constant;
}

TEST(LineContinuation, TrailingCommentStaysOnTheLastLine) {
    const std::string line = "\t\t\t\tCALL AUTOADDARG(invokeargs" + Arguments(12) + ")\t! note";
    const ContinuedLine continued = ContinueFreeFormLine(line);
    ExpectWithin(continued, 132);
    EXPECT_TRUE(continued.lines.back().ends_with(")\t! note"));
    // Text after a "!" is comment, so an "&" behind it would no longer continue the statement. The
    // comment may therefore stand only after the last break.
    for (std::size_t i = 0; i + 1 < continued.lines.size(); ++i)
        EXPECT_EQ(continued.lines[i].find('!'), std::string::npos);
}

TEST(LineContinuation, ExclamationMarkInsideAConstantIsNoComment) {
    // If the mark inside the quotes were taken for a comment, the statement would seem to end in
    // the middle of the constant. The whole constant on the first line shows that quotes are
    // tracked.
    const std::string line = "\t\t\t\tx = f('a!b'" + Arguments(14) + ")";
    const ContinuedLine continued = ContinueFreeFormLine(line);
    ExpectWithin(continued, 132);
    EXPECT_GE(continued.lines.size(), 2u);
    EXPECT_NE(continued.lines[0].find("'a!b'"), std::string::npos);
}

TEST(LineContinuation, DirectiveForManyNamesBecomesOneLinePerName) {
    std::string names;
    for (int i = 1; i <= 12; ++i)
        names += std::string(i > 1 ? ", " : "") + "Argument" + std::to_string(i);
    const std::string line = "\t\t\t\t!KVR$ ATTRIBUTES VALUE :: " + names;
    const ContinuedLine continued = ContinueFreeFormLine(line);
    ExpectWithin(continued, 132);
    // The directive has 163 characters and is not packed into as few lines as possible: each of
    // the twelve names gets a line with the full prefix, 39 characters for Argument1.
    ASSERT_EQ(continued.lines.size(), 12u);
    EXPECT_EQ(continued.lines[0], "\t\t\t\t!KVR$ ATTRIBUTES VALUE :: Argument1");
    EXPECT_EQ(continued.lines[11], "\t\t\t\t!KVR$ ATTRIBUTES VALUE :: Argument12");
}

TEST(LineContinuation, DirectiveWithALongAliasGetsOneLinePerAttribute) {
    const std::string name(45, 'N');
    // With one name there is nothing to split after the "::", so the attributes are separated. The
    // 135 characters become lines of 76 and 126, both repeating the name.
    const std::string line = "\t\t\t!KVR$ ATTRIBUTES STDCALL, ALIAS:'_" + name + "@16' :: " + name;
    ASSERT_GT(line.size(), 132u);
    const ContinuedLine continued = ContinueFreeFormLine(line);
    ExpectWithin(continued, 132);
    ASSERT_EQ(continued.lines.size(), 2u);
    EXPECT_EQ(continued.lines[0], "\t\t\t!KVR$ ATTRIBUTES STDCALL :: " + name);
    EXPECT_EQ(continued.lines[1], "\t\t\t!KVR$ ATTRIBUTES ALIAS:'_" + name + "@16' :: " + name);
}

// Comment text keeps every byte: the lines read back as the comment, each within the limit.
TEST(LineContinuation, CommentsPastTheLimitGoOnLinesOfTheirOwn) {
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> expected;
    };
    const std::string words = "word " + std::string(120, 'w') + " tail " + std::string(10, 't');
    // In the first case the line ends at 130 characters, since " tail" would make 135. In the
    // second, a tab, "!" and 130 letters fill 132 exactly, and the next line starts with "! "
    // although the original had no blank there. In the third, the statement alone has 127
    // characters but 145 with its comment, so the comment moves up, takes the statement's
    // indentation and loses the tab before it.
    const Case cases[] = {
        {"a comment line wraps at a blank", "\t\t\t! " + words,
         {"\t\t\t! word " + std::string(120, 'w'), "\t\t\t! tail " + std::string(10, 't')}},
        {"a word longer than a line is cut", "\t!" + std::string(200, 'c'),
         {"\t!" + std::string(130, 'c'), "\t! " + std::string(70, 'c')}},
        {"a trailing comment goes above its statement",
         "\t\tPOINTER(" + std::string(55, 'p') + "_PTR, " + std::string(55, 'p') + ")\t! routine pointer",
         {"\t\t! routine pointer",
          "\t\tPOINTER(" + std::string(55, 'p') + "_PTR, " + std::string(55, 'p') + ")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContinuedLine continued = ContinueFreeFormLine(c.line);
        EXPECT_TRUE(continued.fits);
        EXPECT_EQ(continued.lines, c.expected);
    }
    // A continued statement whose last line the comment would push past the limit.
    const std::string statement = "\t\t\tCALL F(" + Arguments(30).substr(2) + ")";
    // With its tab the comment takes 123 characters, leaving 9 for the end of the statement. On
    // its own line, behind three tabs, it has 125 and needs no wrapping.
    const ContinuedLine continued = ContinueFreeFormLine(statement + "\t! " + std::string(120, 'c'));
    ASSERT_GE(continued.lines.size(), 3u);
    EXPECT_EQ(continued.lines[0], "\t\t\t! " + std::string(120, 'c'));
    for (const std::string& line : continued.lines)
        EXPECT_LE(line.size(), kFreeFormLineLimit) << line;
}

// A directive whose one attribute is too long is continued as directives are: "&" at the end,
// the prefix and "&" at the start of the next line, inside the alias's constant where it
// reaches the limit; the pieces make the directive again.
TEST(LineContinuation, LongDirectiveIsContinued) {
    const std::string alias(250, 'a');
    const std::string line = "\t\t\t!KVR$ ATTRIBUTES STDCALL, ALIAS:'" + alias + "' :: f";
    const ContinuedLine continued = ContinueFreeFormLine(line);
    EXPECT_TRUE(continued.fits);
    ASSERT_GE(continued.lines.size(), 3u);
    // Splitting by attribute comes first, so STDCALL has a complete line of its own and the
    // continued ALIAS directive starts at index 1.
    EXPECT_EQ(continued.lines[0], "\t\t\t!KVR$ ATTRIBUTES STDCALL :: f");
    std::string joined;
    for (std::size_t i = 1; i < continued.lines.size(); ++i) {
        const std::string& l = continued.lines[i];
        EXPECT_LE(l.size(), kFreeFormLineLimit) << l;
        std::string_view piece = l;
        // The first piece keeps its tabs and prefix, as they are part of the directive being
        // rebuilt; later pieces repeat them only for the continuation.
        if (i > 1) {
            ASSERT_TRUE(piece.starts_with("\t\t\t!KVR$&")) << l;
            piece.remove_prefix(std::string_view("\t\t\t!KVR$&").size());
        }
        if (i + 1 < continued.lines.size()) {
            ASSERT_TRUE(piece.ends_with("&")) << l;
            piece.remove_suffix(1);
        }
        // A break between tokens leaves a blank on both sides of it.
        if (i > 1 && joined.ends_with(' ') && piece.starts_with(' '))
            piece.remove_prefix(1);
        joined += piece;
    }
    EXPECT_EQ(joined, "\t\t\t!KVR$ ATTRIBUTES ALIAS:'" + alias + "' :: f");
}

TEST(LineContinuation, WriterContinuesCompleteLinesAcrossPieces) {
    std::string out;
    CFreeFormLineWriter writer(&AppendCheckedLine, &out);
    const std::string header = "\t\t\tFUNCTION f(";
    ASSERT_TRUE(writer.Append(header));
    // The function header reaches the writer in 17 pieces, and only the last holds a line feed.
    // The limit must be applied to the line put together, not to a piece, as no piece is too long
    // by itself.
    for (int i = 1; i <= 15; ++i)
        ASSERT_TRUE(writer.Append((i > 1 ? ", " : "") + std::string("Argument") + std::to_string(i)));
    ASSERT_TRUE(writer.Append(")\n\t\t\tEND FUNCTION f\n"));
    ASSERT_TRUE(writer.Append("\t\t\t!KVR$ ATTRIBUTES ALIAS:'" + std::string(140, 'a') + "' :: f"));
    // The directive has no line feed after it, so Finish is what completes it. It is still
    // continued, and no line feed is added at the end.
    ASSERT_TRUE(writer.Finish());
    EXPECT_TRUE(out.starts_with("\t\t\tFUNCTION f(Argument1, "));
    EXPECT_NE(out.find(", &\n\t\t\t\tArgument"), std::string::npos);
    EXPECT_NE(out.find(")\n\t\t\tEND FUNCTION f\n"), std::string::npos);
    EXPECT_NE(out.find("\t\t\t!KVR$&"), std::string::npos);
    EXPECT_FALSE(out.ends_with("\n"));
    EXPECT_TRUE(writer.LongDirectives().empty());
}

// Lines handed on where they lie in a NUL-terminated piece and lines copied out of a view or
// out of pieces put together come out alike.
TEST(LineContinuation, WriterGivesTheSameLinesFromTerminatedPiecesAndViews) {
    const std::string longLine = "\t\tx = f(" + std::string(150, 'a') + ")\r\n";
    // The pieces cover a line ended by CR LF, a line whose line feed comes in the next piece,
    // empty lines, and a last line ending in a CR without a line feed.
    const std::vector<std::string> pieces = {"\tA\n", "\tB\r\n\tC", "\n", longLine, "\n\n",
                                             "\tlast\r"};
    // The flag picks the Append overload: a C string, or a view that promises no NUL. Each run has
    // its own writer and output, so no state carries over.
    const auto run = [&](bool terminated) {
        std::string out;
        CFreeFormLineWriter writer(&AppendCheckedLine, &out);
        for (const std::string& piece : pieces)
            EXPECT_TRUE(terminated ? writer.Append(piece.c_str())
                                   : writer.Append(std::string_view(piece)));
        EXPECT_TRUE(writer.Finish());
        return out;
    };
    const std::string terminated = run(true);
    EXPECT_EQ(terminated, run(false));
    EXPECT_TRUE(terminated.starts_with("\tA\n\tB\r\n\tC\n\t\tx = f("));
    // The breaks inside the long line use CR LF, the ending of that line itself, while the other
    // lines keep their plain line feeds.
    EXPECT_NE(terminated.find("&\r\n\t\t\t"), std::string::npos); // the long line continued
    EXPECT_TRUE(terminated.ends_with("\n\n\tlast\r"));
}

TEST(LineContinuation, WriterPassesOnAFailingOutput) {
    // The context can be null because this output function ignores it.
    CFreeFormLineWriter writer([](void*, std::string_view) { return false; }, nullptr);
    // Without a line feed no line is complete, so the output function has not been needed and
    // Append succeeds. The failure shows in the call that completes the line.
    EXPECT_TRUE(writer.Append("no line feed yet"));
    EXPECT_FALSE(writer.Append("\n"));
}

} // namespace
