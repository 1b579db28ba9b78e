#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "platform/api/run_environment.h"
#include "platform/linux/ole/text_codeset.h"
#include "testing/environment.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

using tarvik::ole::NarrowInCodeSet;
using tarvik::ole::WideFromCodeSet;

// glibc keeps the LOCPATH search list of every locale it loads from there, which only the
// Latin-1 test below does; the leak checker is told so instead of failing on it.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this function by name and ignores leaks whose stack matches the pattern
    // after "leak:".
    return "leak:__argz_add_sep\n";
}

namespace {

using tarvik::test::ScopedEnv;
using tarvik::test::TempFolder;

struct NarrowCase {
    std::u16string wide;
    const char* codeSet;
    std::string narrow;
};

TEST(WideToAnsi, ConvertsIntoTheCodeSet) {
    const NarrowCase cases[] = {
        {u"Plain ASCII 123", "UTF-8", "Plain ASCII 123"},
        {u"Plain ASCII 123", "ISO-8859-1", "Plain ASCII 123"},
        {u"caf\u00E9", "UTF-8", "caf\xC3\xA9"},
        {u"caf\u00E9", "ISO-8859-1", "caf\xE9"},
        {u"\u20AC5", "UTF-8",
         "\xE2\x82\xAC"
         "5"},
        {u"\u20AC5", "ISO-8859-1", "?5"},
        {u"\u20AC5", "ISO-8859-15",
         "\xA4"
         "5"},
        {u"\u65E5\u672C", "ISO-8859-1", "??"},
        {u"\U0001F600!", "UTF-8", "\xF0\x9F\x98\x80!"},
        {u"\U0001F600!", "ISO-8859-1", "?!"},
        {u"caf\u00E9", "NO-SUCH-CODESET", "caf\xC3\xA9"},
    };
    for (const NarrowCase& c : cases)
        EXPECT_EQ(NarrowInCodeSet(c.wide, c.codeSet), c.narrow) << c.codeSet << " " << c.narrow;
}

TEST(WideToAnsi, UnpairedSurrogatesBecomeQuestionMarks) {
    // A high surrogate before an ordinary character, a low one with nothing to complete, and a
    // high one at the end of the text each cost one question mark.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, u'c', 0xDBFF, 0};
    // Both halves of a pair in the wrong order: they must not be joined, so two marks come out.
    const char16_t reversed[] = {0xDE00, 0xD83D, 0};
    EXPECT_EQ(NarrowInCodeSet(lone, "UTF-8"), "a?b?c?");
    EXPECT_EQ(NarrowInCodeSet(reversed, "UTF-8"), "??");
    EXPECT_EQ(NarrowInCodeSet(lone, "ISO-8859-1"), "a?b?c?");
}

TEST(WideToAnsi, CAndPosixLocalesGiveUtf8) {
    for (const char* locale : {"", "C", "POSIX", "C.UTF-8", "xx_NOWHERE.BOGUS"}) {
        RunEnvironment environment;
        environment.ctypeLocale = locale;
        const CPlatformSession session(environment);
        std::unique_ptr<char[]> narrow(WideToAnsi(u"\u00E9t\u00E9"));
        EXPECT_STREQ(narrow.get(), "\xC3\xA9t\xC3\xA9") << locale;
        EXPECT_EQ(ToAnsi(u"\u00E9t\u00E9"), "\xC3\xA9t\xC3\xA9") << locale;
        EXPECT_EQ(FromAnsi("\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9") << locale;
    }
}

// A Latin-1 locale compiled for this test with localedef into a folder of its own, so
// that the conversions go through a real non-UTF-8 locale.
class Latin1Locale : public testing::Test {
protected:
    void SetUp() override {
        const std::string command = "localedef -i fr_FR -f ISO-8859-1 " +
                                    m_folder.Below("fr_FR.ISO-8859-1") + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "localedef cannot build fr_FR.ISO-8859-1";
        // The C library finds the locale through LOCPATH; the run is told its name.
        m_path.emplace("LOCPATH", m_folder.Path().c_str());
        RunEnvironment environment;
        environment.userLocale = "fr_FR.ISO-8859-1";
        environment.ctypeLocale = "fr_FR.ISO-8859-1";
        m_session.emplace(environment);
    }

private:
    TempFolder m_folder{"tarvik-locale"};
    std::optional<ScopedEnv> m_path;
    std::optional<CPlatformSession> m_session;
};

TEST_F(Latin1Locale, ConvertsThroughTheLocaleCodeSet) {
    std::unique_ptr<char[]> narrow(WideToAnsi(u"caf\u00E9 \u20AC"));
    // Latin-1 has é as the single byte E9 but no euro sign, hence the question mark.
    EXPECT_STREQ(narrow.get(), "caf\xE9 ?");
    EXPECT_EQ(ToAnsi(u"na\u00EFve \U0001F600"), "na\xEFve ?");
    EXPECT_EQ(FromAnsi("caf\xE9"), u"caf\u00E9");
    EXPECT_EQ(GetUserDefaultLCID(), 0x40Cu);
}

TEST(WideToAnsi, NullAndEmptyInput) {
    EXPECT_EQ(ToAnsi(nullptr), "");
    // Null must give an allocated empty text just as "" does, so callers need not test the result
    // for a null input.
    for (LPCOLESTR input : {u"", static_cast<LPCOLESTR>(nullptr)}) {
        std::unique_ptr<char[]> narrow(WideToAnsi(input));
        EXPECT_STREQ(narrow.get(), "");
    }
}

TEST(FromAnsi, DecodesAndReplacesMalformedBytes) {
    EXPECT_EQ(WideFromCodeSet("abc", "UTF-8"), u"abc");
    EXPECT_EQ(WideFromCodeSet("caf\xE9", "ISO-8859-1"), u"caf\u00E9");
    EXPECT_EQ(WideFromCodeSet("\xF0\x9F\x98\x80", "UTF-8"), u"\U0001F600");
    // Each malformed byte gives one U+FFFD and decoding goes on at the next byte, so the z is
    // kept.
    EXPECT_EQ(WideFromCodeSet("a\xE9z", "UTF-8"), u"a\uFFFDz");
    EXPECT_EQ(WideFromCodeSet("\xC0\xAF", "UTF-8"), u"\uFFFD\uFFFD");           // overlong
    EXPECT_EQ(WideFromCodeSet("\xED\xA0\x80", "UTF-8"), u"\uFFFD\uFFFD\uFFFD"); // surrogate
    EXPECT_EQ(WideFromCodeSet("\xE2\x82", "UTF-8"), u"\uFFFD\uFFFD");           // truncated
    // 0x7A alone would be the letter z, but after the lead byte 0x81 it completes a two-byte
    // character.
    EXPECT_EQ(WideFromCodeSet("a\x81\x7A", "SHIFT_JIS"), u"a\u3011");
    EXPECT_EQ(WideFromCodeSet("a\x81", "SHIFT_JIS"), u"a\uFFFD"); // truncated pair
}

// File names are bytes: whatever the locale's code set makes of them, the wide form gives
// them back unchanged, and the text it can read is read as FromAnsi reads it.
TEST(FileNames, ComeBackFromTheWideFormByteForByte) {
    ScopedEnv all("LC_ALL", "C"); // counts as UTF-8
    const struct {
        std::string name;
        std::u16string wide;
    } cases[] = {
        {"plain.tlb", u"plain.tlb"},
        {"./lat\xE9.tlb", u"./lat\xDCE9.tlb"},
        {"caf\xC3\xA9/\xFF\xFE", u"caf\u00E9/\xDCFF\xDCFE"},
        {"\xE2\x82", u"\xDCE2\xDC82"},       // truncated
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"}, // an encoded surrogate
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OleString wide = FileNameToWide(c.name);
        EXPECT_EQ(wide, c.wide);
        EXPECT_EQ(FileNameFromWide(wide.c_str()), c.name);
    }
    // Only the units that stand for bytes become bytes; other unpaired surrogates cannot.
    EXPECT_EQ(FileNameFromWide(u"a\xD800" u"b\xDC41" u"c"), "a?b?c");
    EXPECT_EQ(FileNameFromWide(nullptr), "");
    EXPECT_EQ(ToAnsi(u"a\xDCE9"), "a?"); // text is not a file name
}

TEST(GetUserDefaultLcid, FollowsTheLocaleVariablesInOrder) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        LCID lcid;
    };
    const Case cases[] = {
        {"en_US.UTF-8", nullptr, nullptr, 0x409}, {"de_DE.UTF-8", nullptr, nullptr, 0x407},
        {"fr_FR", nullptr, nullptr, 0x40C},       {"ja_JP.eucJP", nullptr, nullptr, 0x411},
        {"de_CH.UTF-8", nullptr, nullptr, 0x807}, {"en_GB@euro", nullptr, nullptr, 0x809},
        {"de_LU.UTF-8", nullptr, nullptr, 0x407}, {"C", nullptr, nullptr, 0x409},
        {"", "fr_FR.UTF-8", "de_DE", 0x40C},      {nullptr, nullptr, "ja_JP.UTF-8", 0x411},
        {nullptr, nullptr, nullptr, 0x409},       {"xx_YY", nullptr, nullptr, 0x409},
    };
    for (const Case& c : cases) {
        ScopedEnv all("LC_ALL", c.all);
        ScopedEnv messages("LC_MESSAGES", c.messages);
        ScopedEnv lang("LANG", c.lang);
        const CPlatformSession session(ReadRunEnvironment());
        EXPECT_EQ(GetUserDefaultLCID(), c.lcid) << (c.all ? c.all : "-");
    }
}

} // namespace
