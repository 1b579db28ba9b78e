/*
 * Pins the exact text of the dump renderings, from single numbers and strings up to whole VARIANT
 * values. Most checks run an append function on an empty string and compare all of what it wrote.
 * The raw part of a VARIANT is cut out of the full rendering, so it is tested apart from the
 * converted text beside it.
 */
#include "tools/dump_text.h"

#include "platform/api/comptr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tarvik::tlbdump;

// Calls the given function on a fresh string, so the result holds only what that call appended.
template <class F>
std::string Render(F&& append) {
    std::string out;
    append(out);
    return out;
}

std::string Quoted(std::basic_string_view<OLECHAR> text) {
    // The view's own length is passed on, so a NUL inside the text is rendered instead of ending
    // it.
    return Render([&](std::string& out) { AppendQuoted(out, text.data(), text.size()); });
}

TEST(DumpText, QuotedStringsEscapeExactlyTheControlCharactersQuotesAndBackslashes) {
    struct Case {
        OleString in;
        std::string out;
    };
    // Besides the escapes, the cases cover two-, three- and four-byte UTF-8 and unpaired
    // surrogates. In the last one the first high half is followed by another high half, so it is
    // escaped alone and the second one pairs with the low half.
    const Case cases[] = {
        {OLESTR("plain text"), "\"plain text\""},
        {OLESTR("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {OLESTR("\n\r\t"), "\"\\n\\r\\t\""},
        {OleString(OLESTR("x\0y"), 3), "\"x\\x00y\""},
        {OLESTR("\x01\x1F\x7F"), "\"\\x01\\x1F\\x7F\""},
        {OLESTR("caf\u00E9 \u20AC"), "\"caf\xC3\xA9 \xE2\x82\xAC\""},
        {OLESTR("\U0001F600"), "\"\xF0\x9F\x98\x80\""},
        {OLESTR("\xD83D"), "\"\\uD83D\""},
        {OLESTR("a\xDE00z"), "\"a\\uDE00z\""},
        {OLESTR("\xD83D\xD83D\xDE00"), "\"\\uD83D\xF0\x9F\x98\x80\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Quoted(c.in), c.out);
}

TEST(DumpText, BstrUsesItsStoredLengthAndNullIsSpelledOut) {
    EXPECT_EQ(Render([](std::string& out) { AppendBstr(out, nullptr); }), "null");
    // The length of 5 includes the NUL, so a rendering that stopped there would lose cd.
    UniqueBstr withNul(SysAllocStringLen(OLESTR("ab\0cd"), 5));
    EXPECT_EQ(Render([&](std::string& out) { AppendBstr(out, withNul.Get()); }), "\"ab\\x00cd\"");
}

TEST(DumpText, NumbersAndGuids) {
    EXPECT_EQ(Render([](std::string& o) { AppendHex8(o, 0x2B); }), "0x0000002B");
    EXPECT_EQ(Render([](std::string& o) { AppendFail(o, TYPE_E_ELEMENTNOTFOUND); }),
              "FAILED(0x8002802B)");
    EXPECT_EQ(Render([](std::string& o) { AppendFlags(o, 0x8); }), "0x0008");
    // The four digits are a minimum width, so a larger value must not be cut.
    EXPECT_EQ(Render([](std::string& o) { AppendFlags(o, 0xFFFFFFFF); }), "0xFFFFFFFF");
    EXPECT_EQ(Render([](std::string& o) { AppendDecimal(o, -32768); }), "-32768");
    const GUID g{0x00020400, 0x0a0b, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x4f}};
    EXPECT_EQ(Render([&](std::string& o) { AppendGuid(o, g); }),
              "{00020400-0A0B-0000-C000-00000000004F}");
}

TEST(DumpText, SymbolicNamesFallBackToDecimal) {
    EXPECT_EQ(Render([](std::string& o) { AppendTypeKind(o, TKIND_UNION); }), "UNION");
    // TKIND_UNION is 7, so 8 is the first value past the table; -1 below tests the other end.
    EXPECT_EQ(Render([](std::string& o) { AppendTypeKind(o, 8); }), "8");
    EXPECT_EQ(Render([](std::string& o) { AppendSysKind(o, -1); }), "-1");
    EXPECT_EQ(Render([](std::string& o) { AppendFuncKind(o, FUNC_DISPATCH); }), "DISPATCH");
    EXPECT_EQ(Render([](std::string& o) { AppendInvokeKind(o, 8); }), "PROPERTYPUTREF");
    EXPECT_EQ(Render([](std::string& o) { AppendInvokeKind(o, 3); }), "3");
    EXPECT_EQ(Render([](std::string& o) { AppendCallConv(o, CC_MPWPASCAL); }), "MPWPASCAL");
    EXPECT_EQ(Render([](std::string& o) { AppendCallConv(o, 9); }), "9");
    EXPECT_EQ(Render([](std::string& o) { AppendVarKind(o, VAR_DISPATCH); }), "DISPATCH");
}

TEST(DumpText, VarTypesNameTheBaseThenEachFlagInOrder) {
    struct Case {
        VARTYPE vt;
        const char* out;
    };
    // 15 has no base name and shows the numeric form. The last case sets all four flags, which
    // fixes their order.
    const Case cases[] = {
        {VT_I4, "VT_I4"},
        {VT_BSTR_BLOB, "VT_BSTR_BLOB"},
        {15, "VT_#15"},
        {VT_I4 | VT_ARRAY | VT_BYREF, "VT_I4|VT_ARRAY|VT_BYREF"},
        {0xF0FF, "VT_#255|VT_VECTOR|VT_ARRAY|VT_BYREF|VT_RESERVED"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Render([&](std::string& o) { AppendVarType(o, c.vt); }), c.out);
}

std::string RawOf(const VARIANT& v) {
    std::string text = Render([&](std::string& o) { AppendValue(o, v); });
    // Adding 5 skips the label itself. The cut ends at the first following text label, so a raw
    // string containing that label would be shortened; no value used here does.
    auto start = text.find(" raw=") + 5;
    return text.substr(start, text.find(" text=") - start);
}

TEST(DumpText, RawValuesShowTheStoredBits) {
    VARIANT v{};
    v.vt = VT_I1;
    v.cVal = static_cast<char>(-5);
    EXPECT_EQ(RawOf(v), "-5");
    v = {};
    v.vt = VT_UI4;
    v.ulVal = 4000000000u;
    EXPECT_EQ(RawOf(v), "4000000000");
    v = {};
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_TRUE;
    // VARIANT_TRUE is stored as -1, and the stored number is shown rather than a word.
    EXPECT_EQ(RawOf(v), "-1");
    v = {};
    v.vt = VT_R8;
    v.dblVal = 1.0;
    EXPECT_EQ(RawOf(v), "0x3FF0000000000000");
    v = {};
    v.vt = VT_R4;
    v.fltVal = -2.0f;
    EXPECT_EQ(RawOf(v), "0xC0000000");
    v = {};
    v.vt = VT_ERROR;
    v.scode = DISP_E_BADVARTYPE;
    EXPECT_EQ(RawOf(v), "0x80020008");
    v = {};
    v.vt = VT_CY;
    v.cyVal.int64 = -15000;
    EXPECT_EQ(RawOf(v), "-15000");
    v = {};
    // A DECIMAL overlays the whole VARIANT, with vt in its reserved first word, so its fields and
    // the type can both be set.
    v.decVal.scale = 2;
    v.decVal.sign = 0x80;
    v.decVal.Hi32 = 1;
    v.decVal.Lo64 = 5;
    v.vt = VT_DECIMAL;
    EXPECT_EQ(RawOf(v), "dec(scale=2,sign=128,hi=1,lo=5)");
    v = {};
    v.vt = VT_UNKNOWN;
    EXPECT_EQ(RawOf(v), "null");
    v = {};
    v.vt = VT_I4 | VT_BYREF;
    EXPECT_EQ(RawOf(v), "?");
    v = {};
    v.vt = VT_NULL;
    EXPECT_EQ(RawOf(v), "-");
}

TEST(DumpText, ValueTextComesFromVariantChangeType) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = -42;
    EXPECT_EQ(Render([&](std::string& o) { AppendValue(o, v); }), "vt=VT_I4 raw=-42 text=\"-42\"");
    UniqueBstr s(SysAllocString(OLESTR("say \"hi\"")));
    v = {};
    v.vt = VT_BSTR;
    // The VARIANT only borrows the string that s holds, and it is not cleared here.
    v.bstrVal = s.Get();
    EXPECT_EQ(Render([&](std::string& o) { AppendValue(o, v); }),
              "vt=VT_BSTR raw=\"say \\\"hi\\\"\" text=\"say \\\"hi\\\"\"");
    v = {};
    v.vt = VT_I4 | VT_RESERVED;
    std::string text = Render([&](std::string& o) { AppendValue(o, v); });
    // Only the start is compared, so the test requires a failed conversion without fixing its
    // code.
    EXPECT_EQ(text.rfind("vt=VT_I4|VT_RESERVED raw=? text=FAILED(", 0), 0u) << text;
}

} // namespace
