/*
 * Checks how VARIANTs are initialised, cleared and copied, and then how VariantChangeType turns
 * them into text. The first part follows ownership with CountedObject, whose count must return to
 * 1. In the second part VariantOf builds a source from a type and raw bits, the conversion fills a
 * UniqueVariant, and BstrText reads the result. Sources made by VariantOf own no memory, so they
 * are plain VARIANTs that nobody clears.
 */
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Counts references so that the tests see every AddRef and Release.
class CountedObject final : public IUnknown {
public:
    // Refuses every interface, even IUnknown, as these tests pass the pointer around and watch
    // only the count.
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Counts without deleting: the objects live on the test's stack and are read after the last
    // Release.
    ULONG Release() override { return --refs; }
    // The first reference is the test's own, so balanced calls end at 1 and not at 0.
    ULONG refs = 1;
};

TEST(Variant, InitGivesEmpty) {
    VARIANT v;
    // A fresh VARIANT could hold VT_EMPTY by chance, so another tag is stored first.
    v.vt = VT_I4;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(Variant, ClearFreesOwnedValuesOnly) {
    CountedObject object;
    VARIANT v;
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    // This is the variant's own reference; it raises the count to 2, and VariantClear must bring
    // it back to 1.
    object.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(object.refs, 1u);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"owned"); // LSan reports it if Clear leaks it
    EXPECT_EQ(VariantClear(&v), S_OK);

    UniqueBstr kept(SysAllocString(u"kept"));
    BSTR ref = kept.Get();
    // A by-reference variant owns nothing. Clearing it resets the tag but must leave the string
    // alone, since kept still has to free it.
    v.vt = VT_BYREF | VT_BSTR;
    v.byref = &ref;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(kept.Get()), u"kept");

    // An object tag with a null pointer is valid, and there is nothing to release.
    v.vt = VT_DISPATCH;
    v.pdispVal = nullptr;
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(Variant, ClearRejectsTagsAVariantCannotHold) {
    // The list mixes an unassigned number, types that exist only in type descriptions, and
    // modifier bits that are not allowed here. A by-reference tag also needs a real type to point
    // to, so VT_BYREF with VT_EMPTY is refused.
    for (VARTYPE vt : {VARTYPE(15), VARTYPE(VT_VOID), VARTYPE(VT_PTR), VARTYPE(VT_LPWSTR),
                       VARTYPE(VT_I4 | VT_VECTOR), VARTYPE(VT_BYREF | VT_EMPTY),
                       VARTYPE(VT_I4 | VT_RESERVED), VARTYPE(0x0FFF)}) {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << vt;
        // The tag is checked before anything is freed or reset, so a refused variant stays as it
        // was.
        EXPECT_EQ(v.vt, vt);
    }
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, CopyDuplicatesStringsAndSharesObjects) {
    CountedObject object;
    UniqueVariant src, dest;
    const OLECHAR text[] = {u'a', 0, u'b'};
    src->vt = VT_BSTR;
    src->bstrVal = SysAllocStringLen(text, 3);
    ASSERT_EQ(VariantCopy(dest.Get(), src.Get()), S_OK);
    ASSERT_EQ(dest->vt, VT_BSTR);
    // Each variant frees its own string, so the pointers must differ. The text has a NUL in the
    // middle and is therefore compared by length.
    EXPECT_NE(dest->bstrVal, src->bstrVal);
    EXPECT_EQ(std::u16string(dest->bstrVal, SysStringLen(dest->bstrVal)),
              std::u16string(text, 3));

    VariantClear(src.Get());
    src->vt = VT_DISPATCH;
    // punkVal and pdispVal share one slot. The object is only an IUnknown, so it is stored through
    // punkVal although the tag is VT_DISPATCH.
    src->punkVal = &object;
    object.AddRef();
    ASSERT_EQ(VariantCopy(dest.Get(), src.Get()), S_OK); // also frees the BSTR copy
    EXPECT_EQ(dest->punkVal, &object);
    // One reference each for the test, src and dest: copying an object adds a reference and does
    // not duplicate the object.
    EXPECT_EQ(object.refs, 3u);
    VariantClear(dest.Get());
    VariantClear(src.Get());
    EXPECT_EQ(object.refs, 1u);
}

