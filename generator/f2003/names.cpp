#include "generator/f2003/names.h"

#include "generator/fortran_text.h"

#include <algorithm>
#include <cctype>

namespace tarvik::f2003 {

std::string LibraryName(std::string name) {
    if (!name.empty() && (name[0] == '$' || name[0] == '_'))
        name = "U_" + name.substr(1);
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    return name;
}

std::string HelperName(std::string_view base, std::string_view suffix) {
    std::string name = LibraryName(std::string(base));
    if (name.size() + suffix.size() > kMaxNameLength)
        name.resize(kMaxNameLength - std::min(suffix.size(), kMaxNameLength));
    return name + std::string(suffix);
}

std::string Folded(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string Quoted(std::string_view text) {
    return "\"" + QuotedText(text) + "\"";
}

} // namespace tarvik::f2003
