// The one UTF-8 decoder: which sequences are code points, where decoding goes on, and the
// hexadecimal digits.
#include "platform/linux/ole/unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using namespace tarvik::ole;

TEST(Unicode, DecodesWellFormedSequencesOnly) {
    // A refused sequence leaves the index where it was, so the caller decides how far to skip. The
    // refused forms include E0 80 AF, which spells U+002F in three bytes, ED A0 80, which would be
    // U+D800, and F4 90 80 80, which would be U+110000, one past the last code point.
    const struct {
        const char* what;
        std::string_view bytes;
        std::optional<char32_t> cp;
        std::size_t next; // where decoding goes on; 0 when it stays
    } cases[] = {
        {"ASCII", "A", U'A', 1},
        {"two bytes", "\xC3\xA9", U'\u00E9', 2},
        {"three bytes", "\xE2\x82\xAC", U'\u20AC', 3},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"highest", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
        {"overlong two", "\xC0\xAF", std::nullopt, 0},
        {"overlong three", "\xE0\x80\xAF", std::nullopt, 0},
        {"surrogate", "\xED\xA0\x80", std::nullopt, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 0},
        {"truncated", "\xE2\x82", std::nullopt, 0},
        {"bad continuation", "\xC3\x41", std::nullopt, 0},
        {"lone continuation", "\x80", std::nullopt, 0},
        {"no lead", "\xF8\x88\x80\x80\x80", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        std::size_t i = 0;
        EXPECT_EQ(DecodeUtf8(c.bytes, i), c.cp) << c.what;
        EXPECT_EQ(i, c.next) << c.what;
    }
}

TEST(Unicode, StrictDecodingTakesAllOrNothing) {
    EXPECT_EQ(DecodeUtf8Strictly("caf\xC3\xA9 \xF0\x9F\x98\x80"), u"caf\u00E9 \U0001F600");
    // Empty input is valid and gives an empty string, which callers must keep apart from nullopt,
    // the sign of malformed input.
    EXPECT_EQ(DecodeUtf8Strictly(""), u"");
    EXPECT_EQ(DecodeUtf8Strictly("caf\xE9"), std::nullopt); // Latin-1, not UTF-8
}

TEST(Unicode, HexDigitsInEitherCase) {
    EXPECT_EQ(HexDigitValue(U'0'), 0);
    EXPECT_EQ(HexDigitValue(U'9'), 9);
    EXPECT_EQ(HexDigitValue(U'a'), 10);
    EXPECT_EQ(HexDigitValue(U'F'), 15);
    // These are the direct neighbours of the digit ranges, where a wrong bound would show: / and :
    // around 0 to 9, @ and G around A to F, ` and g around a to f. U+FF10 is the fullwidth zero.
    for (char32_t c : {U'g', U'G', U'/', U':', U'@', U'`', U'\uFF10'})
        EXPECT_EQ(HexDigitValue(c), -1) << static_cast<unsigned>(c);
}

} // namespace
