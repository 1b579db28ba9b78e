#include "generator/line_continuation.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace tarvik {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t IndentLength(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    return i;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A directive: "!" then letters then "$" after the indentation, as in "!KVR$".
std::size_t DirectivePrefixLength(std::string_view line, std::size_t at) {
    // Gives the length of the prefix from "!" through "$", or 0 when there is none: 5 for "!KVR$".
    // At least one letter is required, so "!$" gives 0 and is handled as a comment.
    if (at >= line.size() || line[at] != '!')
        return 0;
    std::size_t i = at + 1;
    while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i])))
        ++i;
    if (i == at + 1 || i >= line.size() || line[i] != '$')
        return 0;
    return i + 1 - at;
}

// Where each character of a statement stands: in a character constant or not, and where the
// trailing comment starts.
struct StatementScan {
    // Both vectors have one entry per character of the line; characters from the comment on stay
    // false.
    std::vector<bool> inConstant; // the character belongs to a constant, quotes included
    std::vector<bool> opensConstant;
    std::size_t commentAt = std::string_view::npos;
};

// Walks the line with the open quote character as its only state. A "!" inside a constant
// therefore starts no comment, and the other kind of quote inside a constant is plain text. A
// constant that is not closed runs to the end of the line.
StatementScan ScanStatement(std::string_view line) {
    StatementScan scan;
    scan.inConstant.assign(line.size(), false);
    scan.opensConstant.assign(line.size(), false);
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            scan.inConstant[i] = true;
            if (c == quote) {
                if (i + 1 < line.size() && line[i + 1] == quote)
                    scan.inConstant[++i] = true; // a doubled quote stays inside
                else
                    quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            scan.inConstant[i] = true;
            scan.opensConstant[i] = true;
        } else if (c == '!') {
            scan.commentAt = i;
            break;
        }
    }
    return scan;
}

// A Token break ends the line with " &" and the next line starts afresh; a Split break ends it
// with "&" and the next line must begin with "&", so that the text joins without a gap.
enum class Break { Token, Split };

// Where a continued statement line may end: before index at (the next line starts there).
struct BreakPoint {
    std::size_t at;
    Break kind;
};

// Token boundaries: a blank outside constants, after "," or "(", around "//". Inside a
// constant (not at its opening quote, not between a doubled quote) the constant is split.
std::vector<BreakPoint> BreakPoints(std::string_view code, const StatementScan& scan,
                                    std::size_t from) {
    std::vector<BreakPoint> points;
    // Starts after the indentation, so no line consists of the indentation alone. The points come
    // out in ascending order, which ContinueStatement relies on.
    for (std::size_t i = from + 1; i < code.size(); ++i) {
        if (scan.inConstant[i]) {
            const bool afterOpening = scan.opensConstant[i - 1];
            // Two equal quotes side by side stand for one quote character; a break between them
            // would make the first one look like the end of the constant.
            const bool doubledQuote = code[i] == code[i - 1] && (code[i] == '\'' || code[i] == '"') &&
                                      !scan.opensConstant[i - 1];
            if (!scan.opensConstant[i] && !afterOpening && !doubledQuote && scan.inConstant[i - 1])
                points.push_back({i, Break::Split});
            else if (scan.opensConstant[i])
                points.push_back({i, Break::Token});
            continue;
        }
        if (scan.inConstant[i - 1]) {
            points.push_back({i, Break::Token}); // just after a constant
            continue;
        }
        const char previous = code[i - 1];
        // True both before and after the concatenation operator, but not between its two slashes.
        const bool slashes = code.substr(i, 2) == "//" || (i >= 2 && code.substr(i - 2, 2) == "//");
        if (IsBlank(code[i]) || previous == ',' || previous == '(' || slashes)
            points.push_back({i, Break::Token});
    }
    return points;
}

ContinuedLine ContinueCode(std::string_view line, const StatementScan& scan, std::size_t codeEnd,
                           std::size_t limit);

