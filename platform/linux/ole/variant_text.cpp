#include "platform/linux/ole/variant_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvik::ole {

namespace {

// Drops trailing zeros of the fraction, and the point when nothing is left after it.
void TrimFraction(std::string& mantissa) {
    if (mantissa.find('.') == std::string::npos)
        return;
    while (mantissa.back() == '0')
        mantissa.pop_back();
    if (mantissa.back() == '.')
        mantissa.pop_back();
}

// Enough digits for the exact decimal expansion of any double (at most 767 significant).
constexpr int kExactDigits = 780;
// Digits printed first; only a near tie at the rounding position needs the exact ones.
constexpr int kQuickDigits = 40;

struct DecimalDigits {
    std::string digits; // significant digits, no leading zero
    int exponent;       // of the first digit
};

// The first `count` significant digits of the magnitude as printf rounds them.
DecimalDigits PrintedDigits(double magnitude, int count) {
    char buffer[kExactDigits + 16];
    std::snprintf(buffer, sizeof buffer, "%.*e", count - 1, magnitude);
    const char* e = std::strchr(buffer, 'e');
    DecimalDigits d{{}, std::atoi(e + 1)};
    // Only the digits: the radix character depends on the process locale.
    for (const char* c = buffer; c != e; ++c) {
        if (*c >= '0' && *c <= '9')
            d.digits.push_back(*c);
    }
    return d;
}

// Whether the digits after position `count` read 5000... or 4999..., where rounding at
// kQuickDigits may have hidden which side of the tie the value lies.
bool IsNearTie(const std::string& digits, std::size_t count) {
    const char next = digits[count];
    if (next != '4' && next != '5')
        return false;
    const char filler = next == '5' ? '0' : '9';
    return digits.find_first_not_of(filler, count + 1) == std::string::npos;
}

// The magnitude of a finite, non-zero value rounded to `count` significant digits, ties
// away from zero, as the system's formatter rounds.
DecimalDigits RoundedDigits(double magnitude, int count) {
    const auto n = static_cast<std::size_t>(count);
    DecimalDigits d = PrintedDigits(magnitude, kQuickDigits);
    if (IsNearTie(d.digits, n))
        d = PrintedDigits(magnitude, kExactDigits + 1);
    const bool roundUp = d.digits[n] >= '5';
    d.digits.resize(n);
    if (roundUp) {
        std::size_t i = n;
        while (i > 0 && d.digits[i - 1] == '9')
            d.digits[--i] = '0';
        if (i == 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            ++d.exponent;
        } else {
            ++d.digits[i - 1];
        }
    }
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

std::string ExponentForm(const DecimalDigits& d) {
    std::string text = d.digits.substr(0, 1);
    if (d.digits.size() > 1)
        text += "." + d.digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
    return text + exp;
}

std::string PositionalForm(const DecimalDigits& d) {
    if (d.exponent < 0)
        return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    const auto whole = static_cast<std::size_t>(d.exponent) + 1;
    if (d.digits.size() <= whole)
        return d.digits + std::string(whole - d.digits.size(), '0');
    return d.digits.substr(0, whole) + "." + d.digits.substr(whole);
}

} // namespace

std::string FloatText(double value, int digits) {
    if (std::isnan(value))
        return std::signbit(value) ? "-NAN(IND)" : "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0"; // negative zero too
    const DecimalDigits d = RoundedDigits(std::fabs(value), digits);
    const bool exponentForm = d.exponent < -4 || d.exponent >= digits;
    return (value < 0 ? "-" : "") + (exponentForm ? ExponentForm(d) : PositionalForm(d));
}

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
            const ULONGLONG cur = (remainder << 32) | w;
            w = static_cast<ULONG>(cur / 10);
            remainder = cur % 10;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    }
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
        if (digits.size() <= value.scale)
            digits.insert(0, value.scale + 1 - digits.size(), '0');
        digits.insert(digits.size() - value.scale, ".");
        TrimFraction(digits);
    }
    const bool isZero = digits == "0";
    return (value.sign == kNegative && !isZero ? "-" : "") + digits;
}

namespace {

// Dates must lie after the last day before 1 January 100 and before 1 January 10000.
constexpr double kDateLowerLimit = -657435.0;
constexpr double kDateUpperLimit = 2958466.0;
constexpr long long kSecondsPerDay = 86400;
// A time this close below half a second still rounds up, so that times written as
// decimal fractions of a day come out on the second they were meant to be.
constexpr double kRoundingSlack = 1e-11;

struct CivilDate {
    int year;
    unsigned month;
    unsigned day;
};

// Days since 1 January 1970 to the proleptic Gregorian calendar date.
CivilDate CivilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2);
    return {static_cast<int>(year), month, day};
}

constexpr long long kDaysFrom1970To1899_12_30 = -25569;

} // namespace

std::optional<std::string> DateText(DATE value) {
    if (!(value > kDateLowerLimit && value < kDateUpperLimit)) // NaN too
        return std::nullopt;
    // The whole part counts days from 30 December 1899; the fraction is the time of day
    // even for negative dates (-1.25 is 29 December 1899, 6 AM). Which parts are shown
    // is decided before the time is rounded to the second.
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    const bool hasDate = whole != 0;
    const bool hasTime = fraction != 0 || !hasDate;
    auto day = static_cast<long long>(whole);
    auto seconds =
        static_cast<long long>(std::floor((fraction + kRoundingSlack) * kSecondsPerDay + 0.5));
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        ++day;
    }
    std::string text;
    char buffer[64];
    if (hasDate) {
        const CivilDate d = CivilFromDays(day + kDaysFrom1970To1899_12_30);
        std::snprintf(buffer, sizeof buffer, "%u/%u/%d", d.month, d.day, d.year);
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

} // namespace tarvik::ole
