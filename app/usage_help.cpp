#include "app/usage_help.h"

#include "app/text_util.h"
#include "resources/string_table.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <vector>

namespace tarvik {

namespace {

constexpr std::string_view kKindValues[] = {"COM", "AUTO", "DLL"};
constexpr std::string_view kFortranValues[] = {"90", "2003"};

// The options as a help line writes them, for the closest right one to a wrong one.
struct OptionSpelling {
    std::string_view name; // as ParseOption compares it
    std::string_view shown;
    bool takesValue;
    std::span<const std::string_view> values; // a value of a few; empty: any value
};

constexpr OptionSpelling kOptionSpellings[] = {
    {"CLSID", "/CLSID", false, {}},
    {"PROGID", "/PROGID", false, {}},
    {"KIND", "/KIND", true, kKindValues},
    {"FORTRAN", "/FORTRAN", true, kFortranValues},
    {"COMPONENTS", "/COMPONENTS", true, {}},
    {"MODULE", "/MODULE", true, {}},
    {"SOURCE", "/SOURCE", true, {}},
    {"LCID", "/LCID", true, {}},
    {"VERSION", "/VERSION", true, {}},
    {"TEST", "/TEST", false, {}},
    {"WHAT", "/WHAT", false, {}},
    {"HELP", "/HELP", false, {}},
    {"OUTPUT", "--output", true, {}},
    {"LIST", "--list", false, {}},
};

// Names longer than this are never near an option.
constexpr std::size_t kLongestNearName = 32;

// The number of one-character edits from a to b, case-blind.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                              std::toupper(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A typo of an option: at most two edits and fewer than half its letters, or the start of
// an option's name of at least three letters.
const OptionSpelling* ClosestOption(std::string_view name) {
    if (name.size() > kLongestNearName)
        return nullptr;
    const OptionSpelling* closest = nullptr;
    std::size_t best = 3;
    for (const OptionSpelling& option : kOptionSpellings) {
        const std::size_t distance = EditDistance(name, option.name);
        if (distance < best && distance * 2 < name.size()) {
            best = distance;
            closest = &option;
        }
    }
    if (closest || name.size() < 3)
        return closest;
    for (const OptionSpelling& option : kOptionSpellings)
        if (StartsWithNoCase(option.name, name))
            return &option;
    return nullptr;
}

// The right value nearest to value: one edit away, or one that starts the other.
std::optional<std::string_view> ClosestValue(std::string_view value,
                                             std::span<const std::string_view> values) {
    if (value.empty() || value.size() > kLongestNearName)
        return std::nullopt;
    for (std::string_view right : values)
        if (EditDistance(value, right) <= 1 || StartsWithNoCase(value, right) ||
            StartsWithNoCase(right, value))
            return right;
    return std::nullopt;
}

const OptionSpelling* OptionNamed(std::string_view name) {
    for (const OptionSpelling& option : kOptionSpellings)
        if (EqualsNoCase(name, option.name))
            return &option;
    return nullptr;
}

// The option written with its value, as the suggestion shows it.
std::string WithValue(const OptionSpelling& option, std::string_view value) {
    const char separator = option.shown.starts_with("--") ? '=' : ':';
    return std::string(option.shown) + separator + std::string(value);
}

} // namespace

OptionText SplitOption(std::string_view text) {
    OptionText option{text, {}, false, ':'};
    std::size_t sep = text.find(':');
    if (sep == std::string_view::npos)
        sep = text.find('=');
    if (sep != std::string_view::npos) {
        option = {text.substr(0, sep), text.substr(sep + 1), true, text[sep]};
    }
    return option;
}

std::string DidYouMean(const std::string& right) {
    return FormatMessageText(LoadStringResource(IDS_DID_YOU_MEAN), {right});
}

std::string ValueGiven(std::string_view value) {
    return FormatMessageText(LoadStringResource(IDS_VALUE_GIVEN), {value});
}

// The help line of an option written wrong: the option meant, with its value.
std::string UnknownOptionHelp(const OptionText& option) {
    // "/MODULE=A:B" is split at the ":", which comes first: the value meant is "A:B".
    if (const std::size_t equals = option.name.find('='); equals != std::string_view::npos)
        if (const OptionSpelling* named = OptionNamed(option.name.substr(0, equals));
            named && named->takesValue && option.hasValue)
            return DidYouMean(WithValue(*named, std::string(option.name.substr(equals + 1)) +
                                                    option.separator + std::string(option.value)));
    const OptionSpelling* closest = ClosestOption(option.name);
    if (!closest)
        return {};
    if (closest->takesValue && option.hasValue)
        return DidYouMean(WithValue(*closest, option.value));
    return DidYouMean(std::string(closest->shown));
}

// The help line of a value that is not one of a few: the one meant, else the value given.
std::string BadValueHelp(const OptionText& option) {
    const OptionSpelling* spelling = OptionNamed(option.name);
    if (spelling && !spelling->values.empty())
        if (const auto right = ClosestValue(option.value, spelling->values))
            return DidYouMean(WithValue(*spelling, *right));
    return ValueGiven(option.value);
}

std::string MissingValueHelp(const OptionText& option, std::string_view next, bool nextIsLast) {
    const OptionSpelling* spelling = OptionNamed(option.name);
    if (option.hasValue || !spelling || !spelling->takesValue || next.empty())
        return {};
    if (spelling->values.empty())
        return nextIsLast ? std::string() : DidYouMean(WithValue(*spelling, next));
    for (std::string_view right : spelling->values)
        if (EqualsNoCase(next, right))
            return DidYouMean(WithValue(*spelling, right));
    return {};
}

} // namespace tarvik