// A statement whose trailing comment would pass the limit: the comment on lines of its own
// above it, at the statement's indentation, and the statement without it.
ContinuedLine CommentAbove(std::string_view line, const StatementScan& scan, std::size_t codeEnd,
                           std::size_t limit) {
    const std::size_t indent = IndentLength(line);
    const std::string comment =
        std::string(line.substr(0, indent)) + std::string(TrimBlanks(line.substr(scan.commentAt)));
    ContinuedLine result{WrapCommentLine(comment, limit), true};
    ContinuedLine code = codeEnd <= limit ? ContinuedLine{{std::string(line.substr(0, codeEnd))}, true}
                                          : ContinueCode(line.substr(0, codeEnd), scan, codeEnd, limit);
    result.lines.insert(result.lines.end(), code.lines.begin(), code.lines.end());
    return result;
}

ContinuedLine ContinueStatement(std::string_view line, std::size_t limit) {
    const StatementScan scan = ScanStatement(line);
    std::size_t codeEnd = scan.commentAt == std::string_view::npos ? line.size() : scan.commentAt;
    while (codeEnd > 0 && IsBlank(line[codeEnd - 1]))
        --codeEnd;
    if (codeEnd <= limit) {
        if (scan.commentAt != std::string_view::npos)
            return CommentAbove(line, scan, codeEnd, limit);
        return ContinuedLine{{std::string(line)}, true};
    }
    ContinuedLine result = ContinueCode(line, scan, codeEnd, limit);
    if (result.lines.back().size() > limit && scan.commentAt != std::string_view::npos)
        return CommentAbove(line, scan, codeEnd, limit);
    return result;
}

// The code before codeEnd continued at token boundaries; the rest of the line (blanks and a
// comment) stays after the last physical line.
ContinuedLine ContinueCode(std::string_view line, const StatementScan& scan, std::size_t codeEnd,
                           std::size_t limit) {
    ContinuedLine result;
    const std::string_view code = line.substr(0, codeEnd);
    const std::string_view comment = line.substr(codeEnd);
    const std::size_t indent = IndentLength(line);
    const std::string continuation = std::string(line.substr(0, indent)) + "\t";
    const std::vector<BreakPoint> points = BreakPoints(code, scan, indent);

    std::size_t start = 0;       // where the current physical line's text begins in code
    std::string prefix;          // what the current physical line starts with before it
    std::size_t next = 0;        // index into points
    while (prefix.size() + (codeEnd - start) > limit) {
        std::optional<BreakPoint> token;
        std::optional<BreakPoint> split;
        for (std::size_t p = next; p < points.size(); ++p) {
            const BreakPoint& bp = points[p];
            if (bp.at <= start)
                continue;
            std::size_t end = bp.at;
            if (bp.kind == Break::Token)
                while (end > start && IsBlank(code[end - 1]))
                    --end;
            const std::size_t width = prefix.size() + (end - start) + (bp.kind == Break::Token ? 2 : 1);
            if (width > limit)
                break;
            if (end == start)
                continue;
            (bp.kind == Break::Token ? token : split) = bp;
        }
        std::optional<BreakPoint> chosen = token ? token : split;
        if (!chosen) {
            // No boundary fits (a token longer than the line): split the token itself.
            const std::size_t room = limit > prefix.size() + 1 ? limit - prefix.size() - 1 : 1;
            chosen = BreakPoint{start + std::max<std::size_t>(room, 1), Break::Split};
        }
        if (chosen->kind == Break::Token) {
            std::size_t end = chosen->at;
            while (end > start && IsBlank(code[end - 1]))
                --end;
            result.lines.push_back(prefix + std::string(code.substr(start, end - start)) + " &");
            start = chosen->at;
            while (start < codeEnd && IsBlank(code[start]))
                ++start;
            prefix = continuation;
        } else {
            result.lines.push_back(prefix + std::string(code.substr(start, chosen->at - start)) + "&");
            start = chosen->at;
            prefix = continuation + "&";
        }
        while (next < points.size() && points[next].at <= start)
            ++next;
    }
    result.lines.push_back(prefix + std::string(code.substr(start)) + std::string(comment));
    return result;
}