TEST(Variant, CopyKeepsDecimalsWhole) {
    UniqueVariant src, dest;
    // A DECIMAL fills the whole VARIANT, with scale, sign and Hi32 in the words that are reserved
    // for other types. A copy of the eight-byte value slot alone would lose them.
    src->decVal.scale = 3;
    src->decVal.sign = 0x80;
    src->decVal.Hi32 = 7;
    src->decVal.Lo64 = 0x123456789ULL;
    src->vt = VT_DECIMAL;
    ASSERT_EQ(VariantCopy(dest.Get(), src.Get()), S_OK);
    EXPECT_EQ(dest->vt, VT_DECIMAL);
    EXPECT_EQ(dest->decVal.scale, 3);
    EXPECT_EQ(dest->decVal.sign, 0x80);
    EXPECT_EQ(dest->decVal.Hi32, 7u);
    EXPECT_EQ(dest->decVal.Lo64, 0x123456789ULL);
}

TEST(Variant, CopyRejectsBadSourcesAndLeavesTheDestination) {
    UniqueVariant src, dest;
    // The destination starts with a value so that the checks below show that a bad source is found
    // before the destination is cleared.
    dest->vt = VT_I4;
    dest->lVal = 42;
    src->vt = VT_VOID;
    EXPECT_EQ(VariantCopy(dest.Get(), src.Get()), DISP_E_BADVARTYPE);
    // An array tag is valid in itself, but without an array behind it the copy is refused.
    src->vt = VT_ARRAY | VT_I4;
    src->parray = nullptr;
    EXPECT_EQ(VariantCopy(dest.Get(), src.Get()), DISP_E_BADVARTYPE);
    EXPECT_EQ(dest->vt, VT_I4);
    EXPECT_EQ(dest->lVal, 42);
    // With a valid tag again, the null destination is the only thing the last call can object to.
    src->vt = VT_EMPTY;
    // Source and destination are the same variant, a case in which clearing the destination first
    // would destroy the value to be copied.
    EXPECT_EQ(VariantCopy(dest.Get(), dest.Get()), S_OK);
    EXPECT_EQ(VariantCopy(nullptr, src.Get()), E_INVALIDARG);
}

// ---- Conversion to text ------------------------------------------------------------------

// A value given by its type and the bytes of its value slot (little-endian), as the
// reference dump shows them, and the text or failure the reference service gave.
struct TextCase {
    VARTYPE vt;
    std::uint64_t bits;
    // Null when the conversion has to fail; hr then says with which code.
    const char16_t* text;
    HRESULT hr = S_OK;
};

// Copies all eight bytes whatever the type, and a narrow type reads the low ones: 0xFFFF as VT_I2
// is -1. A decimal gets only its low 64 bits here; tests that need scale, sign or Hi32 set them
// themselves.
VARIANT VariantOf(VARTYPE vt, std::uint64_t bits) {
    VARIANT v;
    VariantInit(&v);
    if (vt == VT_DECIMAL)
        v.decVal.Lo64 = bits;
    else
        std::memcpy(&v.llVal, &bits, sizeof bits);
    v.vt = vt;
    return v;
}

// The variant must hold a VT_BSTR. Taking the length from the BSTR keeps embedded NULs.
std::u16string BstrText(const VARIANT& v) {
    return std::u16string(v.bstrVal, SysStringLen(v.bstrVal));
}

