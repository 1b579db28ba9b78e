// Damaged and hand-patched libraries: truncations, offsets out of range, type descriptions
// and base interfaces that loop, random corruption; and the stored forms widl cannot write
// (named DLL entries, 8-byte default values), patched into widl output at their places.
#include "platform/linux/typelib/tests/typelib_test_support.h"
#include "platform/api/typelib_loader.h"

#include <bit>
#include <random>

namespace {

using namespace typelib_test;
using namespace msft;

// Patches single fields of a compiled library, loads the result and checks that damage gives an
// error while unusual but valid forms give the right values. The DamagedLibrary tests each copy
// the untouched fixture bytes, use MsftLayout to find the file offset of a record, overwrite it
// with PutU16 or PutU32 and load the copy through a temporary file. Some damage must be refused by
// the load itself, other damage only when the affected function is asked for, and the tests pin
// down which. The constants below are zero-based positions in the fixture, so they must follow it
// if its types or functions are reordered. FuzzFindings stands apart and loads stored files as
// they are.
constexpr std::size_t kCallsType = 9;    // IShapeCalls
constexpr std::size_t kCallsFuncs = 10;   // its functions
constexpr std::size_t kDualType = 10;    // IShapeDual
constexpr std::size_t kDerivedType = 11; // IShapeDerived
constexpr std::size_t kModuleType = 16;  // ShapeFunctions

class DamagedLibrary : public PatchedShapesLibrary {
protected:
    // Loads the bytes and, when that works, uses everything they describe.
    HRESULT LoadAndWalk(const Bytes& bytes) {
        ComPtr<ITypeLib> lib;
        const HRESULT hr = LoadBytes(bytes, lib);
        if (SUCCEEDED(hr))
            WalkEverything(lib.Get());
        return hr;
    }
};

TEST_F(DamagedLibrary, EveryTruncationFailsCleanlyOrLoadsWhatIsThere) {
    int failures = 0;
    // Below 0x400 every length is tried; after that the step is 7 (1024, 1031, 1038), which is
    // odd, so the cuts still fall on all alignments within 4- and 8-byte fields. The full length
    // is never loaded.
    for (std::size_t length = 0; length < original.size(); length += length < 0x400 ? 1 : 7) {
        const Bytes cut(original.begin(), original.begin() + static_cast<long>(length));
        const HRESULT hr = LoadAndWalk(cut);
        // A cut inside the header has to fail with one of these codes. A longer cut may load, and
        // then the walk in LoadAndWalk has to cope with what is left.
        if (length < static_cast<std::size_t>(Header::kSize)) {
            EXPECT_TRUE(hr == TYPE_E_CANTLOADLIBRARY || hr == TYPE_E_INVDATAREAD) << length;
        }
        if (FAILED(hr))
            ++failures;
    }
    EXPECT_GT(failures, 0);
}

// Each refusal says where: the structure, its type and function, and its offset in the file.
TEST_F(DamagedLibrary, OffsetsAndCountsOutOfRangeAreRefusedAndPlaced) {
    const MsftLayout layout(original);
    struct Patch {
        std::size_t at = 0; // 0: no patch
        std::uint32_t value = 0;
        bool shortField = false;
    };
    struct Place {
        TypeLibPart part;
        TypeLibFault fault;
        std::int64_t offset;
        std::optional<std::uint32_t> type{};
        std::optional<std::uint32_t> function{};
    };
    using P = TypeLibPart;
    using F = TypeLibFault;
    const auto calls = static_cast<std::uint32_t>(kCallsType);
    const auto at = [](std::size_t offset) { return static_cast<std::int64_t>(offset); };
    // The last function of IShapeCalls made a parameterless record of 26 bytes: its help
    // context field would start inside the record and end past it.
    const std::size_t lastFunc = layout.FuncRecord(kCallsType, kCallsFuncs - 1);
    const std::size_t func1 = layout.FuncRecord(kCallsType, 1);
    const std::size_t names = layout.SegmentOffset(kNameSegment);
    const struct {
        const char* what;
        Patch patch;
        Place place;
        Patch alsoPatch{};
    } cases[] = {
        {"type count",
         {Header::kTypeInfoCount, 0x7FFFFFFF},
         {P::SegmentDirectory, F::OutOfBounds,
          at(layout.typeOffsetsAt) + kTypeInfoOffsetSize * std::int64_t{0x7FFFFFFF}}},
        {"import count",
         {Header::kImportInfoCount, 0x40000000},
         {P::ImportInfo, F::BadCount, at(layout.SegmentOffset(kImportInfoSegment))}},
        {"library name",
         {Header::kName, 0x7FFFFFF0},
         {P::Name, F::OutOfBounds, at(names) + 0x7FFFFFF0}},
        {"type info segment offset",
         {layout.SegmentEntry(kTypeInfoSegment) + SegmentEntry::kOffset, 0x7FFFFFF0},
         {P::SegmentDirectory, F::OutOfBounds, at(layout.SegmentEntry(kTypeInfoSegment))}},
        {"name segment length",
         {layout.SegmentEntry(kNameSegment) + SegmentEntry::kLength, 0x7FFFFFFF},
         {P::SegmentDirectory, F::OutOfBounds, at(layout.SegmentEntry(kNameSegment))}},
        {"type description segment offset",
         {layout.SegmentEntry(kTypeDescSegment) + SegmentEntry::kOffset, 0xFFFFFF00},
         {P::SegmentDirectory, F::OutOfBounds, at(layout.SegmentEntry(kTypeDescSegment))}},
        {"segment marker",
         {layout.SegmentEntry(kImportInfoSegment) + SegmentEntry::kMarker, 0},
         {P::SegmentDirectory, F::BadMarker, at(layout.SegmentEntry(kImportInfoSegment))}},
        {"type info offset",
         {layout.TypeOffsetEntry(1), 0x7FFFFF00},
         {P::TypeInfoOffsets, F::BadOffset, at(layout.TypeOffsetEntry(1)), 1}},
        {"unaligned type info offset",
         {layout.TypeOffsetEntry(1), 101},
         {P::TypeInfoOffsets, F::BadOffset, at(layout.TypeOffsetEntry(1)), 1}},
        {"type info record past its table",
         {layout.TypeOffsetEntry(1),
          static_cast<std::uint32_t>(layout.SegmentLength(kTypeInfoSegment))},
         {P::TypeInfoRecord, F::OutOfBounds,
          at(layout.SegmentOffset(kTypeInfoSegment) + layout.SegmentLength(kTypeInfoSegment)), 1}},
        {"member block",
         {layout.TypeRecord(kCallsType) + TypeInfoRecord::kMembers, 0x7FFFFFF0},
         {P::MemberBlock, F::OutOfBounds, 0x7FFFFFF0, calls}},
        {"type name",
         {layout.TypeRecord(kCallsType) + TypeInfoRecord::kName, 0x00FFFFF0},
         {P::Name, F::OutOfBounds, at(names) + 0x00FFFFF0, calls}},
        {"type kind",
         {layout.TypeRecord(kCallsType) + TypeInfoRecord::kKind, 0x0000000F},
         {P::TypeInfoRecord, F::UnknownKind, at(layout.TypeRecord(kCallsType)), calls}},
        {"function record length",
         {func1 + MemberInfo::kInfo, 0},
         {P::FunctionRecord, F::BadLength, at(func1), calls, 1}},
        {"odd function record length",
         {lastFunc + MemberInfo::kInfo, FuncRecord::kOptionalFields + 2, true},
         {P::FunctionRecord, F::BadLength, at(lastFunc), calls,
          static_cast<std::uint32_t>(kCallsFuncs - 1)},
         {lastFunc + FuncRecord::kParamCount, 0, true}},
        {"parameter count",
         {func1 + FuncRecord::kParamCount, 0x7FFF, true},
         {P::FunctionRecord, F::BadLength, at(func1), calls, 1}},
        {"pointer without a pointee",
         {layout.FuncRecord(kCallsType, 0) + FuncRecord::kDataType, SimpleTypeRef(VT_PTR)},
         {P::FunctionRecord, F::NothingPointedTo, at(layout.FuncRecord(kCallsType, 0)), calls, 0}},
        {"array without a description",
         {layout.FuncRecord(kCallsType, 0) + FuncRecord::kDataType, SimpleTypeRef(VT_CARRAY)},
         {P::FunctionRecord, F::NothingPointedTo, at(layout.FuncRecord(kCallsType, 0)), calls, 0}},
        {"negative parameter count",
         {func1 + FuncRecord::kParamCount, 0xFFFF, true},
         {P::FunctionRecord, F::BadCount, at(func1), calls, 1}},
        {"parameter name",
         {func1 + layout.RecordLength(func1) - ParamRecord::kSize + ParamRecord::kName, 0x00FFFFF0},
         {P::Name, F::OutOfBounds, at(names) + 0x00FFFFF0, calls, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = original;
        for (const Patch& patch : {c.patch, c.alsoPatch}) {
            if (patch.at == 0)
                continue;
            if (patch.shortField)
                PutU16(bytes, patch.at, static_cast<std::uint16_t>(patch.value));
            else
                PutU32(bytes, patch.at, patch.value);
        }
        ComPtr<ITypeLib> lib;
        std::optional<TypeLibDamage> damage;
        const HRESULT hr = LoadBytes(bytes, lib, &damage);
        EXPECT_EQ(hr, TYPE_E_INVDATAREAD);
        EXPECT_FALSE(lib);
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->part, c.place.part);
        EXPECT_EQ(damage->fault, c.place.fault);
        EXPECT_EQ(damage->offset, c.place.offset);
        EXPECT_EQ(damage->typeIndex, c.place.type);
        EXPECT_EQ(damage->functionIndex, c.place.function);
        EXPECT_FALSE(damage->variableIndex);
        // The type's name is told once it has been read.
        if (c.place.function) {
            EXPECT_EQ(damage->typeName, "IShapeCalls");
        }
    }
}

// Damage is told only for a damaged library: not for one that loads, nor for a file that is
// no library at all.
TEST_F(DamagedLibrary, DamageIsToldOnlyForDamagedLibraries) {
    std::optional<TypeLibDamage> damage = TypeLibDamage{};
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadBytes(original, lib, &damage), S_OK);
    EXPECT_FALSE(damage);
    damage = TypeLibDamage{};
    EXPECT_TRUE(FAILED(LoadBytes(Bytes(64, 'x'), lib, &damage)));
    EXPECT_FALSE(damage);
}

// The offsets of the pointer type descriptions in the table.
std::vector<std::size_t> PointerTypeDescs(const Bytes& bytes, const MsftLayout& layout) {
    // The results count from the start of the table, not of the file. That is also the form in
    // which a pointer's description stores its pointee, so they can be written into kData
    // unchanged.
    std::vector<std::size_t> found;
    const std::size_t start = layout.SegmentOffset(kTypeDescSegment);
    const std::size_t end = layout.SegmentLength(kTypeDescSegment);
    // Here end is the table's length, and the condition leaves out a partial record at its end.
    for (std::size_t at = 0; at + TypeDescRecord::kSize <= end; at += TypeDescRecord::kSize) {
        if (GetU16(bytes, start + at + TypeDescRecord::kVarType) == VT_PTR)
            found.push_back(at);
    }
    return found;
}

TEST_F(DamagedLibrary, TypeDescriptionsThatLoopAreRefused) {
    const MsftLayout layout(original);
    const auto pointers = PointerTypeDescs(original, layout);
    ASSERT_GE(pointers.size(), 2u);
    const std::size_t table = layout.SegmentOffset(kTypeDescSegment);
    Bytes self = original;
    const auto pointee = [&](std::size_t pointer) {
        return table + pointer + TypeDescRecord::kData;
    };
    PutU32(self, pointee(pointers[0]), static_cast<std::uint32_t>(pointers[0]));
    Bytes pair = original;
    PutU32(pair, pointee(pointers[0]), static_cast<std::uint32_t>(pointers[1]));
    PutU32(pair, pointee(pointers[1]), static_cast<std::uint32_t>(pointers[0]));
    for (const Bytes* bytes : {&self, &pair}) {
        ComPtr<ITypeLib> lib;
        std::optional<TypeLibDamage> damage;
        EXPECT_EQ(LoadBytes(*bytes, lib, &damage), TYPE_E_INVDATAREAD);
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->part, TypeLibPart::TypeDesc);
        EXPECT_EQ(damage->fault, TypeLibFault::LoopsOrNests);
        EXPECT_EQ(damage->offset, static_cast<std::int64_t>(table + pointers[0]));
    }
}

