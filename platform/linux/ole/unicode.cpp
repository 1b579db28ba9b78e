/*
 * Converts single code points to and from UTF-8 and UTF-16 code units and reads hexadecimal
 * digits. DecodeUtf8 does the checking: it classifies the lead byte, gathers the continuation
 * bytes and rejects bad values, moving the index only on success. DecodeUtf8Strictly repeats it
 * over a whole text and gives up at the first failure. The append functions do no checking and
 * expect a valid code point.
 */
#include "platform/linux/ole/unicode.h"

namespace tarvik::ole {

namespace {

struct Utf8Lead {
    int extra = 0;         // continuation bytes that follow
    char32_t bits = 0;     // the lead byte's part of the code point
    char32_t minimum = 0;  // smaller values are overlong
};

// Continuation bytes (80 to BF) and F8 to FF match no pattern and give nothing; ASCII is handled
// before the call.
std::optional<Utf8Lead> LeadOf(unsigned char b) {
    if ((b & 0xE0) == 0xC0)
        return Utf8Lead{1, char32_t{b} & 0x1F, 0x80};
    if ((b & 0xF0) == 0xE0)
        return Utf8Lead{2, char32_t{b} & 0x0F, 0x800};
    if ((b & 0xF8) == 0xF0)
        return Utf8Lead{3, char32_t{b} & 0x07, 0x10000};
    return std::nullopt;
}

bool IsSurrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

} // namespace

// The caller must ensure i < s.size(), as s[i] is read unchecked.
std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    const auto lead = LeadOf(b0);
    // The sequence needs extra + 1 bytes from i, so all later reads stay within s.
    if (!lead || s.size() - i <= static_cast<std::size_t>(lead->extra))
        return std::nullopt;
    // For E2 82 AC: 0x2, then 0x82, then 0x20AC.
    char32_t cp = lead->bits;
    for (int k = 1; k <= lead->extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 80 would yield 0, below the two-byte minimum of 0x80, and is refused as overlong.
    if (cp < lead->minimum || cp > 0x10FFFF || IsSurrogate(cp))
        return std::nullopt;
    i += lead->extra + 1;
    return cp;
}

std::optional<std::u16string> DecodeUtf8Strictly(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto cp = DecodeUtf8(s, i);
        if (!cp)
            return std::nullopt;
        AppendUtf16(out, *cp);
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        // U+1F600 leaves 0xF600, which splits into D83D and DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}

} // namespace tarvik::ole
