#include "typemap/fortran_type.h"

#include "symtab/symtab.h"
#include "testing/type_desc_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tarvik;
using namespace tarvik::test;

namespace {

// The named types that user-defined rows refer to. The record's size of 8 shows up as the expected
// size when it is passed by value; behind a pointer the row expects 4. The enumeration is given
// only a name here, and its row expects the size of an int, 4.
struct Nodes {
    Nodes() {
        point.m_name.Reset(SysAllocString(OLESTR("POINT")));
        point.m_instanceSize = 8;
        color.m_name.Reset(SysAllocString(OLESTR("Color")));
    }
    CSymbolTableRecord point;
    CSymbolTableEnum color;
};

// Bits, so that a row can give its options in one column. kByte | kFixed is the rendering of
// kResultOptions, and kFixed | kRaw that of kStorageOptions.
enum Options { kNone = 0, kByte = 1, kFixed = 2, kRaw = 4 };
constexpr FUNCKIND kDispatch = FUNC_DISPATCH;
// Stands for the rows where the function kind makes no difference or must not be Automation. The
// COM row for a SAFEARRAY uses FUNC_PUREVIRTUAL instead, to show that an interface method gets the
// handle form too.
constexpr FUNCKIND kCom = FUNC_STATIC;

// For example kFixed | kRaw is 6: bit 1 is clear, bits 2 and 4 are set, so byteAsInteger is false
// and the other two are true.
FortranTypeOptions OptionsOf(int bits) {
    return {.byteAsInteger = (bits & kByte) != 0,
            .fixedLengthString = (bits & kFixed) != 0,
            .rawForm = (bits & kRaw) != 0};
}

// The rows fill this by position, so a new or moved member means changing every row. m_userNode is
// left out because its value is an address inside the Nodes object made for each run of a row.
struct Expected {
    const char* fortranType;
    const char* comment;
    const char* passMech;
    const char* intent;
    const char* vtName;
    const char* cType;
    // Bytes as passed, with four-byte pointers: the in-out short expects 4, not 2, and a pointer
    // to the 8-byte record also expects 4.
    ULONG size;
    // Some types count as an indirection without any Ptr: VT_BYREF, VT_LPSTR, a C array and an
    // Automation SAFEARRAY each expect 1. A pointer to such a SAFEARRAY therefore expects 2, while
    // a SAFEARRAY kept as a handle expects 0.
    LONG pointerLevel;
    // A SAFEARRAY reports its element's type, but a C array reports VT_CARRAY. An unresolved
    // reference becomes VT_VOID.
    VARTYPE vt;
    // Set for a BSTR even in raw form, and for a pointer to a character. It stays 0 for a fixed
    // array of characters and for a SAFEARRAY of BSTR, although their Fortran type is CHARACTER
    // too.
    BOOL isString;
    BOOL isSafeArray;
};

// The type is a function, not a finished TYPEDESC, because a chain is allocated and freed on each
// run and user-defined rows need the address of that run's nodes.
struct Case {
    const char* what;
    std::function<TYPEDESC(Nodes&)> type;
    // Decides the intent, and for a pointer to void also the passing: with kOut it is passed by
    // REFERENCE, with kIn by VALUE.
    USHORT paramFlags;
    FUNCKIND funcKind;
    // An Options combination. kRaw wins over the function kind: a SAFEARRAY of BSTR in an
    // Automation member is still a handle passed by VALUE.
    int options;
    Expected expected;
};

// Rows that need a suffix such as ", DIMENSION(:)" spell the text out, since a pointer constant
// cannot be joined to a literal.
const char* const kPtr = "INTEGER(INT_PTR_KIND())";
const USHORT kIn = PARAMFLAG_FIN;
const USHORT kOut = PARAMFLAG_FOUT;

// clang-format off
const std::vector<Case> kCases = {
    {"long by value", [](Nodes&) { return Base(VT_I4); }, 0, kCom, kNone,
     {"INTEGER(4)", "", "VALUE", "", "", "long", 4, 0, VT_I4, 0, 0}},
    {"out pointer to long", [](Nodes&) { return Ptr(Base(VT_I4)); }, kOut, kCom, kNone,
     {"INTEGER(4)", "", "REFERENCE", "OUT", "", "long", 4, 1, VT_I4, 0, 0}},
    {"in-out short", [](Nodes&) { return Ptr(Base(VT_I2)); }, kIn | kOut, kCom, kNone,
     {"INTEGER(2)", "", "REFERENCE", "INOUT", "", "short", 4, 1, VT_I2, 0, 0}},
    {"BSTR parameter", [](Nodes&) { return Base(VT_BSTR); }, kIn, kDispatch, kNone,
     {"CHARACTER(LEN=*)", "BSTR", "REFERENCE", "IN", "VT_BSTR", "BSTR", 4, 0, VT_BSTR, 1, 0}},
    {"BSTR result, fixed length", [](Nodes&) { return Base(VT_BSTR); }, 0, kDispatch, kByte | kFixed,
     {"CHARACTER(LEN=2048)", "BSTR", "REFERENCE", "", "VT_BSTR", "BSTR", 4, 0, VT_BSTR, 1, 0}},
    {"BSTR raw", [](Nodes&) { return Base(VT_BSTR); }, 0, kCom, kRaw,
     {kPtr, "BSTR", "VALUE", "", "VT_BSTR", "BSTR", 4, 0, VT_BSTR, 1, 0}},
    {"BSTR by reference", [](Nodes&) { return Base(VT_BYREF | VT_BSTR); }, 0, kCom, kNone,
     {"CHARACTER(LEN=*)", "BSTR", "REFERENCE", "", "VT_BSTR", "BSTR", 4, 1, VT_BSTR, 1, 0}},
    {"BSTR by reference, raw", [](Nodes&) { return Base(VT_BYREF | VT_BSTR); }, 0, kCom, kRaw,
     {kPtr, "BSTR", "REFERENCE", "", "VT_BSTR", "BSTR", 4, 1, VT_BSTR, 1, 0}},
    {"SAFEARRAY of long, Automation", [](Nodes&) { return SafeArray(Base(VT_I4)); }, 0, kDispatch, kNone,
     {"INTEGER(4), DIMENSION(:)", "(SafeArray)", "REFERENCE", "", "", "SAFEARRAY(long)", 4, 1, VT_I4, 0, 1}},
    {"SAFEARRAY of long, COM", [](Nodes&) { return SafeArray(Base(VT_I4)); }, 0, FUNC_PUREVIRTUAL, kNone,
     {kPtr, "(SafeArray)", "VALUE", "", "", "void*", 4, 0, VT_I4, 0, 1}},
    {"SAFEARRAY of BSTR, Automation, raw", [](Nodes&) { return SafeArray(Base(VT_BSTR)); }, 0, kDispatch, kRaw,
     {kPtr, "BSTR(SafeArray)", "VALUE", "", "VT_BSTR", "void*", 4, 0, VT_BSTR, 0, 1}},
    {"pointer to SAFEARRAY of BSTR, Automation", [](Nodes&) { return Ptr(SafeArray(Base(VT_BSTR))); }, 0, kDispatch, kNone,
     {"CHARACTER(LEN=*), DIMENSION(:)", "BSTR(SafeArray)", "REFERENCE", "", "VT_BSTR", "SAFEARRAY(BSTR)", 4, 2, VT_BSTR, 0, 1}},
    {"SAFEARRAY of DATE, Automation", [](Nodes&) { return SafeArray(Base(VT_DATE)); }, 0, kDispatch, kNone,
     {"INTEGER(INT_PTR_KIND()), DIMENSION(:)", "Unsupported type(SafeArray)", "REFERENCE", "", "", "SAFEARRAY(void*)", 4, 1, VT_DATE, 0, 1}},
    {"SAFEARRAY of pointers", [](Nodes&) { return SafeArray(Ptr(Base(VT_I4))); }, 0, kDispatch, kNone,
     {"INTEGER(INT_PTR_KIND()), DIMENSION(:)", "Unsupported type(SafeArray)", "REFERENCE", "", "", "SAFEARRAY(void*)", 4, 1, VT_PTR, 0, 1}},
    {"unsigned char by value as integer", [](Nodes&) { return Base(VT_UI1); }, 0, kCom, kByte,
     {"INTEGER(1)", "Unsigned", "VALUE", "", "", "byte", 1, 0, VT_UI1, 0, 0}},
    {"char by value", [](Nodes&) { return Base(VT_I1); }, 0, kCom, kNone,
     {"CHARACTER", "", "VALUE", "", "", "unsigned char", 1, 0, VT_I1, 0, 0}},
    {"pointer to char", [](Nodes&) { return Ptr(Base(VT_I1)); }, kIn, kCom, kNone,
     {"CHARACTER(LEN=*)", "", "REFERENCE", "IN", "", "unsigned char", 4, 1, VT_I1, 1, 0}},
    {"pointer to unsigned char", [](Nodes&) { return Ptr(Base(VT_UI1)); }, 0, kCom, kFixed,
     {"CHARACTER(LEN=2048)", "", "REFERENCE", "", "", "byte", 4, 1, VT_UI1, 1, 0}},
    {"LPSTR", [](Nodes&) { return Base(VT_LPSTR); }, kIn, kCom, kNone,
     {"CHARACTER(LEN=*)", "", "REFERENCE", "IN", "", "LPSTR", 4, 1, VT_LPSTR, 1, 0}},
    {"record field: 16 chars", [](Nodes&) { return CArray(Base(VT_I1), {16}); }, 0, kCom, kFixed | kRaw,
     {"CHARACTER(LEN=16)", "", "REFERENCE", "", "", "byte[16]", 4, 1, VT_CARRAY, 0, 0}},
    {"array of 4 longs", [](Nodes&) { return CArray(Base(VT_I4), {4}); }, 0, kCom, kNone,
     {"INTEGER(4), DIMENSION(4)", "", "REFERENCE", "", "", "long[4]", 4, 1, VT_CARRAY, 0, 0}},
    {"array of 4 unsigned shorts", [](Nodes&) { return CArray(Base(VT_UI2), {4}); }, 0, kCom, kNone,
     {"INTEGER(2), DIMENSION(4)", "Unsigned", "REFERENCE", "", "", "unsigned short[4]", 4, 1, VT_CARRAY, 0, 0}},
    {"two-dimension array", [](Nodes&) { return CArray(Base(VT_I4), {2, 3}); }, 0, kCom, kNone,
     {kPtr, "Unsupported type (multi-dimension array)", "REFERENCE", "", "", "void*", 4, 1, VT_CARRAY, 0, 0}},
    {"array of arrays of 8 chars", [](Nodes&) { return CArray(CArray(Base(VT_I1), {8}), {4}); }, 0, kCom, kNone,
     {"CHARACTER(LEN=8), DIMENSION(4)", "", "REFERENCE", "", "", "byte[8][4]", 4, 1, VT_CARRAY, 0, 0}},
    {"array of arrays of longs", [](Nodes&) { return CArray(CArray(Base(VT_I4), {8}), {4}); }, 0, kCom, kNone,
     {kPtr, "Unsupported type (array of array)", "REFERENCE", "", "", "void*", 4, 1, VT_CARRAY, 0, 0}},
    {"record by value", [](Nodes& n) { return User(&n.point); }, 0, kCom, kNone,
     {"TYPE (POINT)", "", "VALUE", "", "", "POINT", 8, 0, VT_USERDEFINED, 0, 0}},
    {"pointer to record", [](Nodes& n) { return Ptr(User(&n.point)); }, kIn, kCom, kNone,
     {"TYPE (POINT)", "", "REFERENCE", "IN", "", "POINT", 4, 1, VT_USERDEFINED, 0, 0}},
    {"enumeration", [](Nodes& n) { return User(&n.color); }, 0, kCom, kNone,
     {"INTEGER", "Color", "VALUE", "", "", "int", 4, 0, VT_USERDEFINED, 0, 0}},
    {"user-defined without node", [](Nodes&) { return User(nullptr); }, 0, kCom, kNone,
     {kPtr, "Unsupported type", "VALUE", "", "", "void*", 4, 0, VT_USERDEFINED, 0, 0}},
    {"DATE", [](Nodes&) { return Base(VT_DATE); }, 0, kCom, kNone,
     {kPtr, "Unsupported type", "VALUE", "", "", "void*", 4, 0, VT_DATE, 0, 0}},
    {"out pointer to DATE", [](Nodes&) { return Ptr(Base(VT_DATE)); }, kOut, kCom, kNone,
     {kPtr, "Unsupported type", "REFERENCE", "OUT", "", "void*", 4, 1, VT_DATE, 0, 0}},
    {"unresolved reference", [](Nodes&) { return Base(kUnresolvedVt); }, kIn, kCom, kNone,
     {kPtr, "Void", "VALUE", "IN", "", "void", 4, 1, VT_VOID, 0, 0}},
    {"unresolved out reference", [](Nodes&) { return Base(kUnresolvedVt); }, kOut, kCom, kNone,
     {kPtr, "Void", "REFERENCE", "OUT", "", "void", 4, 1, VT_VOID, 0, 0}},
    {"void result", [](Nodes&) { return Base(VT_VOID); }, 0, kCom, kByte | kFixed | kRaw,
     {kPtr, "Void", "VALUE", "", "", "void", 4, 0, VT_VOID, 0, 0}},
    {"out pointer to void", [](Nodes&) { return Ptr(Base(VT_VOID)); }, kOut, kCom, kNone,
     {kPtr, "Void", "REFERENCE", "OUT", "", "void", 4, 1, VT_VOID, 0, 0}},
    {"in pointer to void", [](Nodes&) { return Ptr(Base(VT_VOID)); }, kIn, kCom, kNone,
     {kPtr, "Void", "VALUE", "IN", "", "void", 4, 1, VT_VOID, 0, 0}},
    {"empty", [](Nodes&) { return Base(VT_EMPTY); }, 0, kCom, kNone,
     {kPtr, "Void", "VALUE", "", "", "void*", 4, 0, VT_EMPTY, 0, 0}},
    {"IDispatch pointer", [](Nodes&) { return Ptr(Base(VT_DISPATCH)); }, kOut, kDispatch, kNone,
     {kPtr, "IDispatch", "REFERENCE", "OUT", "VT_DISPATCH", "IDispatch*", 4, 1, VT_DISPATCH, 0, 0}},
    {"IUnknown", [](Nodes&) { return Base(VT_UNKNOWN); }, 0, kCom, kNone,
     {kPtr, "IUnknown", "VALUE", "", "VT_UNKNOWN", "IUnknown*", 4, 0, VT_UNKNOWN, 0, 0}},
    {"VARIANT by value", [](Nodes&) { return Base(VT_VARIANT); }, 0, kDispatch, kNone,
     {"TYPE (VARIANT)", "", "VALUE", "", "VT_VARIANT", "VARIANT", 16, 0, VT_VARIANT, 0, 0}},
    {"VARIANT_BOOL", [](Nodes&) { return Base(VT_BOOL); }, 0, kCom, kNone,
     {"LOGICAL(2)", "", "VALUE", "", "", "VARIANT_BOOL", 2, 0, VT_BOOL, 0, 0}},
    {"double", [](Nodes&) { return Base(VT_R8); }, 0, kCom, kNone,
     {"REAL(8)", "", "VALUE", "", "", "double", 8, 0, VT_R8, 0, 0}},
    {"float", [](Nodes&) { return Base(VT_R4); }, 0, kCom, kNone,
     {"REAL(4)", "", "VALUE", "", "", "float", 4, 0, VT_R4, 0, 0}},
    {"unsigned long", [](Nodes&) { return Base(VT_UI4); }, 0, kCom, kNone,
     {"INTEGER(4)", "Unsigned", "VALUE", "", "", "unsigned long", 4, 0, VT_UI4, 0, 0}},
    {"int", [](Nodes&) { return Base(VT_INT); }, 0, kCom, kNone,
     {"INTEGER", "", "VALUE", "", "", "int", 4, 0, VT_INT, 0, 0}},
    {"unsigned int", [](Nodes&) { return Base(VT_UINT); }, 0, kCom, kNone,
     {"INTEGER", "Unsigned", "VALUE", "", "", "unsigned int", 4, 0, VT_UINT, 0, 0}},
    {"HRESULT", [](Nodes&) { return Base(VT_HRESULT); }, 0, kCom, kNone,
     {"INTEGER(4)", "HRESULT", "VALUE", "", "", "HRESULT", 4, 0, VT_HRESULT, 0, 0}},
    {"64-bit integer", [](Nodes&) { return Base(VT_I8); }, 0, kCom, kNone,
     {kPtr, "Unsupported type", "VALUE", "", "", "void*", 4, 0, VT_I8, 0, 0}},
    {"pointer to missing level", [](Nodes&) { return Base(VT_PTR); }, 0, kCom, kNone,
     {kPtr, "Unsupported type", "VALUE", "", "", "void*", 4, 1, VT_TYPEMASK, 0, 0}},
};
// clang-format on

TEST(FortranType, MapsEveryRowOfTheTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Nodes nodes;
        ELEMDESC elem{};
        elem.tdesc = c.type(nodes);
        elem.paramdesc.wParamFlags = c.paramFlags;
        const CFortranType t(elem, c.funcKind, OptionsOf(c.options));
        FreeTypeDescChain(elem.tdesc);

        const Expected& e = c.expected;
        EXPECT_EQ(t.m_fortranType.View(), e.fortranType);
        EXPECT_EQ(t.m_comment.View(), e.comment);
        EXPECT_EQ(t.m_passMech, e.passMech);
        EXPECT_EQ(t.m_intent, e.intent);
        EXPECT_EQ(t.m_vtName, e.vtName);
        EXPECT_EQ(t.m_cType.View(), e.cType);
        EXPECT_EQ(t.m_size, e.size);
        EXPECT_EQ(t.m_pointerLevel, e.pointerLevel);
        EXPECT_EQ(t.m_vt, e.vt);
        EXPECT_EQ(t.m_isString, e.isString);
        EXPECT_EQ(t.m_isSafeArray, e.isSafeArray);
    }
}

TEST(FortranType, PointsAtTheUserNodeButNotForArrays) {
    Nodes nodes;
    ELEMDESC elem{};
    elem.tdesc = Ptr(User(&nodes.color));
    EXPECT_EQ(CFortranType(elem, kCom, {}).m_userNode, &nodes.color);
    FreeTypeDescChain(elem.tdesc);

    elem.tdesc = CArray(User(&nodes.point), {2});
    const CFortranType array(elem, kCom, {});
    EXPECT_EQ(array.m_userNode, nullptr);
    EXPECT_EQ(array.m_fortranType.View(), "TYPE (POINT), DIMENSION(2)");
    FreeTypeDescChain(elem.tdesc);
}

} // namespace