TEST_F(DamagedLibrary, SharedTypeDescriptionsCannotChainIntoAnyDepth) {
    // A fresh type description table at the end of the file: a chain of 400 pointers,
    // entered by the parameters of one function at every 60th link, so that no single
    // step of decoding goes deep.
    Bytes bytes = original;
    const MsftLayout layout(original);
    const std::size_t table = bytes.size();
    const std::size_t links = 400;
    // Descriptions refer to each other by byte offset, so link(i) serves both as the place of
    // record i in the new table and as the reference to it.
    const auto link = [](std::size_t i) {
        return static_cast<std::uint32_t>(TypeDescRecord::kSize * i);
    };
    bytes.resize(table + link(links));
    for (std::size_t i = 0; i < links; ++i) {
        PutU16(bytes, table + link(i) + TypeDescRecord::kVarType, VT_PTR);
        // Record 0 points to a plain VT_I4 and each later one to its predecessor, so entering at
        // link(60) passes through 61 pointers before the integer.
        PutU32(bytes, table + link(i) + TypeDescRecord::kData,
               i == 0 ? SimpleTypeRef(VT_I4) : link(i - 1));
    }
    const std::size_t entry = layout.SegmentEntry(kTypeDescSegment);
    // The segment entry is redirected to the appended table, while the old table stays in the file
    // unused. Offset and length must change together, or the links would be checked against the
    // old size.
    PutU32(bytes, entry + SegmentEntry::kOffset, static_cast<std::uint32_t>(table));
    PutU32(bytes, entry + SegmentEntry::kLength, link(links));
    const std::size_t record = layout.FuncRecord(kCallsType, 1);
    // Parameter records close the function record, and this function has 13 of them, so the first
    // is found by counting back from the record's end.
    const std::size_t params = record + layout.RecordLength(record) - ParamRecord::kSize * 13;
    PutU32(bytes, params + ParamRecord::kDataType, link(60));
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadBytes(bytes, lib), S_OK); // 61 levels are still fine
    // Parameters 1 to 5 now enter at links 120, 180, 240, 300 and 360. Each adds only 60 links to
    // what the previous one reached, yet the last type is 361 pointers deep. A limit that counts
    // only the steps of one decoding run, and takes already decoded links as free, would let this
    // through.
    for (std::size_t p = 1; p < 6; ++p)
        PutU32(bytes, params + ParamRecord::kSize * p + ParamRecord::kDataType, link(60 * (p + 1)));
    EXPECT_EQ(LoadBytes(bytes, lib), TYPE_E_INVDATAREAD);
}

