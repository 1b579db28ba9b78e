// Conversions between UTF-16 and a named narrow code set, beneath WideToAnsi and FromAnsi.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::ole {

// Characters the code set cannot hold, and unpaired surrogates, become '?'. A code set
// that iconv does not know is treated as UTF-8.
std::string NarrowInCodeSet(std::u16string_view s, const std::string& codeSet);
// Bytes without meaning in the code set become U+FFFD.
std::u16string WideFromCodeSet(const std::string& s, const std::string& codeSet);

} // namespace tarvik::ole
