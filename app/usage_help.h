// The second line of a usage error: the closest right option to one written wrong, or the
// value given when it is not a right one.
#pragma once

#include <string>
#include <string_view>

namespace tarvik {

// An option's text split at its first ":", else at its first "=".
struct OptionText {
    std::string_view name;
    std::string_view value;
    bool hasValue = false;
    char separator = ':';
};

OptionText SplitOption(std::string_view text);

// "Did you mean right?"
std::string DidYouMean(const std::string& right);
// The value as given, quoted.
std::string ValueGiven(std::string_view value);
// An option that no option is named: the one meant, with the value given; "" when none is
// near.
std::string UnknownOptionHelp(const OptionText& option);
// A value that is not one of the option's few: the one meant, else the value as given.
std::string BadValueHelp(const OptionText& option);
// An option that needs a value, written without one and followed by the argument next, which
// is no option ("--kind auto"): the two joined; "" when next is not likely its value (the
// typeinfo-name, last, for an option that takes any value).
std::string MissingValueHelp(const OptionText& option, std::string_view next, bool nextIsLast);

} // namespace tarvik
