// Free-form source lines within the column limit: a statement line that is too long is
// continued with "&" at token boundaries (inside a character constant with the continuation
// that keeps the character context), and a directive line naming several entities or
// attributes becomes several directive lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

inline constexpr std::size_t kFreeFormLineLimit = 132;

struct ContinuedLine {
    std::vector<std::string> lines; // the physical lines, without line feeds
    bool fits = true;               // false: a directive that no split brings within the limit
};

// One source line (without its line feed) as physical lines of at most limit columns, a tab
// counting as one column. A line within the limit, a comment line, and a statement whose
// trailing comment alone passes the limit come back unchanged. A directive that cannot be
// split comes back unchanged, with fits false.
ContinuedLine ContinueFreeFormLine(std::string_view line, std::size_t limit = kFreeFormLineLimit);

// Collects text in pieces and hands on complete lines, each continued as above, with their
// line feeds; Finish hands on a last line without a line feed. The output function gives
// false on failure, which Append and Finish pass on; its text is NUL-terminated.
class CFreeFormLineWriter {
public:
    using Output = std::function<bool(const std::string&)>;

    explicit CFreeFormLineWriter(Output output, std::size_t limit = kFreeFormLineLimit)
        : m_output(std::move(output)), m_limit(limit) {}

    bool Append(std::string_view piece);
    bool Finish();
    // Directive lines that stayed over the limit, as written.
    const std::vector<std::string>& LongDirectives() const { return m_longDirectives; }

private:
    bool WriteLine(std::string_view line, bool lineFeed);

    Output m_output;
    std::size_t m_limit;
    std::string m_pending;
    std::string m_text; // the physical line being handed on, with its line feed
    std::vector<std::string> m_longDirectives;
};

} // namespace tarvik
