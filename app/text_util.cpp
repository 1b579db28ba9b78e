/*
 * Case-blind comparison, number reading and path splitting, built on a few ASCII helpers that
 * ignore the locale. The number readers skip blanks and then stop at the first character that is
 * no digit, so trailing text is no error. For standard output the resource number must come off
 * before the path is split, since its backslash would pass for a directory separator: "lib.dll\2"
 * would give "2" instead of "lib".
 */
#include "app/text_util.h"

#include <algorithm>
#include <limits>

namespace tarvik {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::size_t SkipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// The size test comes first: with a longer ending the subtraction would wrap and substr would
// throw.
bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() &&
           EqualsNoCase(text.substr(text.size() - ending.size()), ending);
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && EqualsNoCase(text.substr(0, start.size()), start);
}

std::int32_t ReadDecimal(std::string_view text) {
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // One above the largest int32, so that the negative end fits too. Clamping after each digit
    // keeps the product well inside 64 bits: "3000000000" stops at 2147483648 and gives
    // 2147483647, or -2147483648 with a minus sign.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), kLimit);
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

std::uint32_t ReadHex(std::string_view text) {
    std::size_t i = SkipBlanks(text);
    // The prefix is skipped only when a hexadecimal digit follows; "0xg" reads as the 0 before the
    // x.
    if (i + 2 < text.size() && text[i] == '0' && LowerAscii(text[i + 1]) == 'x' &&
        HexDigit(text[i + 2]) >= 0)
        i += 2;
    std::uint32_t value = 0;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i)
        value = (value << 4) | static_cast<std::uint32_t>(HexDigit(text[i]));
    return value;
}

std::string FileNameOnly(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FileBaseName(std::string_view path) {
    std::string name = FileNameOnly(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string PrintableText(std::string_view text) {
    std::string printable(text);
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would turn into "?".
    for (char& c : printable)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return printable;
}

std::string_view WithoutResourceNumber(std::string_view name) {
    const std::size_t slash = name.rfind('\\');
    // A suffix that reads as 0 is no resource number: "lib.dll\abc" stays whole.
    if (slash != std::string_view::npos && ReadDecimal(name.substr(slash + 1)) != 0)
        return name.substr(0, slash);
    return name;
}

std::string OutputBaseName(const std::string& outputPath, std::string_view library) {
    if (outputPath == kStandardOutputName)
        return FileBaseName(WithoutResourceNumber(library));
    return FileBaseName(outputPath);
}

} // namespace tarvik