// Splits at commas outside quotes and trims each item. A doubled quote closes and at once reopens
// the constant, so a comma after it still counts as inside. An empty text gives one empty item.
std::vector<std::string_view> SplitList(std::string_view text) {
    std::vector<std::string_view> items;
    char quote = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            items.push_back(TrimBlanks(text.substr(from, i - from)));
            from = i + 1;
        }
    }
    items.push_back(TrimBlanks(text.substr(from)));
    return items;
}

std::string Join(const std::vector<std::string_view>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            text += ", ";
        text += items[i];
    }
    return text;
}

bool AllWithin(const std::vector<std::string>& lines, std::size_t limit) {
    for (const std::string& l : lines)
        if (l.size() > limit)
            return false;
    return true;
}

// Where a directive line that is too long ends: the last blank outside a character constant
// with room for " &" after it (a token break), else inside the constant where it reaches the
// room for "&" (a split), else at that room whatever it cuts. from: where the text starts.
BreakPoint DirectiveBreak(std::string_view line, std::size_t from, std::size_t limit) {
    std::size_t blank = 0;
    char quote = 0;
    for (std::size_t i = from; i < line.size() && i + 2 <= limit; ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (IsBlank(c) && i > from) {
            blank = i;
        }
    }
    if (blank)
        return {blank, Break::Token};
    std::size_t at = std::max(from + 1, limit - 1);
    // A doubled quote stays on one line.
    if (at < line.size() && at > from && (line[at] == '\'' || line[at] == '"') &&
        line[at - 1] == line[at])
        --at;
    return {at, Break::Split};
}

// A directive line over the limit continued as the compiler reads a directive's continuation:
// the line ends with "&" and the next begins with the directive's prefix and "&", directly
// followed by the characters of a constant that goes on, or by a blank and the next token.
std::vector<std::string> ContinueDirectiveLine(std::string_view line, std::size_t prefixEnd,
                                               std::size_t limit) {
    const std::string continuation = std::string(line.substr(0, prefixEnd)) + "&";
    std::vector<std::string> lines;
    std::string rest(line);
    std::size_t from = prefixEnd;
    while (rest.size() > limit && limit > continuation.size() + 4) {
        const BreakPoint at = DirectiveBreak(rest, from, limit);
        if (at.kind == Break::Token) {
            std::size_t end = at.at;
            while (end > from && IsBlank(rest[end - 1]))
                --end;
            lines.push_back(rest.substr(0, end) + " &");
            std::string_view next = std::string_view(rest).substr(at.at);
            rest = continuation + " " + std::string(TrimBlanks(next));
        } else {
            lines.push_back(rest.substr(0, at.at) + "&");
            rest = continuation + rest.substr(at.at);
        }
        from = continuation.size();
    }
    lines.push_back(rest);
    return lines;
}

// "prefix ATTRIBUTES a1, a2 :: n1, n2": one line per name, and if that is not enough one line
// per name and attribute. Attributes given on several lines for one name add up. A line that
// is still too long is continued.
ContinuedLine ContinueDirective(std::string_view line, std::size_t prefixEnd, std::size_t limit) {
    ContinuedLine unchanged{ContinueDirectiveLine(line, prefixEnd, limit), true};
    std::size_t at = prefixEnd;
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    constexpr std::string_view kAttributes = "ATTRIBUTES";
    if (line.size() - at < kAttributes.size())
        return unchanged;
    for (std::size_t i = 0; i < kAttributes.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[at + i])) != kAttributes[i])
            return unchanged;
    const std::size_t attributesAt = at + kAttributes.size();
    const std::size_t colons = line.find("::", attributesAt);
    if (colons == std::string_view::npos || attributesAt >= line.size() ||
        !IsBlank(line[attributesAt]))
        return unchanged;
    std::size_t midStart = colons;
    while (midStart > attributesAt && IsBlank(line[midStart - 1]))
        --midStart;
    std::size_t namesAt = colons + 2;
    while (namesAt < line.size() && IsBlank(line[namesAt]))
        ++namesAt;
    const std::string head(line.substr(0, attributesAt + 1));
    const std::string mid(line.substr(midStart, namesAt - midStart));
    const auto attributes = SplitList(line.substr(attributesAt + 1, midStart - attributesAt - 1));
    const auto names = SplitList(line.substr(namesAt));

    ContinuedLine perName;
    for (std::string_view name : names)
        perName.lines.push_back(head + Join(attributes) + mid + std::string(name));
    if (AllWithin(perName.lines, limit))
        return perName;
    ContinuedLine perAttribute;
    for (std::string_view name : names)
        for (std::string_view attribute : attributes)
            perAttribute.lines.push_back(head + std::string(attribute) + mid + std::string(name));
    if (AllWithin(perAttribute.lines, limit))
        return perAttribute;
    ContinuedLine continued;
    for (const std::string& one : perAttribute.lines)
        for (std::string& part : ContinueDirectiveLine(one, prefixEnd, limit))
            continued.lines.push_back(std::move(part));
    return continued;
}

} // namespace