TEST_F(DamagedLibrary, BaseInterfacesThatLoopEndInAnError) {
    if (StdoleTypeLibPath().empty())
        GTEST_SKIP() << "stdole2.tlb not installed";
    const MsftLayout layout(original);
    const std::uint32_t derivedHref = layout.LocalHref(kDerivedType);
    Bytes self = original;
    PutU32(self, layout.TypeRecord(kDerivedType) + TypeInfoRecord::kDataType1, derivedHref);
    Bytes pair = original;
    PutU32(pair, layout.TypeRecord(kDualType) + TypeInfoRecord::kDataType1, derivedHref);
    for (const Bytes* bytes : {&self, &pair}) {
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(LoadBytes(*bytes, lib), S_OK);
        ComPtr<ITypeInfo> derived;
        ASSERT_EQ(lib->GetTypeInfo(kDerivedType, derived.Put()), S_OK);
        FUNCDESC* f = nullptr;
        const HRESULT first = derived->GetFuncDesc(0, &f);
        EXPECT_TRUE(FAILED(first));
        EXPECT_EQ(derived->GetFuncDesc(1, &f), first); // the failed walk is not kept
        BSTR name = nullptr;
        UINT count = 0;
        EXPECT_EQ(derived->GetNames(0x7777, &name, 1, &count), TYPE_E_ELEMENTNOTFOUND);
        WalkEverything(lib.Get());
    }
}

