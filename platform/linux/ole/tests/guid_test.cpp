/*
 * Checks GUID comparison and the registry text in both directions: StringFromGUID2 and
 * StringFromCLSID write it, CLSIDFromString reads it. Most tests use kSample, whose sixteen bytes
 * all differ, so a swapped byte or field shows up in the text.
 */
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const GUID kSample = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};

// The buffer is exactly large enough: 38 characters of text and the terminator, which the returned
// count of 39 includes.
std::u16string TextOf(const GUID& g) {
    OLECHAR buffer[39];
    EXPECT_EQ(StringFromGUID2(g, buffer, 39), 39);
    return buffer;
}

TEST(Guid, WellKnownInterfaceIdsHaveTheirRegistryText) {
    EXPECT_EQ(TextOf(IID_IUnknown), u"{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(TextOf(IID_IDispatch), u"{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(TextOf(IID_ITypeInfo), u"{00020401-0000-0000-C000-000000000046}");
    EXPECT_EQ(TextOf(IID_ITypeLib), u"{00020402-0000-0000-C000-000000000046}");
    EXPECT_EQ(TextOf(GUID_NULL), u"{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, ComparesEveryField) {
    GUID other = kSample;
    EXPECT_TRUE(other == kSample);
    // Flipping one bit of the very last byte proves that the comparison reaches the end of Data4.
    other.Data4[7] ^= 1;
    EXPECT_TRUE(other != kSample);
    other = kSample;
    other.Data3 ^= 1;
    EXPECT_FALSE(other == kSample);
}

TEST(Guid, StringFromGuid2WritesUpperCaseAndRefusesShortBuffers) {
    EXPECT_EQ(TextOf(kSample), u"{0123ABCD-4567-89EF-FEDC-BA9876543210}");
    // 38 characters leave no room for the terminator, so the call must return 0 before it writes
    // anything and the x must survive.
    OLECHAR small[38] = {u'x'};
    EXPECT_EQ(StringFromGUID2(kSample, small, 38), 0);
    EXPECT_EQ(small[0], u'x');
    EXPECT_EQ(StringFromGUID2(kSample, nullptr, 39), 0);
}

TEST(Guid, StringFromClsidGivesATaskAllocatedCopy) {
    UniqueTaskMem text;
    // The text comes from CoTaskMemAlloc and belongs to the caller, so it is held by a
    // UniqueTaskMem and not by a string class.
    ASSERT_EQ(StringFromCLSID(kSample, text.PutString()), S_OK);
    EXPECT_EQ(std::u16string(text.As<OLECHAR>()), u"{0123ABCD-4567-89EF-FEDC-BA9876543210}");
    EXPECT_EQ(ToAnsi(text.As<OLECHAR>()), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
}

TEST(Guid, ClsidFromStringRoundTripsInEitherCase) {
    for (const char16_t* text :
         {u"{0123ABCD-4567-89EF-FEDC-BA9876543210}", u"{0123abcd-4567-89ef-fedc-ba9876543210}"}) {
        GUID parsed{};
        ASSERT_EQ(CLSIDFromString(text, &parsed), S_OK);
        EXPECT_TRUE(parsed == kSample);
    }
}

TEST(Guid, TextRoundTrips) {
    const GUID allOnes = {
        0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    // All ones would expose a sign extension or a lost bit when the bytes are shifted back into
    // Data1, Data2 and Data3.
    for (const GUID& g : {kSample, allOnes, GUID_NULL, IID_IUnknown, IID_IDispatch, IID_ITypeLib}) {
        GUID parsed{};
        ASSERT_EQ(CLSIDFromString(TextOf(g).c_str(), &parsed), S_OK);
        EXPECT_TRUE(parsed == g) << ToAnsi(TextOf(g).c_str());
    }
}

TEST(Guid, ClsidFromStringRejectsMalformedText) {
    // Covers wrong lengths, missing or wrong brackets, misplaced dashes and characters that are no
    // hexadecimal digits. A ProgID fails at its first character, because only the braced form is
    // parsed.
    const char16_t* malformed[] = {
        u"",
        u"{",
        u"0123ABCD-4567-89EF-FEDC-BA9876543210",
        u"{0123ABCD-4567-89EF-FEDC-BA9876543210",
        u"{0123ABCD-4567-89EF-FEDC-BA9876543210}x",
        u"{0123ABCD-4567-89EF-FEDC-BA987654321}",
        u"{0123ABCD-4567-89EF-FEDCBA9876543210-}",
        u"{0123ABCG-4567-89EF-FEDC-BA9876543210}",
        u"{0123ABCD 4567-89EF-FEDC-BA9876543210}",
        u"(0123ABCD-4567-89EF-FEDC-BA9876543210)",
        u"{+123ABCD-4567-89EF-FEDC-BA9876543210}",
        u"Scripting.Dictionary",
    };
    for (const char16_t* text : malformed) {
        // Starting from a value that is not null shows that a failed parse leaves GUID_NULL behind
        // and not the old contents.
        GUID parsed = kSample;
        EXPECT_EQ(CLSIDFromString(text, &parsed), CO_E_CLASSSTRING) << ToAnsi(text);
        EXPECT_TRUE(parsed == GUID_NULL);
    }
}

TEST(Guid, ClsidFromStringChecksItsArguments) {
    GUID parsed = kSample;
    // A null string is a success that gives the null GUID, whereas a null result pointer is an
    // error.
    EXPECT_EQ(CLSIDFromString(nullptr, &parsed), S_OK);
    EXPECT_TRUE(parsed == GUID_NULL);
    EXPECT_EQ(CLSIDFromString(u"{0123ABCD-4567-89EF-FEDC-BA9876543210}", nullptr), E_INVALIDARG);
}
} // namespace
