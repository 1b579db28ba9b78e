/*
 * Turns floating-point, currency, decimal and date values into display text. The number formatters
 * first write more fraction digits than may be needed and then let TrimFraction cut the zeros.
 * DecimalText gets its digits from MantissaDigits, and DateText gets its calendar date from
 * CivilFromDays. DecimalText and DateText return no text for values outside their valid range,
 * while the other two return text for every value.
 */
#include "platform/variant_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvik::platform {

namespace {

// Drops trailing zeros of the fraction, and the point when nothing is left after it.
void TrimFraction(std::string& mantissa) {
    // Without a point the zeros belong to the number: "100" must stay as it is. With one, the loop
    // stops at the point at the latest, so "0.000" becomes "0." and then "0".
    if (mantissa.find('.') == std::string::npos)
        return;
    while (mantissa.back() == '0')
        mantissa.pop_back();
    if (mantissa.back() == '.')
        mantissa.pop_back();
}

} // namespace

// Rounds to `digits` significant digits, which must be at least 1, as printf ignores a negative
// precision.
std::string FloatText(double value, int digits) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-1.#INF" : "1.#INF";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*E", digits - 1, value);
    std::string text = buffer;
    const std::size_t e = text.find('E');
    std::string mantissa = text.substr(0, e);
    // The exponent is read after rounding, so a carry is already in it: 9.9996 with 4 digits gives
    // "1.000E+01", exponent 1, and in the end "10".
    const int exponent = std::atoi(text.c_str() + e + 1);
    // With 7 digits, 0.00001 stays "0.00001" but 0.000001 becomes "1E-06", and ten million becomes
    // "1E+07".
    if (exponent < -5 || exponent >= digits) {
        TrimFraction(mantissa);
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return mantissa + exp;
    }
    // The digits before the point use up part of the precision: 1234.5 with 7 digits has exponent
    // 3, so 3 decimals are written, "1234.500", and trimmed to "1234.5".
    std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, digits - 1 - exponent), value);
    text = buffer;
    TrimFraction(text);
    return text;
}

// The units are ten-thousandths: 12500 gives "1.25", 20000 gives "2" and -5 gives "-0.0005".
std::string CurrencyText(LONGLONG units) {
    const bool negative = units < 0;
    // Magnitude in unsigned arithmetic so that the most negative value stays exact.
    const ULONGLONG magnitude =
        negative ? ULONGLONG{0} - static_cast<ULONGLONG>(units) : static_cast<ULONGLONG>(units);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 10000);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%04u", static_cast<unsigned>(magnitude % 10000));
    std::string tail = fraction;
    TrimFraction(tail);
    return text + tail;
}

namespace {

// The 96-bit mantissa in decimal, by repeated division of its three 32-bit words.
std::string MantissaDigits(ULONG hi, ULONGLONG lo) {
    ULONG words[3] = {hi, static_cast<ULONG>(lo >> 32), static_cast<ULONG>(lo)};
    std::string digits;
    while (words[0] || words[1] || words[2]) {
        ULONGLONG remainder = 0;
        for (ULONG& w : words) {
            // The remainder is below 10, so the quotient fits in 32 bits again.
            const ULONGLONG cur = (remainder << 32) | w;
            w = static_cast<ULONG>(cur / 10);
            remainder = cur % 10;
        }
        // What is left after the lowest word is the last decimal digit still missing, so each
        // digit goes in front of those found before.
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    }
    // A zero mantissa never enters the loop and would otherwise give an empty text.
    return digits.empty() ? "0" : digits;
}

} // namespace

std::optional<std::string> DecimalText(const DECIMAL& value) {
    constexpr BYTE kMaxScale = 28;
    constexpr BYTE kNegative = 0x80;
    if (value.scale > kMaxScale || (value.sign != 0 && value.sign != kNegative))
        return std::nullopt;
    std::string digits = MantissaDigits(value.Hi32, value.Lo64);
    if (value.scale > 0) {
        // Pads until one digit stands before the point: mantissa 5 with scale 3 becomes "0005" and
        // then "0.005".
        if (digits.size() <= value.scale)
            digits.insert(0, value.scale + 1 - digits.size(), '0');
        digits.insert(digits.size() - value.scale, ".");
        TrimFraction(digits);
    }
    // Tested after trimming, so that a negative 0.00 also loses its sign.
    const bool isZero = digits == "0";
    return (value.sign == kNegative && !isZero ? "-" : "") + digits;
}

namespace {

constexpr double kMinDate = -657434.0;        // 1 January 100
constexpr double kMaxDate = 2958465.99999999; // 31 December 9999, end of day

struct CivilDate {
    int year;
    unsigned month;
    unsigned day;
};

// Days since 1 January 1970 to the proleptic Gregorian calendar date.
CivilDate CivilFromDays(long long z) {
    // Counts from 1 March of year 0 instead, which puts the leap day at the end of the counted
    // year. Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of the era, day 306 of
    // the year, month index 10, and so 1 January 1970.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began in the March before, hence the
    // extra 1.
    const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2);
    return {static_cast<int>(year), month, day};
}

constexpr long long kDaysFrom1970To1899_12_30 = -25569;

} // namespace

std::optional<std::string> DateText(DATE value) {
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(value >= kMinDate && value <= kMaxDate))
        return std::nullopt;
    // The whole part counts days from 30 December 1899; the fraction is the time of day
    // even for negative dates (-1.25 is 29 December 1899, 6 AM).
    double whole = std::trunc(value);
    long long seconds = std::llround(std::fabs(value - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += value < 0 ? -1 : 1;
    }
    std::string text;
    // Day 0 is shown as a time alone: 0.5 gives "12:00:00 PM" and 0 gives "12:00:00 AM". On other
    // days midnight is left out: 2.0 gives "1/1/1900" and 2.25 gives "1/1/1900 6:00:00 AM".
    const bool hasDate = whole != 0;
    const bool hasTime = seconds != 0 || !hasDate;
    char buffer[64];
    if (hasDate) {
        const CivilDate d =
            CivilFromDays(static_cast<long long>(whole) + kDaysFrom1970To1899_12_30);
        std::snprintf(buffer, sizeof buffer, "%u/%u/%04d", d.month, d.day, d.year);
        text = buffer;
    }
    if (hasTime) {
        const auto h = static_cast<unsigned>(seconds / 3600);
        const auto m = static_cast<unsigned>(seconds / 60 % 60);
        const auto s = static_cast<unsigned>(seconds % 60);
        std::snprintf(buffer, sizeof buffer, "%u:%02u:%02u %s", h % 12 == 0 ? 12 : h % 12, m, s,
                      h < 12 ? "AM" : "PM");
        if (!text.empty())
            text += ' ';
        text += buffer;
    }
    return text;
}

} // namespace tarvik::platform