TEST_F(DamagedLibrary, RandomCorruptionNeverCrashes) {
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    std::uniform_int_distribution<int> count(1, 8);
    int loaded = 0;
    for (int round = 0; round < 800; ++round) {
        Bytes bytes = original;
        // Between one and eight bytes are overwritten. A position can come up twice and a byte can
        // receive its old value, so a round may change less than count says.
        for (int k = count(random); k > 0; --k)
            bytes[position(random)] = static_cast<std::uint8_t>(value(random));
        if (SUCCEEDED(LoadAndWalk(bytes)))
            ++loaded;
    }
    // Rounds may load or fail, and the real check is that the process survives. At least one must
    // load, otherwise WalkEverything would never have run on damaged data.
    EXPECT_GT(loaded, 0);
}

// ---- Stored forms widl cannot write -----------------------------------------------------

struct DefaultsFunction {
    std::size_t record = 0;
    std::size_t defaults = 0; // file offset of the per-parameter default values
};

DefaultsFunction LocateDefaults(const Bytes& bytes) {
    const MsftLayout layout(bytes);
    DefaultsFunction d;
    d.record = layout.FuncRecord(kCallsType, 1);
    const std::size_t params = GetU16(bytes, d.record + FuncRecord::kParamCount);
    // The record ends with all default values followed by all parameter records. Counting back
    // over both, for 13 parameters 13 of each size, reaches the first default whatever optional
    // fields come earlier.
    d.defaults = d.record + layout.RecordLength(d.record) -
                 (ParamRecord::kSize + FuncRecord::kDefaultSize) * params;
    return d;
}

