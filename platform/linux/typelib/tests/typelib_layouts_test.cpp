// Sizes and alignments of types when the reading process's pointer size differs from the
// library's: a 64-bit process widens what holds pointers in a 32-bit library (interfaces,
// coclasses, and aliases of such things or of VARIANT), a 32-bit process keeps a 64-bit
// library's stored values, and records always keep theirs.
#include "platform/linux/typelib/tests/typelib_test_support.h"
#include "platform/api/typelib_loader.h"

namespace {

using namespace typelib_test;
using msft::TypeDescRecord;

// The default 0/0 is also what LayoutOf returns on failure. None of the layouts written out in
// these tests is 0/0, so a type that could not be read shows up as a mismatch.
struct Layout {
    ULONG size = 0;
    WORD alignment = 0;
    bool operator==(const Layout&) const = default;
};

// Lets a failed comparison print as size/alignment, for example 24/8.
std::ostream& operator<<(std::ostream& out, const Layout& l) {
    return out << l.size << "/" << l.alignment;
}

// Copies both numbers out before ReleaseTypeAttr, because attr belongs to the type info and must
// not be read afterwards.
Layout LayoutOf(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    if (!info || info->GetTypeAttr(&attr) != S_OK)
        return {};
    const Layout layout{attr->cbSizeInstance, attr->cbAlignment};
    info->ReleaseTypeAttr(attr);
    return layout;
}

class Layouts : public ::testing::Test {
protected:
    // The old library is dropped before its file is overwritten: every Open in a test writes the
    // same layouts.tlb.
    void Open(const Bytes& bytes, int processPointerSize) {
        lib.Reset();
        ASSERT_EQ(Load(dir.Write("layouts.tlb", bytes), lib, ProcessView(processPointerSize)), S_OK);
    }
    void Open(const char* arch, int processPointerSize) {
        Open(ReadBytes(FixtureLibraryPath(arch, "reader_layouts")), processPointerSize);
    }
    // The temporary that TypeByName returns holds its reference until the whole expression ends,
    // so the raw pointer stays valid inside LayoutOf.
    Layout Of(const char* name) { return LayoutOf(TypeByName(lib.Get(), name).Get()); }

    TempFolder dir;
    ComPtr<ITypeLib> lib;
};

// One win32 fixture is opened twice, and only the process's pointer size differs. With 4 each type
// must report its stored layout, with 8 the widened one. Var goes from 16/8 to 24/8, the size of a
// VARIANT in a 64-bit process, while Pair stays 8/4.
TEST_F(Layouts, SixtyFourBitProcessWidensWhatHoldsPointersInA32BitLibrary) {
    const struct {
        const char* name;
        Layout stored, widened;
    } cases[] = {
        {"IThing", {4, 4}, {8, 8}},
        {"DThing", {4, 4}, {8, 8}},
        {"Thing", {4, 4}, {8, 8}},
        {"Text", {4, 4}, {8, 8}},
        {"Dispatch", {4, 4}, {8, 8}},
        {"Longs", {4, 4}, {8, 8}},
        {"ThingPtr", {4, 4}, {8, 8}},
        // Aliases naming interfaces, dispinterfaces or aliases take their layout.
        {"ThingAlias", {4, 4}, {8, 8}},
        {"DThingAlias", {4, 4}, {8, 8}},
        {"ThingPtrAlias", {4, 4}, {8, 8}},
        {"TextAlias", {4, 4}, {8, 8}},
        {"Var", {16, 8}, {24, 8}},
        {"VarAlias", {16, 8}, {24, 8}},
        // Records, numbers and aliases of them stay as stored.
        {"Pair", {8, 4}, {8, 4}},
        {"WithText", {8, 4}, {8, 4}},
        {"WithTextAlias", {8, 4}, {8, 4}},
        {"PairAlias", {8, 4}, {8, 4}},
        {"ColorAlias", {4, 4}, {4, 4}},
        {"BothAlias", {8, 8}, {8, 8}},
        {"LongAlias", {4, 4}, {4, 4}},
        {"Hyper", {8, 8}, {8, 8}},
        {"Dec", {16, 8}, {16, 8}},
        {"Flag", {2, 2}, {2, 2}},
    };
    Open("win32", 4);
    for (const auto& c : cases)
        EXPECT_EQ(Of(c.name), c.stored) << c.name;
    Open("win32", 8);
    for (const auto& c : cases)
        EXPECT_EQ(Of(c.name), c.widened) << c.name;
}

TEST_F(Layouts, AliasesOfImportedTypesTakeTheirLayout) {
    const std::string stdole = StdoleTypeLibPath();
    if (stdole.empty())
        GTEST_SKIP() << "stdole2.tlb not installed";
    // The import is looked for beside the library, so stdole2.tlb has to be in the folder before
    // the aliases are asked for their layout.
    dir.Write("stdole2.tlb", ReadBytes(stdole));
    for (const int pointerSize : {4, 8}) {
        Open("win32", pointerSize);
        const Layout expected{static_cast<ULONG>(pointerSize), static_cast<WORD>(pointerSize)};
        EXPECT_EQ(Of("FontAlias"), expected) << pointerSize;     // an interface
        EXPECT_EQ(Of("FontDispAlias"), expected) << pointerSize; // an alias of a dispinterface
    }
}

TEST_F(Layouts, ThirtyTwoBitProcessKeepsA64BitLibrarysStoredValues) {
    Open("win64", 8);
    // Holds copies, since the second Open replaces the library they were read from.
    std::vector<Layout> stored;
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(lib->GetTypeInfo(i, info.Put()), S_OK);
        stored.push_back(LayoutOf(info.Get()));
    }
    Open("win64", 4);
    ASSERT_EQ(lib->GetTypeInfoCount(), stored.size());
    for (UINT i = 0; i < stored.size(); ++i) {
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(lib->GetTypeInfo(i, info.Put()), S_OK);
        EXPECT_EQ(LayoutOf(info.Get()), stored[i]) << "type " << i;
    }
    // Fixed values back up the comparison above, which would also pass if both views were wrong in
    // the same way. A 32-bit VARIANT would be 16 bytes, but the stored 24 must stay.
    EXPECT_EQ(Of("Var"), (Layout{24, 8}));
    EXPECT_EQ(Of("Thing"), (Layout{8, 4}));
    EXPECT_EQ(Of("WithText"), (Layout{16, 8}));
}

