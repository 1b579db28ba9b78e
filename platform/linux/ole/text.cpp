// Conversion between UTF-16 and the narrow encoding of the user's locale, and the user's
// default locale id.
#include "platform/linux/ole/text_codeset.h"

#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "platform/api/run_environment.h"
#include "platform/linux/ole/unicode.h"

#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <string>
#include <string_view>

namespace {

using tarvik::ole::AppendUtf16;
using tarvik::ole::AppendUtf8;

// It must stay below 0x80: it is also written to narrow output through a plain cast to char.
constexpr char32_t kUnrepresentable = U'?';
constexpr char32_t kReplacement = tarvik::ole::kReplacementCharacter;

// ---- Code points -------------------------------------------------------------------------

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// A byte of a file name that the code set gives no meaning: U+DC80 to U+DCFF in the wide
// form, and in the code points on the way to the narrow form a value past Unicode's.
constexpr char16_t kKeptByteUnit = 0xDC00;
constexpr char32_t kKeptByteCodePoint = 0x110000;

bool IsKeptByte(char16_t c) {
    return c >= kKeptByteUnit + 0x80 && c <= kKeptByteUnit + 0xFF;
}

// How a conversion treats bytes and units that have no counterpart: text replaces them, a file
// name keeps its bytes.
enum class Unconvertible { Replace, KeepBytes };

// Unpaired surrogates have no narrow form in any code set, so they become '?' at once (but
// for the bytes a file name keeps).
std::u32string CodePointsOf(std::u16string_view s, Unconvertible mode = Unconvertible::Replace) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
            out.push_back(0x10000 + ((char32_t{c} - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (mode == Unconvertible::KeepBytes && IsKeptByte(c)) {
            out.push_back(kKeptByteCodePoint + (c - kKeptByteUnit));
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            out.push_back(kUnrepresentable);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// ---- The locale's code set ---------------------------------------------------------------

bool IsUtf8Name(std::string_view name) {
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

// The code set of the run's locale, read without touching the process locale.
// The C/POSIX locale and locales that cannot be loaded count as UTF-8.
std::string LocaleCodeSet() {
    const std::string& name = CurrentRunEnvironment().ctypeLocale;
    locale_t loc =
        newlocale(LC_CTYPE_MASK, name.empty() ? "C" : name.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return "UTF-8";
    std::string codeSet = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    if (codeSet.empty() || codeSet == "ANSI_X3.4-1968" || codeSet == "ASCII" ||
        codeSet == "US-ASCII")
        return "UTF-8";
    return codeSet;
}

// Lets unique_ptr close the descriptor on each way out of a conversion.
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using UniqueIconv = std::unique_ptr<void, IconvCloser>;

// iconv_open reports failure as (iconv_t)-1, not null. It is turned into null here so that callers
// can test the pointer and iconv_close never receives the error value.
UniqueIconv OpenIconv(const std::string& to, const char* from) {
    iconv_t cd = iconv_open(to.c_str(), from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    return UniqueIconv(cd);
}

// Converts one character, or returns false when the code set has no form for it.
bool ConvertCharacter(iconv_t cd, char32_t cp, std::string& out) {
    char in[4];
    // The descriptor reads UTF-32LE, so the bytes of cp can be handed over as they lie in memory
    // only on a little-endian host.
    std::memcpy(in, &cp, sizeof in);
    char buffer[16];
    char* inPtr = in;
    std::size_t inLeft = sizeof in;
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // Returns the descriptor to its initial state, since a failed earlier character may have left
    // it in the middle of a shift sequence.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    // Flush any shift state so each character stands alone.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    // Reached only when both the conversion and the flush succeeded, so a failure leaves out
    // untouched and the caller can append its '?' cleanly.
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return true;
}

std::string EncodeInCodeSet(const std::u32string& cps, const std::string& codeSet) {
    std::string out;
    UniqueIconv cd = IsUtf8Name(codeSet) ? nullptr : OpenIconv(codeSet, "UTF-32LE");
    for (char32_t cp : cps) {
        if (cp >= kKeptByteCodePoint)
            out.push_back(static_cast<char>(cp - kKeptByteCodePoint));
        else if (!cd)
            AppendUtf8(out, cp);
        else if (!ConvertCharacter(static_cast<iconv_t>(cd.get()), cp, out))
            out.push_back(static_cast<char>(kUnrepresentable));
    }
    return out;
}

// What stands for byte b that has no meaning in the code set.
char32_t UnreadableByte(std::uint8_t b, Unconvertible mode) {
    if (mode == Unconvertible::KeepBytes && b >= 0x80)
        return kKeptByteUnit + b;
    return kReplacement;
}

std::u16string DecodeUtf8String(std::string_view s, Unconvertible mode) {
    std::u16string out;
    out.reserve(s.size());
    // A byte that does not begin a well-formed sequence is replaced, and decoding goes on
    // after it.
    for (std::size_t i = 0; i < s.size();) {
        const auto cp = tarvik::ole::DecodeUtf8(s, i);
        if (!cp)
            out.push_back(
                static_cast<char16_t>(UnreadableByte(static_cast<std::uint8_t>(s[i++]), mode)));
        else
            AppendUtf16(out, *cp);
    }
    return out;
}

std::u16string DecodeFromCodeSet(const std::string& s, const std::string& codeSet,
                                 Unconvertible mode = Unconvertible::Replace) {
    if (IsUtf8Name(codeSet))
        return DecodeUtf8String(s, mode);
    UniqueIconv cd = OpenIconv("UTF-32LE", codeSet.c_str());
    if (!cd)
        return DecodeUtf8String(s, mode);
    std::u16string out;
    char* inPtr = const_cast<char*>(s.data());
    std::size_t inLeft = s.size();
    while (inLeft > 0) {
        char32_t buffer[16];
        char* outPtr = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof buffer;
        const std::size_t before = inLeft;
        iconv(static_cast<iconv_t>(cd.get()), &inPtr, &inLeft, &outPtr, &outLeft);
        const std::size_t produced = (sizeof buffer - outLeft) / sizeof(char32_t);
        for (std::size_t i = 0; i < produced; ++i)
            AppendUtf16(out, buffer[i]);
        if (produced == 0 && inLeft == before) {
            // A byte without meaning in the code set: replace it and go on after it.
            AppendUtf16(out, UnreadableByte(static_cast<std::uint8_t>(*inPtr), mode));
            ++inPtr;
            --inLeft;
        }
    }
    return out;
}

// Without an early exit, so that the loop runs over whole vectors of characters.
bool IsAscii(std::u16string_view s) {
    char16_t seen = 0;
    for (char16_t c : s)
        seen |= c;
    return seen < 0x80;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass for
// ASCII.
bool IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

namespace tarvik::ole {

// ASCII text is copied unit by unit without consulting codeSet; only other text pays for code
// points and iconv.
std::string NarrowInCodeSet(std::u16string_view s, const std::string& codeSet) {
    if (IsAscii(s))
        return std::string(s.begin(), s.end());
    return EncodeInCodeSet(CodePointsOf(s), codeSet);
}

std::u16string WideFromCodeSet(const std::string& s, const std::string& codeSet) {
    if (IsAscii(s))
        return std::u16string(s.begin(), s.end());
    return DecodeFromCodeSet(s, codeSet);
}

} // namespace tarvik::ole

namespace {

// Tests for ASCII before calling NarrowInCodeSet, which tests again, because the argument
// LocaleCodeSet() loads a locale each time and plain text should not pay for that.
std::string NarrowOf(std::u16string_view s) {
    if (IsAscii(s))
        return std::string(s.begin(), s.end());
    return tarvik::ole::NarrowInCodeSet(s, LocaleCodeSet());
}

} // namespace

// The result is allocated with new[] and belongs to the caller, who must release it with delete[].
// A null psz gives an empty string, not a null pointer.
char* WideToAnsi(LPCOLESTR psz) {
    const std::string narrow = psz ? NarrowOf(std::u16string_view(psz)) : std::string();
    auto* out = new char[narrow.size() + 1];
    // The extra byte copies the terminator that c_str() guarantees.
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
    return out;
}

std::string ToAnsi(LPCOLESTR psz) {
    if (!psz)
        return {};
    // Names are short and nearly always ASCII: their length and whether they are ASCII are
    // found in one pass, and the narrowing copy knows its length.
    char16_t seen = 0;
    std::size_t length = 0;
    for (; psz[length] != 0; ++length)
        seen |= psz[length];
    if (seen >= 0x80)
        return NarrowOf(std::u16string_view(psz, length));
    std::string narrow(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        narrow[i] = static_cast<char>(psz[i]);
    return narrow;
}

// Converts the full length of s, so embedded NULs are kept. As in NarrowOf, the locale is loaded
// only for text beyond ASCII.
std::u16string FromAnsi(const std::string& s) {
    if (IsAscii(s))
        return std::u16string(s.begin(), s.end());
    return tarvik::ole::WideFromCodeSet(s, LocaleCodeSet());
}

std::u16string FileNameToWide(const std::string& name) {
    if (IsAscii(name))
        return std::u16string(name.begin(), name.end());
    return DecodeFromCodeSet(name, LocaleCodeSet(), Unconvertible::KeepBytes);
}

std::string FileNameFromWide(LPCOLESTR name) {
    if (!name)
        return {};
    const std::u16string_view wide(name);
    if (IsAscii(wide))
        return std::string(wide.begin(), wide.end());
    return EncodeInCodeSet(CodePointsOf(wide, Unconvertible::KeepBytes), LocaleCodeSet());
}

// ---- Locale id ---------------------------------------------------------------------------

namespace {

struct LocaleId {
    std::string_view name;
    LCID lcid;
};

// Language-and-territory names first; a bare language gives its primary locale.
constexpr LocaleId kLocaleIds[] = {
    {"ar_SA", 0x0401}, {"bg_BG", 0x0402}, {"ca_ES", 0x0403}, {"zh_TW", 0x0404}, {"cs_CZ", 0x0405},
    {"da_DK", 0x0406}, {"de_DE", 0x0407}, {"el_GR", 0x0408}, {"en_US", 0x0409}, {"es_ES", 0x0C0A},
    {"fi_FI", 0x040B}, {"fr_FR", 0x040C}, {"he_IL", 0x040D}, {"hu_HU", 0x040E}, {"is_IS", 0x040F},
    {"it_IT", 0x0410}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"nl_NL", 0x0413}, {"nb_NO", 0x0414},
    {"no_NO", 0x0414}, {"pl_PL", 0x0415}, {"pt_BR", 0x0416}, {"ro_RO", 0x0418}, {"ru_RU", 0x0419},
    {"hr_HR", 0x041A}, {"sk_SK", 0x041B}, {"sv_SE", 0x041D}, {"th_TH", 0x041E}, {"tr_TR", 0x041F},
    {"id_ID", 0x0421}, {"uk_UA", 0x0422}, {"sl_SI", 0x0424}, {"et_EE", 0x0425}, {"lv_LV", 0x0426},
    {"lt_LT", 0x0427}, {"vi_VN", 0x042A}, {"hi_IN", 0x0439}, {"zh_CN", 0x0804}, {"de_CH", 0x0807},
    {"en_GB", 0x0809}, {"es_MX", 0x080A}, {"fr_BE", 0x080C}, {"it_CH", 0x0810}, {"nl_BE", 0x0813},
    {"nn_NO", 0x0814}, {"pt_PT", 0x0816}, {"sv_FI", 0x081D}, {"de_AT", 0x0C07}, {"en_AU", 0x0C09},
    {"fr_CA", 0x0C0C}, {"zh_HK", 0x0C04}, {"en_CA", 0x1009}, {"fr_CH", 0x100C}, {"en_NZ", 0x1409},
    {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_IN", 0x4009}, {"zh_SG", 0x1004}, {"es_AR", 0x2C0A},
};

// Where a language has several territories above, this table settles which one stands for it: "es"
// gives the es_ES id, "pt" that of pt_BR, "zh" that of zh_CN.
constexpr LocaleId kLanguageIds[] = {
    {"ar", 0x0401}, {"bg", 0x0402}, {"ca", 0x0403}, {"cs", 0x0405}, {"da", 0x0406}, {"de", 0x0407},
    {"el", 0x0408}, {"en", 0x0409}, {"es", 0x0C0A}, {"fi", 0x040B}, {"fr", 0x040C}, {"he", 0x040D},
    {"hu", 0x040E}, {"is", 0x040F}, {"it", 0x0410}, {"ja", 0x0411}, {"ko", 0x0412}, {"nl", 0x0413},
    {"nb", 0x0414}, {"no", 0x0414}, {"pl", 0x0415}, {"pt", 0x0416}, {"ro", 0x0418}, {"ru", 0x0419},
    {"hr", 0x041A}, {"sk", 0x041B}, {"sv", 0x041D}, {"th", 0x041E}, {"tr", 0x041F}, {"id", 0x0421},
    {"uk", 0x0422}, {"sl", 0x0424}, {"et", 0x0425}, {"lv", 0x0426}, {"lt", 0x0427}, {"vi", 0x042A},
    {"hi", 0x0439}, {"zh", 0x0804}, {"nn", 0x0814},
};

// The same id as en_US, used when neither table knows the name.
constexpr LCID kDefaultLcid = 0x0409;

// Exact, case-sensitive search. 0 can mean "not found" because no table entry has that id.
LCID Lookup(std::string_view key, const LocaleId* begin, const LocaleId* end) {
    for (const LocaleId* e = begin; e != end; ++e) {
        if (e->name == key)
            return e->lcid;
    }
    return 0;
}

} // namespace

LCID GetUserDefaultLCID() {
    // The run's locale (LC_ALL, LC_MESSAGES or LANG).
    std::string_view name = CurrentRunEnvironment().userLocale;
    // "ll_CC.codeset@modifier": only language and territory matter.
    name = name.substr(0, name.find_first_of(".@"));
    if (LCID id = Lookup(name, std::begin(kLocaleIds), std::end(kLocaleIds)))
        return id;
    if (LCID id = Lookup(name.substr(0, name.find('_')), std::begin(kLanguageIds),
                         std::end(kLanguageIds)))
        return id;
    return kDefaultLcid;
}