// Where the default value of parameter 4 is kept.
std::size_t TextDefault(const Bytes& bytes) {
    return LocateDefaults(bytes).defaults + FuncRecord::kDefaultSize * 4;
}

// The BSTR default "text" of parameter 4 is stored as vt, a length and four bytes: ten bytes,
// room for an 8-byte value.
std::size_t TextDefaultBlob(const Bytes& bytes) {
    const MsftLayout layout(bytes);
    // A default that is not stored inline is kept as an offset into the custom data segment, so
    // the segment's own file offset has to be added.
    return layout.SegmentOffset(kCustomDataSegment) + GetU32(bytes, TextDefault(bytes));
}

TEST_F(DamagedLibrary, EightByteDefaultValuesAreRead) {
    const double half = 2.5;
    // The expected values are compared as raw bits, which avoids any rounding question. The
    // integers need more than 32 bits, so a reader that drops or swaps a half is caught; VT_CY
    // counts ten-thousandths, which makes 25000 the amount 2.5.
    const struct {
        VARTYPE vt;
        std::uint64_t bits;
    } cases[] = {{VT_R8, std::bit_cast<std::uint64_t>(half)},
                 {VT_DATE, std::bit_cast<std::uint64_t>(45000.25)},
                 {VT_CY, 25000},
                 {VT_I8, static_cast<std::uint64_t>(-5000000000LL)},
                 {VT_UI8, 0xFEDCBA9876543210ull}};
    for (const auto& c : cases) {
        Bytes bytes = original;
        const std::size_t blob = TextDefaultBlob(bytes);
        // Confirms that the computed offset really is the text default before it is overwritten; a
        // changed fixture stops the test here instead of corrupting some other value.
        ASSERT_EQ(GetU16(bytes, blob + Value::kBlobVarType), VT_BSTR);
        PutU16(bytes, blob + Value::kBlobVarType, c.vt);
        // The low half goes first and replaces the text length, the high half replaces the four
        // characters, so nothing after the ten bytes is touched.
        PutU32(bytes, blob + Value::kBlobData, static_cast<std::uint32_t>(c.bits));
        PutU32(bytes, blob + Value::kBlobData + 4, static_cast<std::uint32_t>(c.bits >> 32));
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(LoadBytes(bytes, lib), S_OK);
        const auto info = TypeByName(lib.Get(), "IShapeCalls");
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(1, &f), S_OK);
        const VARIANT& v = f->lprgelemdescParam[4].paramdesc.pparamdescex->varDefaultValue;
        EXPECT_EQ(v.vt, c.vt);
        // All the tested types share the same eight bytes of the VARIANT union, so ullVal shows
        // the bits of each.
        EXPECT_EQ(v.ullVal, c.bits);
        info->ReleaseFuncDesc(f);
    }
}