// VT_R4 texts have at most 7 significant digits and VT_R8 texts at most 15. The exponent form
// starts at 1E+07 and 1E+15 and below 0.0001, so 9999999 is still written out. The R4 value
// 0x49742408 is 1000000.5 and gives 1000001, a half rounded up. Negative zero loses its sign.
TEST(VariantChangeType, GivesTheReferenceTexts) {
    // A date counts days from 12/30/1899, with the time as the fraction. Day 0 shows only the
    // time, and a whole day shows only the date. Below zero the fraction still counts forward:
    // -1.5 is noon on 12/29/1899. The range is tested before rounding to seconds, so a value just
    // under 2958466 passes and becomes 1/1/10000, while 2958466 itself fails. Currency counts
    // ten-thousandths: 0x3A98 is 15000, so 1.5. A VT_BOOL is written as its signed 16-bit number,
    // not reduced to -1 or 0.
    const TextCase cases[] = {
        {VT_R4, 0x3DCCCCCD, u"0.1"},
        {VT_R4, 0x60AD78EC, u"1E+20"},
        {VT_R4, 0xC0200000, u"-2.5"},
        {VT_R4, 0x4CEB79A3, u"1.234568E+08"},
        {VT_R4, 0x38D1B717, u"0.0001"},
        {VT_R4, 0x3727C5AC, u"1E-05"},
        {VT_R4, 0x4B189680, u"1E+07"},
        {VT_R4, 0x4B18967F, u"9999999"},
        {VT_R4, 0x49742408, u"1000001"},
        {VT_R4, 0x40490FDB, u"3.141593"},
        {VT_R4, 0x80000000, u"0"},
        {VT_R4, 0x7F800000, u"INF"},
        {VT_R4, 0xFF800000, u"-INF"},
        {VT_R4, 0x7FC00000, u"NAN"},
        {VT_R4, 0xFFC00000, u"-NAN(IND)"},
        {VT_R4, 0x1, u"1.401298E-45"},
        {VT_R4, 0x7F7FFFFF, u"3.402823E+38"},
        {VT_R4, 0x3F7FFFFF, u"0.9999999"},
        {VT_R8, 0x3FB999999999999A, u"0.1"},
        {VT_R8, 0x4415AF1D78B58C40, u"1E+20"},
        {VT_R8, 0x3E8421F5F40D8376, u"1.5E-07"},
        {VT_R8, 0x430C6BF526340000, u"1E+15"},
        {VT_R8, 0x42D6BCC41E900000, u"100000000000000"},
        {VT_R8, 0x43118B54F22AEB00, u"1.23456789012346E+15"},
        {VT_R8, 0x3FD3333333333334, u"0.3"},
        {VT_R8, 0x3FD5555555555555, u"0.333333333333333"},
        {VT_R8, 0x8000000000000000, u"0"},
        {VT_R8, 0x7FF0000000000000, u"INF"},
        {VT_R8, 0xFFF0000000000000, u"-INF"},
        {VT_R8, 0x7FF8000000000000, u"NAN"},
        {VT_R8, 0xFFF8000000000000, u"-NAN(IND)"},
        {VT_R8, 0x1, u"4.94065645841247E-324"},
        {VT_R8, 0x7FEFFFFFFFFFFFFF, u"1.79769313486232E+308"},
        {VT_R8, 0x3EE4F8B588E368F1, u"1E-05"},
        {VT_R8, 0x3F1A36E2EB1C432D, u"0.0001"},
        {VT_R8, 0xC004000000000000, u"-2.5"},
        {VT_R8, 0x430C6BF526340028, u"1.00000000000001E+15"},
        {VT_R8, 0x430C6BF5263400C8, u"1.00000000000003E+15"},
        {VT_R8, 0x430C6BF52633FFF8, u"999999999999999"},
        {VT_R8, 0x4341C37937E07FFE, u"1E+16"},
        {VT_R8, 0x81A56E1FC2F8F359, u"-1E-300"},
        {VT_R8, 0x54B249AD2594C37D, u"1E+100"},
        {VT_R8, 0x41678C29DCCCCCCD, u"12345678.9"},
        {VT_DATE, 0x0, u"12:00:00 AM"},
        {VT_DATE, 0x3FF0000000000000, u"12/31/1899"},
        {VT_DATE, 0xBFF0000000000000, u"12/29/1899"},
        {VT_DATE, 0xBFF8000000000000, u"12/29/1899 12:00:00 PM"},
        {VT_DATE, 0x4004000000000000, u"1/1/1900 12:00:00 PM"},
        {VT_DATE, 0x40E1D5C000000000, u"1/1/2000"},
        {VT_DATE, 0x3FD0000000000000, u"6:00:00 AM"},
        {VT_DATE, 0x3FEFFFFDE7210BE9, u"12:00:00 AM"},
        {VT_DATE, 0x3FE0000C22E45067, u"12:00:01 PM"},
        {VT_DATE, 0x3FE0000C22453DC0, u"12:00:00 PM"},
        {VT_DATE, 0x3FD90C6BB5A789E4, u"9:23:36 AM"},
        {VT_DATE, 0x3FD90C6BB5A74386, u"9:23:35 AM"},
        {VT_DATE, 0xC124103400000000, u"1/1/100"},
        {VT_DATE, 0xC124103600000000, nullptr, E_INVALIDARG},
        {VT_DATE, 0x4146924080000000, u"12/31/9999"},
        {VT_DATE, 0x4146924100000000, nullptr, E_INVALIDARG},
        {VT_DATE, 0x41469240FFFFFF29, u"1/1/10000 12:00:00 AM"},
        // The reference writes NaN as "12/30/1899 12:00:00 AM"; it is no date.
        {VT_DATE, 0x7FF8000000000000, nullptr, E_INVALIDARG},
        {VT_DATE, 0x7FF0000000000000, nullptr, E_INVALIDARG},
        {VT_DATE, 0xFFF0000000000000, nullptr, E_INVALIDARG},
        {VT_DATE, 0x3DDB7CDFD9D7BDBB, u"12:00:00 AM"},
        {VT_DATE, 0xBFE0000000000000, u"12:00:00 PM"},
        {VT_DATE, 0x40E5F903F359FF50, u"3/15/2023 2:57:47 AM"},
        {VT_DATE, 0x3FEFFFFFFAA19C47, u"12:00:00 AM"},
        {VT_DATE, 0xBFFFFFFFFD50CE24, u"12/30/1899 12:00:00 AM"},
        {VT_DATE, 0x3FFFFFFFFD50CE24, u"1/1/1900 12:00:00 AM"},
        {VT_DATE, 0xC1241035FFFFFCA5, u"1/2/100 12:00:00 AM"},
        {VT_DATE, 0x404E000000000000, u"2/28/1900"},
        {VT_DATE, 0x404E800000000000, u"3/1/1900"},
        {VT_DATE, 0x3FE1555555555555, u"1:00:00 PM"},
        {VT_DATE, 0xBFB999999999999A, u"2:24:00 AM"},
        {VT_DATE, 0x3FF000000044B830, u"12/31/1899 12:00:00 AM"},
        {VT_CY, 0x0, u"0"},
        {VT_CY, 0xFFFFFFFFFFFFFFFF, u"-0.0001"},
        {VT_CY, 0x1, u"0.0001"},
        {VT_CY, 0x2710, u"1"},
        {VT_CY, 0x3A98, u"1.5"},
        {VT_CY, 0xFFFFFFFFFFFFC568, u"-1.5"},
        {VT_CY, 0x75BCD15, u"12345.6789"},
        {VT_CY, 0x64, u"0.01"},
        {VT_CY, 0x8000000000000000, u"-922337203685477.5808"},
        {VT_CY, 0x7FFFFFFFFFFFFFFF, u"922337203685477.5807"},
        {VT_CY, 0x2D79883D2000, u"5000000000"},
        {VT_I8, 0x8000000000000000, u"-9223372036854775808"},
        {VT_I8, 0x7FFFFFFFFFFFFFFF, u"9223372036854775807"},
        {VT_I8, 0xFFFFFFFFFFFFFFFB, u"-5"},
        {VT_UI8, 0xFFFFFFFFFFFFFFFF, u"18446744073709551615"},
        {VT_UI8, 0x10000000005, u"1099511627781"},
        {VT_DECIMAL, 0x0, u"0"},
        {VT_DECIMAL, 0x20000, u"131072"},
        {VT_DECIMAL, 0xFFFFFFFFFFFFFFFF, u"18446744073709551615"},
        {VT_BOOL, 0xFFFF, u"-1"},
        {VT_BOOL, 0x0, u"0"},
        {VT_BOOL, 0x1, u"1"},
        {VT_BOOL, 0x8000, u"-32768"},
        {VT_I1, 0x80, u"-128"},
        {VT_I1, 0x7F, u"127"},
        {VT_UI1, 0xFF, u"255"},
        {VT_I2, 0x8000, u"-32768"},
        {VT_I2, 0x7FFF, u"32767"},
        {VT_UI2, 0xFFFF, u"65535"},
        {VT_I4, 0x80000000, u"-2147483648"},
        {VT_I4, 0x7FFFFFFF, u"2147483647"},
        {VT_UI4, 0xFFFFFFFF, u"4294967295"},
        {VT_INT, 0xFFFFFFF9, u"-7"},
        {VT_UINT, 0xEE6B2800, u"4000000000"},
        {VT_ERROR, 0x80004005, nullptr, DISP_E_TYPEMISMATCH},
        {VT_NULL, 0x0, nullptr, DISP_E_TYPEMISMATCH},
        {VT_EMPTY, 0x0, u""},
        {VT_VARIANT, 0x0, nullptr, DISP_E_TYPEMISMATCH},
        {VT_UNKNOWN, 0x0, nullptr, DISP_E_TYPEMISMATCH},
        {VT_DISPATCH, 0x0, nullptr, DISP_E_BADVARTYPE},
    };
    for (const TextCase& c : cases) {
        const VARIANT src = VariantOf(c.vt, c.bits);
        // A new result for each case, so that the text of an earlier one cannot hide a failure.
        UniqueVariant out;
        const HRESULT hr = VariantChangeType(out.Get(), &src, 0, VT_BSTR);
        // The message shows the bits in decimal, while the table has them in hexadecimal.
        const std::string what = "vt " + std::to_string(c.vt) + " bits " + std::to_string(c.bits);
        // After a refusal the result must still be empty; it has no string to read, so the text
        // check is skipped.
        if (!c.text) {
            EXPECT_EQ(hr, c.hr) << what;
            EXPECT_EQ(out->vt, VT_EMPTY) << what;
            continue;
        }
        ASSERT_EQ(hr, S_OK) << what;
        ASSERT_EQ(out->vt, VT_BSTR) << what;
        EXPECT_EQ(BstrText(*out.Get()), c.text) << what;
    }
}

