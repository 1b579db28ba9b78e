/*
 * Checks the BSTR allocation functions against the layout callers rely on: a byte count stored
 * just before the characters and a NUL after them. Strings that are allocated go into a UniqueBstr
 * at once, and the tests share no state.
 */
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

std::uint32_t BytePrefix(BSTR s) {
    std::uint32_t count = 0;
    // The count sits in the four bytes before the first character; memcpy reads it without
    // depending on alignment or type.
    std::memcpy(&count, reinterpret_cast<const char*>(s) - sizeof count, sizeof count);
    return count;
}

TEST(Bstr, KeepsLengthAndEmbeddedNuls) {
    const OLECHAR text[] = {u'a', 0, u'b', u'c'};
    UniqueBstr s(SysAllocStringLen(text, 4));
    ASSERT_TRUE(s);
    EXPECT_EQ(SysStringLen(s.Get()), 4u);
    // Four 16-bit characters take 8 bytes, since the prefix counts bytes while SysStringLen counts
    // characters.
    EXPECT_EQ(BytePrefix(s.Get()), 8u);
    EXPECT_EQ(std::u16string_view(s.Get(), 4), std::u16string_view(text, 4));
    EXPECT_EQ(s.Get()[4], 0);
}

TEST(Bstr, SysAllocStringStopsAtTheFirstNul) {
    UniqueBstr s(SysAllocString(u"hello"));
    ASSERT_TRUE(s);
    EXPECT_EQ(SysStringLen(s.Get()), 5u);
    EXPECT_EQ(std::u16string_view(s.Get()), u"hello");
    UniqueBstr empty(SysAllocString(u""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(SysStringLen(empty.Get()), 0u);
    EXPECT_EQ(empty.Get()[0], 0);
}

TEST(Bstr, NullSourceGivesTerminatedBufferOfTheLength) {
    UniqueBstr s(SysAllocStringLen(nullptr, 3));
    ASSERT_TRUE(s);
    EXPECT_EQ(SysStringLen(s.Get()), 3u);
    EXPECT_EQ(s.Get()[3], 0);
    s.Get()[0] = u'x'; // writable
}

TEST(Bstr, NullIsAcceptedEverywhere) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, RefusesLengthsBeyondTheBytePrefix) {
    // 0x80000000 two-byte characters need 2^32 bytes, one more than a 32-bit count can hold, so a
    // wrapped size would come out as 0.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

} // namespace