TEST_F(DamagedLibrary, UnusableDefaultValuesFailTheirFunctionOnly) {
    Bytes badType = original;
    PutU16(badType, TextDefaultBlob(badType) + Value::kBlobVarType, VT_DECIMAL);
    Bytes inlineText = original;
    // A string cannot fit in the inline form, so a default that claims to be an inline BSTR is
    // unusable, just like the VT_DECIMAL blob above.
    PutU32(inlineText, LocateDefaults(inlineText).defaults, InlineValue(VT_BSTR, 1));
    for (const Bytes* bytes : {&badType, &inlineText}) {
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(LoadBytes(*bytes, lib), S_OK);
        const auto info = TypeByName(lib.Get(), "IShapeCalls");
        FUNCDESC* f = nullptr;
        // The error belongs to function 1 alone: the library loads, and function 0 of the same
        // interface can still be read.
        EXPECT_EQ(info->GetFuncDesc(1, &f), DISP_E_BADVARTYPE);
        ASSERT_EQ(info->GetFuncDesc(0, &f), S_OK);
        info->ReleaseFuncDesc(f);
    }
    Bytes longText = original;
    // A text length that runs past the data is treated differently from an unusable type: it is an
    // out-of-range size, and the whole load fails.
    PutU32(longText, TextDefaultBlob(longText) + Value::kBlobData + Value::kBlobTextLength,
           0x7FFFFFF0);
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadBytes(longText, lib), TYPE_E_INVDATAREAD);
}

TEST_F(DamagedLibrary, NoValueMarkerGivesAnEmptyDefault) {
    Bytes bytes = original;
    PutU32(bytes, LocateDefaults(bytes).defaults, static_cast<std::uint32_t>(kNone));
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadBytes(bytes, lib), S_OK);
    const auto info = TypeByName(lib.Get(), "IShapeCalls");
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(1, &f), S_OK);
    const PARAMDESC& pd = f->lprgelemdescParam[0].paramdesc;
    // Only the default slot was patched, so the parameter's flags still announce a default. The
    // caller must therefore get a description structure, holding VT_EMPTY, and not a null pointer.
    EXPECT_EQ(pd.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
    ASSERT_NE(pd.pparamdescex, nullptr);
    EXPECT_EQ(pd.pparamdescex->varDefaultValue.vt, VT_EMPTY);
    info->ReleaseFuncDesc(f);
}

