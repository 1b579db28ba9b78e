/*
 * Checks who owns what a VARIANT holds through VariantInit, VariantClear and VariantCopy.
 * Ownership of objects shows in the counter of CountedObject, and that of strings in comparing
 * pointers and contents. The clear tests cover owned, borrowed and null values and tags that must
 * be refused. The copy tests cover deep copies of strings, shared objects, whole decimals and
 * failures that must not touch the destination.
 */
#include "platform/comptr.h"
#include "platform/oleauto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts references so that the tests see every AddRef and Release.
class CountedObject final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Counts down without deleting, as the tests keep the object on the stack. The initial 1
    // stands for the test's own reference, so a final count of 1 means that the calls balanced.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

// A VARIANT that is cleared when the test ends, whatever it holds.
struct HeldVariant {
    // The destructor reads the tag, so it must be set before anything else can happen.
    HeldVariant() { VariantInit(&v); }
    ~HeldVariant() { VariantClear(&v); }
    VARIANT v;
};

TEST(Variant, InitGivesEmpty) {
    VARIANT v;
    v.vt = VT_I4;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(Variant, ClearFreesOwnedValuesOnly) {
    CountedObject object;
    VARIANT v;
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    // The reference that the VARIANT will give up: the count goes from 1 to 2 here and back to 1
    // in VariantClear.
    object.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(object.refs, 1u);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"owned"); // LSan reports it if Clear leaks it
    EXPECT_EQ(VariantClear(&v), S_OK);

    UniqueBstr kept(SysAllocString(u"kept"));
    BSTR ref = kept.Get();
    // With VT_BYREF the VARIANT only points at the string of `kept`. If clearing freed it, `kept`
    // would free it a second time.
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
    for (VARTYPE vt : {VARTYPE(15), VARTYPE(VT_VOID), VARTYPE(VT_PTR), VARTYPE(VT_LPWSTR),
                       VARTYPE(VT_I4 | VT_VECTOR), VARTYPE(VT_BYREF | VT_EMPTY),
                       VARTYPE(VT_I4 | VT_RESERVED), VARTYPE(0x0FFF)}) {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(v.vt, vt);
    }
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, CopyDuplicatesStringsAndSharesObjects) {
    CountedObject object;
    // Declared after `object`, so both are cleared while the object still exists, even when an
    // ASSERT leaves the test early.
    HeldVariant src, dest;
    // The zero in the middle shows that the copy goes by the stored length: one that stopped at
    // the zero would hold 1 character, not 3.
    const OLECHAR text[] = {u'a', 0, u'b'};
    src.v.vt = VT_BSTR;
    src.v.bstrVal = SysAllocStringLen(text, 3);
    ASSERT_EQ(VariantCopy(&dest.v, &src.v), S_OK);
    ASSERT_EQ(dest.v.vt, VT_BSTR);
    EXPECT_NE(dest.v.bstrVal, src.v.bstrVal);
    EXPECT_EQ(std::u16string(dest.v.bstrVal, SysStringLen(dest.v.bstrVal)),
              std::u16string(text, 3));

    VariantClear(&src.v);
    src.v.vt = VT_DISPATCH;
    src.v.punkVal = &object;
    object.AddRef();
    ASSERT_EQ(VariantCopy(&dest.v, &src.v), S_OK); // also frees the BSTR copy
    EXPECT_EQ(dest.v.punkVal, &object);
    // One reference each for the test, the source and the copy.
    EXPECT_EQ(object.refs, 3u);
    VariantClear(&dest.v);
    VariantClear(&src.v);
    EXPECT_EQ(object.refs, 1u);
}

TEST(Variant, CopyKeepsDecimalsWhole) {
    HeldVariant src, dest;
    src.v.decVal.scale = 3;
    src.v.decVal.sign = 0x80;
    src.v.decVal.Hi32 = 7;
    src.v.decVal.Lo64 = 0x123456789ULL;
    // In the VARIANT layout a DECIMAL covers the whole record and the tag sits in its reserved
    // first word. Copying just the usual eight-byte value would keep Lo64 and lose scale, sign and
    // Hi32.
    src.v.vt = VT_DECIMAL;
    ASSERT_EQ(VariantCopy(&dest.v, &src.v), S_OK);
    EXPECT_EQ(dest.v.vt, VT_DECIMAL);
    EXPECT_EQ(dest.v.decVal.scale, 3);
    EXPECT_EQ(dest.v.decVal.sign, 0x80);
    EXPECT_EQ(dest.v.decVal.Hi32, 7u);
    EXPECT_EQ(dest.v.decVal.Lo64, 0x123456789ULL);
}

TEST(Variant, CopyRejectsBadSourcesAndLeavesTheDestination) {
    HeldVariant src, dest;
    dest.v.vt = VT_I4;
    dest.v.lVal = 42;
    src.v.vt = VT_VOID;
    EXPECT_EQ(VariantCopy(&dest.v, &src.v), DISP_E_BADVARTYPE);
    src.v.vt = VT_ARRAY | VT_I4;
    src.v.parray = nullptr;
    EXPECT_EQ(VariantCopy(&dest.v, &src.v), DISP_E_BADVARTYPE);
    // Both refusals must come before the destination is cleared, so 42 is still there.
    EXPECT_EQ(dest.v.vt, VT_I4);
    EXPECT_EQ(dest.v.lVal, 42);
    src.v.vt = VT_EMPTY;
    EXPECT_EQ(VariantCopy(&dest.v, &dest.v), S_OK);
    EXPECT_EQ(VariantCopy(nullptr, &src.v), E_INVALIDARG);
}

} // namespace
