// Free-form source lines within the column limit: a statement line that is too long is
// continued with "&" at token boundaries (inside a character constant with the continuation
// that keeps the character context), and a directive line naming several entities or
// attributes becomes several directive lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

inline constexpr std::size_t kFreeFormLineLimit = 132;

struct ContinuedLine {
    std::vector<std::string> lines; // the physical lines, without line feeds
    bool fits = true;               // false: a line that no split brings within the limit
};

// One source line (without its line feed) as physical lines of at most limit columns, a tab
// counting as one column; a line within the limit comes back unchanged. A statement is
// continued with "&"; a trailing comment that would pass the limit goes on lines of its own
// above the statement; a comment line is wrapped into comment lines at blanks; a directive
// naming several entities or attributes becomes several directive lines, and one that is
// still too long is continued ("&" at the end, the prefix and "&" at the start of the next).
ContinuedLine ContinueFreeFormLine(std::string_view line, std::size_t limit = kFreeFormLineLimit);

// A comment line (indentation, "!" and text) as comment lines of at most limit columns, broken
// at blanks (or at the limit, for a word that is longer); the lines after the first are the
// indentation, "! " and the text that goes on.
std::vector<std::string> WrapCommentLine(std::string_view line,
                                         std::size_t limit = kFreeFormLineLimit);

// A statement given as its indentation and its text, as physical lines of at most limit
// columns in the layout of text that is written with blanks: a line over the limit ends after
// the last ", " that leaves room for "&" (inside a character constant at the limit, with "&"
// on both lines), and the lines that continue it are indented by continuationIndent more. A
// comment line over the limit is wrapped (WrapCommentLine); a statement with no place to break
// stays whole.
std::vector<std::string> ContinueAfterCommas(std::string_view indent, std::string_view text,
                                             std::string_view continuationIndent = "    ",
                                             std::size_t limit = kFreeFormLineLimit);

// Collects text in pieces and hands on complete lines, each continued as above, with their
// line feeds; Finish hands on a last line without a line feed. The output function gives
// false on failure, which Append and Finish pass on; the text it gets is one physical line (a
// line feed, if any, is its last byte) and is followed by a NUL.
// A line that fits and ends a NUL-terminated piece is handed on where it lies, uncopied.
class CFreeFormLineWriter {
public:
    using Output = bool (*)(void* context, std::string_view text);

    CFreeFormLineWriter(Output output, void* context, std::size_t limit = kFreeFormLineLimit)
        : m_output(output), m_context(context), m_limit(limit) {}

    bool Append(std::string_view piece) { return AppendPiece(piece, false); }
    // piece is NUL-terminated.
    bool Append(const char* piece);
    // piece is NUL-terminated and holds at most one line feed, as its last byte.
    bool AppendOneLine(std::string_view piece);
    bool Finish();
    // Directive lines that stayed over the limit, as written.
    const std::vector<std::string>& LongDirectives() const { return m_longDirectives; }

private:
    bool AppendPiece(std::string_view piece, bool terminated);
    // line ends with its line feed; terminated: it ends the piece, and a NUL follows it.
    bool AppendLine(std::string_view line, bool terminated);
    // line is one line, its line feed included when lineFeed; terminated: a NUL follows it.
    bool WriteLine(std::string_view line, bool lineFeed, bool terminated);
    bool WriteContinued(std::string_view line, std::string_view ending);
    bool Hand(std::string_view text, bool terminated);

    Output m_output;
    void* m_context;
    std::size_t m_limit;
    std::string m_pending;
    std::string m_text; // a physical line that had to be copied, with its line feed
    std::vector<std::string> m_longDirectives;
};

} // namespace tarvik