TEST_F(Layouts, AliasesNamingEachOtherInACircleKeepTheirStoredLayout) {
    const Bytes original = ReadBytes(FixtureLibraryPath("win32", "reader_layouts"));
    ASSERT_GT(original.size(), 0x200u);
    const MsftLayout layout(original);
    Open(original, 8);
    const std::size_t textAlias = TypeIndexByName(lib.Get(), "TextAlias");
    const std::size_t thingPtrAlias = TypeIndexByName(lib.Get(), "ThingPtrAlias");
    // Both aliases name another alias through a USERDEFINED type description.
    const std::size_t table = layout.SegmentOffset(msft::kTypeDescSegment);
    // For an alias, kDataType1 is an offset into the type description segment, so adding the
    // segment's start gives a place in the file.
    const auto descOf = [&](std::size_t index) {
        return table + GetU32(original, layout.TypeRecord(index) + msft::TypeInfoRecord::kDataType1);
    };
    const auto typeOf = [&](std::size_t index) {
        return GetU32(original, descOf(index) + TypeDescRecord::kVarType) &
               TypeDescRecord::kVarTypeMask;
    };
    // The patches below overwrite the description's data as an hreftype, which it is only for
    // VT_USERDEFINED.
    ASSERT_EQ(typeOf(textAlias), VT_USERDEFINED);
    ASSERT_EQ(typeOf(thingPtrAlias), VT_USERDEFINED);

    const auto named = [&](std::size_t index) { return descOf(index) + TypeDescRecord::kData; };
    // In self, TextAlias names itself. In pair, TextAlias names ThingPtrAlias, which names
    // TextAlias again.
    Bytes self = original;
    PutU32(self, named(textAlias), layout.LocalHref(textAlias));
    Bytes pair = original;
    PutU32(pair, named(textAlias), layout.LocalHref(thingPtrAlias));
    PutU32(pair, named(thingPtrAlias), layout.LocalHref(textAlias));
    for (const Bytes* bytes : {&self, &pair}) {
        Open(*bytes, 8);
        // Following the names would never end, so the alias keeps its stored 4/4 even in a 64-bit
        // process, where the intact file gives 8/8.
        EXPECT_EQ(Of("TextAlias"), (Layout{4, 4}));
        WalkEverything(lib.Get());
    }
}

} // namespace