TEST(VariantChangeType, WritesDecimalsWithTheirScaleAndSign) {
    struct Case {
        BYTE scale;
        BYTE sign;
        ULONG hi;
        ULONGLONG lo;
        const char16_t* text;
    };
    // The value is (hi * 2^64 + lo) / 10^scale, and a sign of 0x80 makes it negative. For {3, 0,
    // 1, 0} that is 18446744073709551616 / 1000, so 18446744073709551.616. Zeros at the end of the
    // fraction are dropped, as 150 with scale 2 gives 1.5 and 100 gives 1, and a negative zero is
    // written without its sign.
    const Case cases[] = {
        {2, 0, 0, 150, u"1.5"},
        {2, 0, 0, 100, u"1"},
        {4, 0x80, 0, 1, u"-0.0001"},
        {0, 0x80, 0, 0, u"0"},
        {0, 0, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFULL, u"79228162514264337593543950335"},
        {28, 0, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFULL, u"7.9228162514264337593543950335"},
        {28, 0x80, 0, 5, u"-0.0000000000000000000000000005"},
        {3, 0, 1, 0, u"18446744073709551.616"},
    };
    for (const Case& c : cases) {
        VARIANT src;
        VariantInit(&src);
        src.decVal.scale = c.scale;
        src.decVal.sign = c.sign;
        src.decVal.Hi32 = c.hi;
        src.decVal.Lo64 = c.lo;
        src.vt = VT_DECIMAL;
        UniqueVariant out;
        ASSERT_EQ(VariantChangeType(out.Get(), &src, 0, VT_BSTR), S_OK);
        EXPECT_EQ(BstrText(*out.Get()), c.text);
    }
    // The scale may be at most 28 and the sign only 0 or 0x80. The second pair breaks only the
    // sign rule, the other two only the scale rule.
    for (auto [scale, sign] : {std::pair<BYTE, BYTE>{29, 0}, {0, 1}, {255, 0x80}}) {
        VARIANT src;
        VariantInit(&src);
        src.decVal.scale = scale;
        src.decVal.sign = sign;
        src.vt = VT_DECIMAL;
        UniqueVariant out;
        EXPECT_EQ(VariantChangeType(out.Get(), &src, 0, VT_BSTR), E_INVALIDARG);
        EXPECT_EQ(out->vt, VT_EMPTY);
    }
}

