// UTF-8 and UTF-16 code units to and from code points, and hexadecimal digits: the one place
// the text conversions, the GUID texts and the registry files decode them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::ole {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point of the UTF-8 sequence at s[i], with i moved past it; nothing, and i as it
// was, for a malformed, truncated or overlong sequence, a surrogate or a value past U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& i);
// The whole text, or nothing when any of it is not UTF-8.
std::optional<std::u16string> DecodeUtf8Strictly(std::string_view s);

void AppendUtf8(std::string& out, char32_t cp);
void AppendUtf16(std::u16string& out, char32_t cp);

// The value of the hexadecimal digit, either case; -1 for any other character.
int HexDigitValue(char32_t c);

} // namespace tarvik::ole