ContinuedLine ContinueFreeFormLine(std::string_view line, std::size_t limit) {
    if (line.size() <= limit)
        return ContinuedLine{{std::string(line)}, true};
    const std::size_t indent = IndentLength(line);
    if (const std::size_t prefix = DirectivePrefixLength(line, indent))
        return ContinueDirective(line, indent + prefix, limit);
    if (indent < line.size() && line[indent] == '!')
        return ContinuedLine{WrapCommentLine(line, limit), true};
    return ContinueStatement(line, limit);
}

std::vector<std::string> WrapCommentLine(std::string_view line, std::size_t limit) {
    const std::size_t bang = line.find('!');
    if (line.size() <= limit || bang == std::string_view::npos || bang + 8 > limit)
        return {std::string(line)};
    // The lines that go on are comments at the same place: the indentation, "! ".
    const std::string lead = std::string(line.substr(0, bang)) + "! ";
    std::vector<std::string> lines;
    std::string rest(line);
    std::size_t textAt = bang + 1;
    while (rest.size() > limit) {
        std::size_t at = rest.find_last_of(" \t", limit);
        if (at == std::string::npos || at <= textAt)
            at = limit;
        std::size_t end = at;
        while (end > textAt && IsBlank(rest[end - 1]))
            --end;
        lines.push_back(rest.substr(0, end));
        rest = lead + std::string(TrimBlanks(std::string_view(rest).substr(at)));
        textAt = lead.size();
    }
    lines.push_back(std::move(rest));
    return lines;
}

namespace {

// Where a line that is too long is broken: after the last ", " outside a character constant
// that leaves room for "&"; npos when there is none. inQuote tells whether the cut at the
// limit falls inside a character constant.
std::size_t CommaBreak(std::string_view text, std::size_t limit, bool& inQuote) {
    std::size_t best = std::string_view::npos;
    char quote = 0;
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',' && i + 1 < text.size() && text[i + 1] == ' ') {
            best = i + 1;
        }
    }
    inQuote = quote != 0;
    return best;
}

} // namespace

std::vector<std::string> ContinueAfterCommas(std::string_view indent, std::string_view text,
                                             std::string_view continuationIndent,
                                             std::size_t limit) {
    std::string pad(indent);
    std::string rest(text);
    std::vector<std::string> lines;
    bool continued = false;
    while (pad.size() + rest.size() > limit && pad.size() + 2 < limit) {
        if (rest.starts_with("!")) {
            std::vector<std::string> wrapped = WrapCommentLine(pad + rest, limit);
            lines.insert(lines.end(), wrapped.begin(), wrapped.end());
            return lines;
        }
        const std::size_t room = limit - pad.size() - 2;
        bool inQuote = false;
        const std::size_t at = CommaBreak(rest, room, inQuote);
        if (at != std::string::npos) {
            lines.push_back(pad + rest.substr(0, at) + "&");
            rest.erase(0, at + 1);
        } else if (inQuote) {
            // Inside a character constant the next line goes on with "&".
            lines.push_back(pad + rest.substr(0, room) + "&");
            rest = "&" + rest.substr(room);
        } else {
            break;
        }
        if (!continued) {
            pad += continuationIndent;
            continued = true;
        }
    }
    lines.push_back(pad + rest);
    return lines;
}