TEST_F(DamagedLibrary, NamedDllEntriesGiveTheirName) {
    const MsftLayout layout(original);
    const std::size_t record = layout.FuncRecord(kModuleType, 1);
    const std::size_t entryAt =
        record + FuncRecord::kOptionalFields + FuncRecord::kOptionalFieldSize * FuncRecord::kEntryField;
    // Optional fields exist only as far as the record's length reaches. Without this check the
    // patch could land in whatever follows the record.
    ASSERT_GE(layout.RecordLength(record), entryAt - record + FuncRecord::kOptionalFieldSize);
    // The entry field holds either a string offset, here borrowed from the library's doc string,
    // or the no-value marker. A named entry reports ordinal 0xFFFF, the marker gives the name
    // "(null)" and ordinal 0.
    const struct {
        std::uint32_t entry;
        const char* name;
        WORD ordinal;
    } cases[] = {{GetU32(original, Header::kDocString), "Reader shapes", 0xFFFF},
                 {static_cast<std::uint32_t>(kNone), "(null)", 0}};
    for (const auto& c : cases) {
        Bytes bytes = original;
        PutU32(bytes, entryAt, c.entry);
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(LoadBytes(bytes, lib), S_OK);
        const auto info = TypeByName(lib.Get(), "ShapeFunctions");
        UniqueBstr dll, entry;
        // Starts at a value neither case expects, so a call that leaves the ordinal unwritten
        // fails the comparison.
        WORD ordinal = 7;
        ASSERT_EQ(info->GetDllEntry(0x60000001, INVOKE_FUNC, dll.Put(), entry.Put(), &ordinal),
                  S_OK);
        EXPECT_EQ(Narrow(dll.Get()), "shapes.dll");
        EXPECT_EQ(Narrow(entry.Get()), c.name);
        EXPECT_EQ(ordinal, c.ordinal);
    }
}

