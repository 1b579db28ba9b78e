// Libraries that repeat what a well-formed file holds once: a type listed many times in the
// type-offset table, member blocks and implemented-interface lists shared between types, and
// members whose ids or names (ignoring case) are the same. Each is made from widl output by
// patching it at its places.
#include "platform/linux/typelib/tests/typelib_test_support.h"
#include "platform/api/typelib_loader.h"

#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own count (the C interface of its run-time library).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace typelib_test;
using namespace msft;

constexpr std::size_t kCallsType = 9; // IShapeCalls
constexpr std::size_t kCallsFuncs = 10;

std::size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// bytes with type `type` listed `times` more times in the type-offset table: the entries go
// after the table's own, and every file offset behind them (the segments, the member blocks)
// moves with them.
Bytes WithTypeListedAgain(const Bytes& bytes, std::size_t type, std::size_t times) {
    const MsftLayout layout(bytes);
    Bytes out = bytes;
    const auto moved = static_cast<std::uint32_t>(kTypeInfoOffsetSize * times);
    for (int s = 0; s < kSegmentCount; ++s) {
        const std::size_t entry = layout.SegmentEntry(s) + SegmentEntry::kOffset;
        if (GetU32(bytes, entry) != static_cast<std::uint32_t>(kNone))
            PutU32(out, entry, GetU32(bytes, entry) + moved);
    }
    for (std::size_t t = 0; t < layout.typeCount; ++t) {
        const std::size_t record = layout.TypeRecord(t);
        if (GetU32(bytes, record + TypeInfoRecord::kElementCounts) != 0)
            PutU32(out, record + TypeInfoRecord::kMembers,
                   GetU32(bytes, record + TypeInfoRecord::kMembers) + moved);
    }
    const std::uint32_t offset = layout.LocalHref(type);
    Bytes entries(kTypeInfoOffsetSize * times);
    for (std::size_t k = 0; k < times; ++k)
        PutU32(entries, kTypeInfoOffsetSize * k, offset);
    out.insert(out.begin() + static_cast<long>(layout.segmentsAt), entries.begin(), entries.end());
    PutU32(out, Header::kTypeInfoCount, static_cast<std::uint32_t>(layout.typeCount + times));
    return out;
}

// Where entry k of one of the three arrays (0 ids, 1 names, 2 record offsets) of a type's
// member block is kept.
std::size_t MemberArrayEntry(const MsftLayout& layout, std::size_t type, int array, std::size_t k) {
    const Bytes& b = layout.bytes;
    const std::size_t record = layout.TypeRecord(type);
    const std::size_t block = GetU32(b, record + TypeInfoRecord::kMembers);
    const std::uint32_t elements = GetU32(b, record + TypeInfoRecord::kElementCounts);
    const std::size_t count =
        (elements & TypeInfoRecord::kCountMask) + (elements >> TypeInfoRecord::kVarCountShift);
    return block + MemberBlock::kRecords + GetU32(b, block + MemberBlock::kRecordsLength) +
           MemberBlock::kArrayEntrySize * (count * static_cast<std::size_t>(array) + k);
}

// The file offset of the text of the name record that holds `name`.
std::size_t NameText(const MsftLayout& layout, const std::string& name) {
    const Bytes& b = layout.bytes;
    const std::size_t start = layout.SegmentOffset(kNameSegment);
    const std::size_t end = start + layout.SegmentLength(kNameSegment);
    for (std::size_t at = start; at + NameRecord::kText <= end;) {
        const std::size_t length = b.at(at + NameRecord::kLength);
        if (std::string(b.begin() + static_cast<long>(at + NameRecord::kText),
                        b.begin() + static_cast<long>(at + NameRecord::kText + length)) == name)
            return at + NameRecord::kText;
        at += NameRecord::kText + (length + 3) / 4 * 4;
    }
    ADD_FAILURE() << "no name " << name;
    return 0;
}

class RepeatedLibrary : public PatchedShapesLibrary {
protected:
    void ExpectRefusedAsOverlapping(const Bytes& bytes, TypeLibPart part) {
        ComPtr<ITypeLib> lib;
        std::optional<TypeLibDamage> damage;
        EXPECT_EQ(LoadBytes(bytes, lib, &damage), TYPE_E_INVDATAREAD);
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->part, part);
        EXPECT_EQ(damage->fault, TypeLibFault::Overlaps);
    }
};