TEST(VariantChangeType, AlphaBoolGivesWords) {
    const VARIANT t = VariantOf(VT_BOOL, 0xFFFF);
    const VARIANT f = VariantOf(VT_BOOL, 0);
    UniqueVariant out;
    // The flag 0x2 is VARIANT_ALPHABOOL, which asks for words; without it the same values give -1
    // and 0.
    ASSERT_EQ(VariantChangeType(out.Get(), &t, 0x2, VT_BSTR), S_OK);
    EXPECT_EQ(BstrText(*out.Get()), u"True");
    // out still holds the first text, so this call also has to replace an owned string.
    ASSERT_EQ(VariantChangeType(out.Get(), &f, 0x2, VT_BSTR), S_OK);
    EXPECT_EQ(BstrText(*out.Get()), u"False");
}

TEST(VariantChangeType, CopiesStringsKeepingEmbeddedNuls) {
    const OLECHAR text[] = {u'a', 0, u'b'};
    UniqueVariant src, out;
    src->vt = VT_BSTR;
    src->bstrVal = SysAllocStringLen(text, 3);
    ASSERT_EQ(VariantChangeType(out.Get(), src.Get(), 0, VT_BSTR), S_OK);
    // Even when the type stays the same the result is a string of its own, because src and out
    // each free theirs.
    EXPECT_NE(out->bstrVal, src->bstrVal);
    EXPECT_EQ(BstrText(*out.Get()), std::u16string(text, 3));
}

