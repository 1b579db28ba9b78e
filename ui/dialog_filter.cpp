#include "ui/dialog_filter.h"

namespace tarvik::dialog {

namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto bar = text.find(separator, start);
        pieces.push_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos)
            return pieces;
        start = bar + 1;
    }
}

std::vector<std::string> Patterns(std::string_view text) {
    std::vector<std::string> patterns;
    for (std::string_view piece : Split(text, ';')) {
        piece = Trim(piece);
        if (!piece.empty())
            patterns.emplace_back(piece);
    }
    return patterns;
}

// "Type libraries (*.tlb;*.olb)" -> "Type libraries".
std::string_view WithoutPatternList(std::string_view description) {
    if (description.empty() || description.back() != ')')
        return description;
    const auto open = description.rfind('(');
    if (open == std::string_view::npos || open == 0)
        return description;
    return Trim(description.substr(0, open));
}

} // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view text) {
    std::vector<FileFilter> filters;
    const std::vector<std::string_view> pieces = Split(text, '|');
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const std::string_view description = Trim(pieces[i]);
        if (description.empty())
            break;
        std::vector<std::string> patterns = Patterns(pieces[i + 1]);
        if (!patterns.empty())
            filters.push_back({std::string(description), std::move(patterns)});
    }
    return filters;
}

std::vector<std::string> NameFilters(std::string_view text) {
    std::vector<std::string> names;
    for (const FileFilter& filter : ParseFileFilter(text)) {
        std::string name(WithoutPatternList(filter.description));
        name += " (";
        for (std::size_t i = 0; i < filter.patterns.size(); ++i) {
            if (i)
                name += ' ';
            name += filter.patterns[i] == "*.*" ? std::string("*") : filter.patterns[i];
        }
        name += ')';
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace tarvik::dialog