// Each listed index is the type, at its own index; the record is read once, so the loaded
// library holds no more than a small multiple of the file's size.
TEST_F(RepeatedLibrary, ATypeListedManyTimesIsReadOnce) {
    constexpr std::size_t kTimes = 1000;
    const Bytes bytes = WithTypeListedAgain(original, kCallsType, kTimes);
    const std::size_t types = MsftLayout(original).typeCount;
    const std::size_t before = HeapBytesInUse();
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadBytes(bytes, lib), S_OK);
    EXPECT_LE(HeapBytesInUse() - before, 16 * bytes.size());
    ASSERT_EQ(lib->GetTypeInfoCount(), types + kTimes);
    for (const std::size_t index : {kCallsType, types, types + kTimes - 1}) {
        SCOPED_TRACE(index);
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(lib->GetTypeInfo(static_cast<UINT>(index), info.Put()), S_OK);
        UniqueBstr name;
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(Narrow(name.Get()), "IShapeCalls");
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->cFuncs, kCallsFuncs);
        // Its GUID leads to its first place.
        ComPtr<ITypeInfo> byGuid;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(attr->guid, byGuid.Put()), S_OK);
        UINT found = 0;
        ASSERT_EQ(byGuid->GetContainingTypeLib(nullptr, &found), S_OK);
        EXPECT_EQ(found, kCallsType);
        info->ReleaseTypeAttr(attr);
        UINT own = 0;
        ASSERT_EQ(info->GetContainingTypeLib(nullptr, &own), S_OK);
        EXPECT_EQ(own, index);
    }
    WalkEverything(lib.Get());
}

// Type records that share one member block would make its members once per record.
TEST_F(RepeatedLibrary, MemberBlocksSharedBetweenTypesAreRefused) {
    const MsftLayout layout(original);
    Bytes bytes = original;
    const std::size_t calls = layout.TypeRecord(kCallsType);
    for (std::size_t t = 0; t < layout.typeCount; ++t) {
        const std::size_t record = layout.TypeRecord(t);
        for (const Offset field : {TypeInfoRecord::kMembers, TypeInfoRecord::kElementCounts})
            PutU32(bytes, record + field, GetU32(original, calls + field));
    }
    ExpectRefusedAsOverlapping(bytes, TypeLibPart::MemberBlock);
}

// An implemented-interface list that loops back to its first record.
TEST_F(RepeatedLibrary, ImplementedInterfaceListsThatLoopAreRefused) {
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadBytes(original, lib), S_OK);
    const MsftLayout layout(original);
    const std::size_t record = layout.TypeRecord(TypeIndexByName(lib.Get(), "Shape"));
    Bytes bytes = original;
    const std::uint32_t first = GetU32(original, record + TypeInfoRecord::kDataType1);
    PutU32(bytes, layout.SegmentOffset(kReferenceSegment) + first + ReferenceRecord::kNext, first);
    PutU16(bytes, record + TypeInfoRecord::kImplTypeCount, 0xFFFF);
    ExpectRefusedAsOverlapping(bytes, TypeLibPart::ImplementedTypeList);
}

// Where ids or names repeat, every lookup finds the member declared first, whichever case
// the stored names and the name asked for have.
TEST_F(RepeatedLibrary, RepeatedIdsAndNamesFindTheFirstDeclared) {
    const MsftLayout layout(original);
    Bytes bytes = original;
    // Functions 3 (Many) and 7 (Secret) share id 0x77; function 8 (Arrays) keeps its id and
    // is renamed sECRET, Secret in other letters' case.
    for (const std::size_t k : {3u, 7u})
        PutU32(bytes, MemberArrayEntry(layout, kCallsType, 0, k), 0x77);
    const std::string other = "sECRET";
    std::copy(other.begin(), other.end(),
              bytes.begin() + static_cast<long>(NameText(layout, "Arrays")));
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadBytes(bytes, lib), S_OK);
    const auto info = TypeByName(lib.Get(), "IShapeCalls");
    const struct {
        const char16_t* name;
        MEMBERID id;
    } byName[] = {{u"SECRET", 0x77}, {u"secret", 0x77}, {u"sECRET", 0x77}, {u"many", 0x77},
                  {u"Plain", 0x60010000}};
    for (const auto& c : byName) {
        std::u16string name = c.name;
        LPOLESTR names[] = {name.data()};
        MEMBERID id = 0;
        EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
        EXPECT_EQ(id, c.id);
    }
    // By id: Many, the first of the three.
    UniqueBstr name;
    ASSERT_EQ(info->GetDocumentation(0x77, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Narrow(name.Get()), "Many");
    BSTR names[4] = {};
    UINT count = 0;
    ASSERT_EQ(info->GetNames(0x77, names, 4, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(Narrow(names[0]), "Many");
    EXPECT_EQ(Narrow(names[1]), "first");
    for (UINT i = 0; i < count; ++i)
        SysFreeString(names[i]);
}

} // namespace