bool CFreeFormLineWriter::AppendPiece(std::string_view piece, bool terminated) {
    while (!piece.empty()) {
        const void* found = std::memchr(piece.data(), '\n', piece.size());
        if (found == nullptr) {
            m_pending.append(piece);
            return true;
        }
        const std::size_t lineEnd = static_cast<const char*>(found) - piece.data() + 1;
        if (!AppendLine(piece.substr(0, lineEnd), terminated && lineEnd == piece.size()))
            return false;
        piece.remove_prefix(lineEnd);
    }
    return true;
}

namespace {

// The first line feed of text, else its terminating NUL.
const char* LineFeedOrEnd(const char* text) {
#ifdef __GLIBC__
    return strchrnul(text, '\n');
#else
    return text + std::strcspn(text, "\n");
#endif
}

} // namespace

// One scan finds both each line's end and the piece's end.
bool CFreeFormLineWriter::Append(const char* piece) {
    for (;;) {
        const char* stop = LineFeedOrEnd(piece);
        if (*stop == '\0') {
            m_pending.append(piece, stop);
            return true;
        }
        const char* next = stop + 1;
        const bool last = *next == '\0';
        if (!AppendLine(std::string_view(piece, next), last))
            return false;
        if (last)
            return true;
        piece = next;
    }
}

bool CFreeFormLineWriter::AppendOneLine(std::string_view piece) {
    if (piece.empty() || piece.back() != '\n') {
        m_pending.append(piece);
        return true;
    }
    return AppendLine(piece, true);
}

bool CFreeFormLineWriter::AppendLine(std::string_view line, bool terminated) {
    if (m_pending.empty()) // the usual case: the whole line lies in the piece
        return WriteLine(line, true, terminated);
    // The pending buffer keeps its room from line to line.
    m_pending.append(line);
    const bool written = WriteLine(m_pending, true, true);
    m_pending.clear();
    return written;
}

bool CFreeFormLineWriter::Finish() {
    if (m_pending.empty())
        return true;
    const bool written = WriteLine(m_pending, false, true);
    m_pending.clear();
    return written;
}

bool CFreeFormLineWriter::WriteLine(std::string_view line, bool lineFeed, bool terminated) {
    // The line's ending (a carriage return before the line feed is not a column).
    std::size_t endingLength = lineFeed ? 1 : 0;
    if (line.size() > endingLength && line[line.size() - endingLength - 1] == '\r')
        ++endingLength;
    if (line.size() - endingLength <= m_limit) // the usual line goes out as it is
        return Hand(line, terminated);
    const std::size_t bodyLength = line.size() - endingLength;
    return WriteContinued(line.substr(0, bodyLength), line.substr(bodyLength));
}

bool CFreeFormLineWriter::WriteContinued(std::string_view line, std::string_view ending) {
    const bool carriageReturn = !ending.empty() && ending.front() == '\r';
    // line may lie in m_pending, which stays as it is until the line is written.
    ContinuedLine continued = ContinueFreeFormLine(line, m_limit);
    if (!continued.fits)
        m_longDirectives.emplace_back(line);
    for (std::size_t i = 0; i < continued.lines.size(); ++i) {
        const bool last = i + 1 == continued.lines.size();
        std::string& text = continued.lines[i];
        text.append(last ? ending : (carriageReturn ? "\r\n" : "\n"));
        if (!m_output(m_context, text))
            return false;
    }
    return true;
}

bool CFreeFormLineWriter::Hand(std::string_view text, bool terminated) {
    if (terminated)
        return m_output(m_context, text);
    m_text.assign(text);
    return m_output(m_context, m_text);
}

} // namespace tarvik