// Constants of a module: the member block of ShapeFunctions copied to the end of the file
// with two VAR_CONST records added, an inline I4 and a BSTR stored apart.
TEST_F(DamagedLibrary, ModuleConstantsAreRead) {
    Bytes bytes = original;
    const MsftLayout layout(original);
    const std::size_t type = layout.TypeRecord(kModuleType);
    const std::size_t block = GetU32(original, type + TypeInfoRecord::kMembers);
    const std::uint32_t elements = GetU32(original, type + TypeInfoRecord::kElementCounts);
    const std::size_t funcs = elements & TypeInfoRecord::kCountMask;
    // With no variables in the original, the arrays behind the records hold one entry per function
    // and nothing else, which the copying below relies on.
    ASSERT_EQ(elements >> TypeInfoRecord::kVarCountShift, 0u);
    const std::size_t infoLength = GetU32(original, block + MemberBlock::kRecordsLength);
    const std::uint32_t textBlob = GetU32(original, TextDefault(original));
    const std::uint32_t libraryName = GetU32(original, Header::kName);
    // Records of the shortest form: info, type, flags, kind, value.
    constexpr std::uint32_t kLength = VarRecord::kMinSize;
    // Each row is written out word by word, so its five words must add up to kLength bytes. The
    // text constant reuses the blob offset of the existing default value and needs no new data.
    const std::uint32_t consts[2][5] = {
        {kLength, SimpleTypeRef(VT_I4), 0, VAR_CONST, InlineValue(VT_I4, 5)}, // long = 5
        {kLength, SimpleTypeRef(VT_BSTR), 0, VAR_CONST, textBlob}};         // BSTR = "text"
    const std::size_t moved = bytes.size();
    PutU32(bytes, type + TypeInfoRecord::kMembers, static_cast<std::uint32_t>(moved));
    // Function count in the low bits, variable count in the high bits; the shift binds tighter
    // than the OR.
    PutU32(bytes, type + TypeInfoRecord::kElementCounts,
           static_cast<std::uint32_t>(funcs | 2u << TypeInfoRecord::kVarCountShift));
    auto append = [&](std::uint32_t v) {
        bytes.resize(bytes.size() + 4);
        PutU32(bytes, bytes.size() - 4, v);
    };
    // The block begins with the byte length of its records, which has to include the two added
    // ones because the arrays are found right behind them.
    append(static_cast<std::uint32_t>(infoLength + 2 * kLength));
    const std::size_t records = block + MemberBlock::kRecords;
    // Copies from original, not from bytes, since inserting a vector's own range into itself is
    // not allowed and growth would move it.
    bytes.insert(bytes.end(), original.begin() + static_cast<long>(records),
                 original.begin() + static_cast<long>(records + infoLength));
    for (const auto& c : consts)
        for (std::uint32_t v : c)
            append(v);
    // The arrays cannot be copied in one piece, because in each of them the two new entries go
    // between the function entries and the next array. With three functions, the second array
    // would start at entry 3 in the old block and at entry 5 in the new one.
    const std::size_t arrays = records + infoLength;
    for (int array = 0; array < MemberBlock::kArrayCount; ++array) {
        for (std::size_t k = 0; k < funcs; ++k)
            append(GetU32(original, arrays + MemberBlock::kArrayEntrySize * (array * funcs + k)));
        for (std::uint32_t v = 0; v < 2; ++v) {
            // One value per array: member id, name offset, and record offset counted from the
            // first record. Both constants borrow the library's name, which is why the lookup by
            // id further down expects "ReaderShapes".
            const std::uint32_t values[MemberBlock::kArrayCount] = {
                0x40000000 + v, libraryName, static_cast<std::uint32_t>(infoLength + kLength * v)};
            append(values[array]);
        }
    }
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadBytes(bytes, lib), S_OK);
    const auto info = TypeByName(lib.Get(), "ShapeFunctions");
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->cFuncs, funcs);
    EXPECT_EQ(attr->cVars, 2);
    info->ReleaseTypeAttr(attr);
    VARDESC* v = nullptr;
    ASSERT_EQ(info->GetVarDesc(0, &v), S_OK);
    EXPECT_EQ(v->varkind, VAR_CONST);
    EXPECT_EQ(v->memid, 0x40000000);
    EXPECT_EQ(v->elemdescVar.tdesc.vt, VT_I4);
    EXPECT_EQ(v->lpvarValue->vt, VT_I4);
    EXPECT_EQ(v->lpvarValue->lVal, 5);
    info->ReleaseVarDesc(v);
    ASSERT_EQ(info->GetVarDesc(1, &v), S_OK);
    ASSERT_EQ(v->lpvarValue->vt, VT_BSTR);
    EXPECT_EQ(Narrow(v->lpvarValue->bstrVal), "text");
    info->ReleaseVarDesc(v);
    UniqueBstr name;
    // Asks for the second constant by its id, which shows that the added entries of the id and
    // name arrays line up.
    ASSERT_EQ(info->GetDocumentation(0x40000001, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Narrow(name.Get()), "ReaderShapes");
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(1, &f), S_OK); // the functions are still where they were
    EXPECT_EQ(f->memid, 0x60000001);
    info->ReleaseFuncDesc(f);
}

} // namespace

namespace {

using namespace typelib_test;

// Damaged inputs that once crashed a reader: the fuzzer's (a type description whose pointee or
// array element was missing) and member-block-past-end.tlb (reader_shapes with the member
// block of IShapeCalls at the end of the file, on which Wine's services give up with a
// breakpoint). Each must load and walk cleanly, or fail to load, in both views.
TEST(FuzzFindings, LoadAndWalkCleanlyInBothViews) {
    const std::filesystem::path folder = TARVIK_SOURCE_DIR "/fixtures/damaged";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        for (int pointerSize : {8, 4}) {
            ComPtr<ITypeLib> lib;
            if (SUCCEEDED(Load(entry.path().string(), lib, ProcessView(pointerSize))))
                WalkEverything(lib.Get());
        }
        ++seen;
    }
    EXPECT_GE(seen, 4);
}

} // namespace
