// File-dialog filters written as "description|pattern|description|pattern||": a bar
// separates a description from its patterns ("*.tlb;*.olb"), and two bars end the list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvik::dialog {

struct FileFilter {
    std::string description; // trimmed
    std::vector<std::string> patterns;
};

// The pairs up to the first empty description; a description without a pattern is dropped.
std::vector<FileFilter> ParseFileFilter(std::string_view text);

// One name filter per pair, "description (pattern pattern)", as toolkits on Linux take
// them: a parenthesised pattern list already ending the description is replaced, and "*.*"
// becomes "*" (a file name need not have a dot).
std::vector<std::string> NameFilters(std::string_view text);

} // namespace tarvik::dialog
