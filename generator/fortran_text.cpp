/*
 * Turns names, type texts, comment texts, constant values and dates into the spelling that
 * generated Fortran source needs. Each function takes text and returns new text, keeping no state
 * between calls; only the local date depends on anything besides its arguments, namely the clock
 * and time zone. Constants take the longest path: the type text gives a byte count or a double
 * precision flag, which picks the parser, and a value that the parser refuses passes through
 * unchanged.
 */
#include "generator/fortran_text.h"

#include "typemap/fortran_type.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>

namespace tarvik {

// Changes the first byte only: "_A_B" becomes "$A_B", and an empty name stays empty.
std::string FortranName(std::string name) {
    if (!name.empty() && name[0] == '_')
        name[0] = '$';
    return name;
}

// Gives a record name inside a type text the spelling FortranName gives the name alone, so that
// "TYPE (_A)" becomes "TYPE ($A)" and still matches its definition. Every occurrence is changed;
// the match is exact in case and spacing.
std::string TypeText(std::string text) {
    static constexpr std::string_view kRecordPrefix = "TYPE (_";
    for (std::size_t at = text.find(kRecordPrefix); at != std::string::npos;
         at = text.find(kRecordPrefix, at + 1))
        text[at + kRecordPrefix.size() - 1] = '$';
    return text;
}

std::string TypeText(const CFortranType& type) {
    return TypeText(std::string(type.m_fortranType.View()));
}

namespace {

// "KVR$", "DIR$", "$OMP", "$": what a compiler reads as a directive right after a "!".
bool ReadsAsDirective(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        ++i;
    return i < text.size() && text[i] == '$';
}

} // namespace

// A line break would end the Fortran comment and leave the rest of the text to be compiled as
// code, so each one becomes a space.
std::string CommentText(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// For text written directly after the "!". One space in front is enough to part a word such as
// "DIR$" from the "!".
std::string LeadingCommentText(std::string text) {
    text = CommentText(std::move(text));
    if (ReadsAsDirective(text))
        text.insert(0, 1, ' ');
    return text;
}

// Gives the inside of a character constant; the caller writes the outer quotes. A control byte
// closes the literal, joins a CHAR call and opens it again: with quote ', a tab between a and b
// gives a' // CHAR(9) // 'b. The quote itself is doubled.
std::string ConstantText(std::string_view text, char quote) {
    std::string constant;
    constant.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            constant += quote;
            constant += " // CHAR(" + std::to_string(byte) + ") // ";
            constant += quote;
            continue;
        }
        constant += c;
        if (c == quote)
            constant += quote;
    }
    return constant;
}

bool IsNameByte(char c, bool dollar) {
    // The test for ASCII comes first, so that no locale can let a letter above 0x7F into a name.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x80 && std::isalnum(byte)) || c == '_' || (dollar && c == '$');
}

std::string NameBytesOnly(std::string name, bool leading) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A "$" survives only as the first byte, and only when leading is set; the length never
        // changes.
        if (!IsNameByte(name[i], leading && i == 0))
            name[i] = '_';
    }
    return name;
}

std::string QuotedText(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted;
}

std::string FortranModuleName(std::string name) {
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Unlike NameBytesOnly, this keeps "$" at any position.
        if (!std::isalnum(u) || u > 127) {
            if (c != '_' && c != '$')
                c = '_';
        }
    }
    return name;
}

namespace {

std::optional<long long> ParseInteger(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be one decimal number: trailing characters, a leading "+" or a value
    // beyond long long give no result.
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// Bytes of an integer type text, or 0 for any other type.
int IntegerKindBytes(const std::string& typeText) {
    if (typeText == "INTEGER" || typeText == "INTEGER(4)")
        return 4;
    if (typeText == "INTEGER(2)")
        return 2;
    if (typeText == "INTEGER(1)")
        return 1;
    return 0;
}

// Fortran integers are signed, so a value in the upper unsigned half is folded to the negative
// with the same bits: 65535 in 2 bytes gives -1. Values outside both ranges stay as they are.
// bytes must be below 8, or the shifts overflow.
std::string IntegerConstant(long long value, int bytes) {
    const int bits = bytes * 8;
    const long long signedMax = (1LL << (bits - 1)) - 1;
    const long long unsignedMax = (1LL << bits) - 1;
    if (value > signedMax && value <= unsignedMax)
        value -= (1LL << bits);
    // Fortran reads the minus as an operator on 2147483648, which does not fit a 4-byte integer,
    // so the lowest value is written as an expression.
    if (bytes == 4 && value == INT32_MIN)
        return "(-2147483647-1)";
    return std::to_string(value);
}

// Accepts "5", "5." and ".5", with an optional sign and E exponent, but needs a digit in the
// mantissa and one after the E.
bool IsRealNumber(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == text.size();
}

// Without a D exponent Fortran would read the constant in single precision and lose digits: "0.1"
// becomes "0.1D0" and "1.5E3" becomes "1.5D3". The text must have passed IsRealNumber.
std::string DoublePrecisionConstant(std::string text) {
    const std::size_t e = text.find_first_of("Ee");
    if (e == std::string::npos)
        return text + "D0";
    text[e] = 'D';
    return text;
}

} // namespace

std::string FortranConstant(const std::string& valueText, const std::string& typeText) {
    return FortranConstant(valueText, IntegerKindBytes(typeText), typeText == "REAL(8)");
}

// A nonzero integerBytes wins over doublePrecision.
std::string FortranConstant(const std::string& valueText, int integerBytes, bool doublePrecision) {
    if (integerBytes) {
        if (auto value = ParseInteger(valueText))
            return IntegerConstant(*value, integerBytes);
        return valueText;
    }
    if (doublePrecision && IsRealNumber(valueText))
        return DoublePrecisionConstant(valueText);
    return valueText;
}

namespace {

std::string DateLineText(const std::tm& date) {
    char text[16] = {};
    std::strftime(text, sizeof text, "%m/%d/%y", &date);
    return text;
}

// 2999-12-31T23:59:59Z: the last second taken, as the help says.
constexpr std::int64_t kLastEpochSecond = 32503679999;

} // namespace

std::string LocalDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The two functions take their arguments in opposite order.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return DateLineText(local);
}

std::optional<std::string> UtcDateOfEpoch(std::string_view seconds) {
    std::int64_t value = 0;
    const char* end = seconds.data() + seconds.size();
    // from_chars would accept a minus sign, so the first byte must be a digit.
    if (seconds.empty() || seconds.front() < '0' || seconds.front() > '9')
        return std::nullopt;
    const auto [stop, error] = std::from_chars(seconds.data(), end, value);
    if (error != std::errc() || stop != end || value > kLastEpochSecond)
        return std::nullopt;
    // The calendar of the days since 1970, whatever the width of the C library's time_t (32
    // bits on some 32-bit targets).
    constexpr std::int64_t kSecondsPerDay = 86400;
    // The division drops the time of day: 86400 to 172799 all give day 1, "01/02/70". The limit
    // checked above keeps the day count within int.
    const std::chrono::year_month_day day{std::chrono::sys_days{
        std::chrono::days{static_cast<int>(value / kSecondsPerDay)}}};
    std::tm utc{};
    // tm counts years from 1900 and months from 0. Only the fields that DateLineText prints are
    // filled.
    utc.tm_year = static_cast<int>(day.year()) - 1900;
    utc.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
    utc.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
    return DateLineText(utc);
}

} // namespace tarvik