TEST(VariantChangeType, ConvertsInPlaceAndReplacesTheOldValue) {
    UniqueVariant v;
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(u"old");
    // Source and destination are one variant, so the new string has to be complete before the old
    // one is freed.
    ASSERT_EQ(VariantChangeType(v.Get(), v.Get(), 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrText(*v.Get()), u"old");
    // The assignment below overwrites the pointer without freeing it, so the string has to be
    // released first.
    VariantClear(v.Get());
    *v.Get() = VariantOf(VT_I4, 42);
    ASSERT_EQ(VariantChangeType(v.Get(), v.Get(), 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrText(*v.Get()), u"42");
    UniqueVariant dest;
    dest->vt = VT_BSTR;
    dest->bstrVal = SysAllocString(u"replaced"); // freed by the conversion
    // 0xFFFF read as a signed 16-bit number is -1.
    const VARIANT src = VariantOf(VT_I2, 0xFFFF);
    ASSERT_EQ(VariantChangeType(dest.Get(), &src, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrText(*dest.Get()), u"-1");
}

TEST(VariantChangeType, ReadsThroughReferences) {
    LONG number = -17;
    double real = 0.1;
    UniqueBstr text(SysAllocString(u"by ref"));
    // A by-reference string holds the address of a BSTR variable and not the string itself, so a
    // named variable is needed.
    BSTR textRef = text.Get();
    VARIANT inner = VariantOf(VT_UI2, 65535);
    struct Case {
        VARTYPE vt;
        void* target;
        const char16_t* expected;
    };
    const Case cases[] = {
        {VT_BYREF | VT_I4, &number, u"-17"},
        {VT_BYREF | VT_R8, &real, u"0.1"},
        {VT_BYREF | VT_BSTR, &textRef, u"by ref"},
        {VT_BYREF | VT_VARIANT, &inner, u"65535"},
    };
    for (const Case& c : cases) {
        // The source only points at locals of the test and owns nothing, so it is never cleared.
        VARIANT src;
        VariantInit(&src);
        src.vt = c.vt;
        src.byref = c.target;
        UniqueVariant out;
        ASSERT_EQ(VariantChangeType(out.Get(), &src, 0, VT_BSTR), S_OK) << c.vt;
        EXPECT_EQ(BstrText(*out.Get()), c.expected);
    }
    // Only one level of reference to a VARIANT is followed. outer leads to nested, which is again
    // a reference to a variant, and is refused although the value at the end, 65535, could be
    // converted.
    VARIANT nested;
    VariantInit(&nested);
    nested.vt = VT_BYREF | VT_VARIANT;
    nested.byref = &inner;
    VARIANT outer;
    VariantInit(&outer);
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.byref = &nested;
    UniqueVariant out;
    EXPECT_EQ(VariantChangeType(out.Get(), &outer, 0, VT_BSTR), E_INVALIDARG);
    // A by-reference tag with a null pointer is an invalid argument, not an empty value.
    outer.byref = nullptr;
    EXPECT_EQ(VariantChangeType(out.Get(), &outer, 0, VT_BSTR), E_INVALIDARG);
    VARIANT record = VariantOf(VT_RECORD, 0);
    outer.byref = &record;
    // Source and target name the same type, but that does not turn the call into a plain copy
    // here: a record behind a reference is a type mismatch.
    EXPECT_EQ(VariantChangeType(out.Get(), &outer, 0, VT_RECORD), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(out->vt, VT_EMPTY);
}

TEST(VariantChangeType, RefusesWhatItCannotConvert) {
    // All the refusals share this one result, and the check near the end shows that none of them
    // changed it.
    UniqueVariant out;
    VARIANT bad = VariantOf(VARTYPE(15), 0);
    EXPECT_EQ(VariantChangeType(out.Get(), &bad, 0, VT_BSTR), DISP_E_BADVARTYPE);
    const VARIANT number = VariantOf(VT_I4, 1);
    // The target has to be a type a variant can hold by value, so VT_VOID and a by-reference
    // string are both bad types.
    EXPECT_EQ(VariantChangeType(out.Get(), &number, 0, VT_VOID), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(out.Get(), &number, 0, VT_BYREF | VT_BSTR), DISP_E_BADVARTYPE);
    // VT_R8 is a proper target that this implementation does not convert to, hence a different
    // code from that for a bad type.
    EXPECT_EQ(VariantChangeType(out.Get(), &number, 0, VT_R8), E_NOTIMPL);
    // The array pointer is null. As text any array is a mismatch, while a request for the same
    // array type ends with the bad-type code that VariantCopy also gives for a null array.
    VARIANT array = VariantOf(VT_ARRAY | VT_I4, 0);
    EXPECT_EQ(VariantChangeType(out.Get(), &array, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(out.Get(), &array, 0, VT_ARRAY | VT_I4), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(nullptr, &number, 0, VT_BSTR), E_INVALIDARG);
    EXPECT_EQ(out->vt, VT_EMPTY);
    // When the value already has the requested type, the call succeeds and hands the value over
    // unchanged, even for types it cannot convert to otherwise.
    ASSERT_EQ(VariantChangeType(out.Get(), &number, 0, VT_I4), S_OK);
    EXPECT_EQ(out->lVal, 1);
}

} // namespace
