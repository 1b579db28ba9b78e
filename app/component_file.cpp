// The component file: a text file listing, one per line, the components a command-line run
// keeps, each as a name or as a kind word and a name.
#include "app/command_line_info.h"

#include "app/tarvik_app.h"
#include "app/text_util.h"
#include "platform/api/comptr.h"
#include "resources/string_table.h"
#include "typeinfo/component_catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace tarvik {

namespace {

constexpr int kLineChars = 1023;
// Far more than any type library has components; a file beyond either bound (or an endless
// one such as /dev/zero) is refused as unreadable instead of filling memory.
constexpr std::size_t kMaxLines = 1u << 18;
constexpr std::size_t kMaxBytes = 16u << 20;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

constexpr struct {
    std::int32_t kind;
    std::uint32_t stringId;
} kKindWords[] = {
    {TKIND_ENUM, IDS_KIND_ENUM},           {TKIND_MODULE, IDS_KIND_MODULE},
    {TKIND_INTERFACE, IDS_KIND_INTERFACE}, {TKIND_DISPATCH, IDS_KIND_DISPINTERFACE},
    {TKIND_COCLASS, IDS_KIND_COCLASS},
};

std::int32_t KindOfWord(std::string_view word) {
    for (const auto& w : kKindWords)
        if (EqualsNoCase(word, LoadStringResource(w.stringId)))
            return w.kind;
    return ComponentFilterEntry::kNoKind;
}

// The line as a warning shows it: without its line end, control characters as "?".
std::string PrintableLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return PrintableText(line);
}

// Whether a character follows; a line that ends the file at a read's length is not split.
bool HasMore(std::FILE* file) {
    const int next = std::getc(file);
    if (next == EOF)
        return false;
    std::ungetc(next, file);
    return true;
}

} // namespace

std::string KindWord(std::int32_t typeKind) {
    for (const auto& w : kKindWords)
        if (w.kind == typeKind)
            return LoadStringResource(w.stringId);
    return {};
}

ComponentFilterEntry ParseComponentLine(std::string_view line) {
    std::size_t begin = 0;
    while (begin < line.size() && IsBlankOrTab(line[begin]))
        ++begin;
    std::size_t end = line.size();
    while (end > begin &&
           (IsBlankOrTab(line[end - 1]) || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    const std::string_view text = line.substr(begin, end - begin);

    ComponentFilterEntry entry;
    const std::size_t gap = text.find_first_of(" \t");
    if (gap == std::string_view::npos) {
        entry.m_name = text;
        return entry;
    }
    std::size_t nameBegin = gap + 1;
    while (nameBegin < text.size() && IsBlankOrTab(text[nameBegin]))
        ++nameBegin;
    entry.m_kind = KindOfWord(text.substr(0, gap));
    entry.m_name = text.substr(nameBegin);
    return entry;
}

bool CTarvikCommandLineInfo::IsComponentListed(const ComponentEntry& entry) const {
    const std::string name = ToAnsi(entry.m_name.Get());
    for (const ComponentFilterEntry& filter : m_componentFilter) {
        const bool kindFits = filter.m_kind == ComponentFilterEntry::kAnyKind ||
                              filter.m_kind == static_cast<std::int32_t>(entry.m_typeKind);
        // An empty line selects nothing, not even a component without a name.
        if (kindFits && !filter.m_name.empty() && EqualsNoCase(filter.m_name, name))
            return true;
    }
    return false;
}

// Reads the file in pieces of at most kLineChars characters; each piece is one line. A line
// of the file that is longer is told once, with its number; pieces keep the number of the
// line of the file they come from.
bool CTarvikCommandLineInfo::ReadComponentFile(CTarvikApp& app, ComponentFileLines& lines) {
    UniqueFile file(std::fopen(m_components.c_str(), "r"));
    if (!file) {
        RecordError(IDS_COMPONENT_FILE_CANT_OPEN, m_components);
        return false;
    }
    char buffer[kLineChars + 1];
    std::size_t bytes = 0;
    std::size_t lineNumber = 1;
    bool lineSplit = false;
    bool tooLong = false;
    while (std::fgets(buffer, sizeof buffer, file.get())) {
        lines.pieces.emplace_back(buffer);
        lines.lineNumbers.push_back(lineNumber);
        bytes += lines.pieces.back().size();
        if (lines.pieces.size() > kMaxLines || bytes > kMaxBytes) {
            tooLong = true;
            break;
        }
        if (lines.pieces.back().ends_with('\n')) {
            ++lineNumber;
            lineSplit = false;
        } else if (!lineSplit && HasMore(file.get())) {
            lineSplit = true;
            app.UserInterface().ShowMessage(FormatMessageText(
                LoadStringResource(IDS_COMPONENT_LINE_SPLIT),
                {std::to_string(lineNumber), m_components, std::to_string(kLineChars)}));
        }
    }
    if (tooLong) {
        RecordError(IDS_COMPONENT_FILE_READ_ERROR, m_components);
        m_messageNote = FormatMessageText(LoadStringResource(IDS_COMPONENT_FILE_TOO_LARGE),
                                          {std::to_string(kMaxLines), std::to_string(kLineChars),
                                           std::to_string(kMaxBytes >> 20)});
        return false;
    }
    if (std::ferror(file.get())) {
        RecordError(IDS_COMPONENT_FILE_READ_ERROR, m_components);
        return false;
    }
    return true;
}

void CTarvikCommandLineInfo::ApplyComponentFile(CTarvikApp& app) {
    ComponentFileLines lines;
    if (!ReadComponentFile(app, lines))
        return;
    m_componentFilter.clear();
    m_componentFilter.reserve(lines.pieces.size());
    for (const std::string& line : lines.pieces)
        m_componentFilter.push_back(ParseComponentLine(line));

    WarnOfUnmatchedLines(app, lines);
    KeepComponents(app.m_components, [&](const std::string&, const ComponentEntry& entry) {
        return IsComponentListed(entry);
    });
    m_componentFilter.clear();
}

// A line that selects nothing is not an error, but most often a typo: each one is named.
void CTarvikCommandLineInfo::WarnOfUnmatchedLines(CTarvikApp& app,
                                                  const ComponentFileLines& lines) const {
    std::vector<std::pair<std::int32_t, std::string>> components;
    components.reserve(app.m_components.size());
    for (const auto& [key, entry] : app.m_components)
        components.emplace_back(static_cast<std::int32_t>(entry->m_typeKind),
                                ToAnsi(entry->m_name.Get()));
    for (std::size_t i = 0; i < m_componentFilter.size(); ++i) {
        const ComponentFilterEntry& filter = m_componentFilter[i];
        if (filter.m_name.empty())
            continue;
        const bool matched =
            std::any_of(components.begin(), components.end(), [&](const auto& component) {
                return (filter.m_kind == ComponentFilterEntry::kAnyKind ||
                        filter.m_kind == component.first) &&
                       EqualsNoCase(filter.m_name, component.second);
            });
        if (!matched)
            app.ReportWarning(
                FormatMessageText(LoadStringResource(IDS_COMPONENT_LINE_UNMATCHED),
                                  {std::to_string(lines.lineNumbers[i]), m_components,
                                   PrintableLine(lines.pieces[i])}));
    }
}

} // namespace tarvik
