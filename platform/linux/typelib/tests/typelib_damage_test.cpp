// Damaged and hand-patched libraries: truncations, offsets out of range, type descriptions
// and base interfaces that loop, random corruption; and the stored forms widl cannot write
// (named DLL entries, 8-byte default values), patched into widl output at their places.
#include "platform/linux/typelib/tests/typelib_test_support.h"
#include "platform/api/typelib_loader.h"

#include <bit>
#include <random>

namespace {

using namespace typelib_test;

constexpr int kTypeDescSegment = 9;
constexpr int kCustomDataSegment = 11;
constexpr std::size_t kCallsType = 9;    // IShapeCalls
constexpr std::size_t kDualType = 10;    // IShapeDual
constexpr std::size_t kDerivedType = 11; // IShapeDerived
constexpr std::size_t kModuleType = 16;  // ShapeFunctions

class DamagedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        original = ReadBytes(FixturePath("win64", "reader_shapes"));
        ASSERT_GT(original.size(), 0x200u);
        const std::string stdole = SystemStdole2();
        if (!stdole.empty())
            dir.Write("stdole2.tlb", ReadBytes(stdole));
    }
    HRESULT LoadBytes(const Bytes& bytes, ComPtr<ITypeLib>& lib) {
        return Load(dir.Write("damaged.tlb", bytes), lib);
    }
    // Loads the bytes and, when that works, uses everything they describe.
    HRESULT LoadAndWalk(const Bytes& bytes) {
        ComPtr<ITypeLib> lib;
        const HRESULT hr = LoadBytes(bytes, lib);
        if (SUCCEEDED(hr))
            WalkEverything(lib.Get());
        return hr;
    }

    Bytes original;
    TempDir dir;
};

TEST_F(DamagedLibrary, EveryTruncationFailsCleanlyOrLoadsWhatIsThere) {
    int failures = 0;
    for (std::size_t length = 0; length < original.size(); length += length < 0x400 ? 1 : 7) {
        const Bytes cut(original.begin(), original.begin() + static_cast<long>(length));
        const HRESULT hr = LoadAndWalk(cut);
        if (length < 0x54) {
            EXPECT_TRUE(hr == TYPE_E_CANTLOADLIBRARY || hr == TYPE_E_INVDATAREAD) << length;
        }
        if (FAILED(hr))
            ++failures;
    }
    EXPECT_GT(failures, 0);
}

TEST_F(DamagedLibrary, OffsetsAndCountsOutOfRangeAreRefused) {
    const MsftLayout layout(original);
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        bool shortField = false;
    } cases[] = {
        {"type count", 0x20, 0x7FFFFFFF},
        {"import count", 0x50, 0x40000000},
        {"library name", 0x38, 0x7FFFFFF0},
        {"type info segment offset", layout.SegmentEntry(0), 0x7FFFFFF0},
        {"name segment length", layout.SegmentEntry(7) + 4, 0x7FFFFFFF},
        {"type description segment offset", layout.SegmentEntry(kTypeDescSegment), 0xFFFFFF00},
        {"segment marker", layout.SegmentEntry(1) + 12, 0},
        {"type info offset", layout.typeOffsetsAt + 4, 0x7FFFFF00},
        {"unaligned type info offset", layout.typeOffsetsAt + 4, 101},
        {"member block", layout.TypeRecord(kCallsType) + 4, 0x7FFFFFF0},
        {"type name", layout.TypeRecord(kCallsType) + 0x34, 0x00FFFFF0},
        {"type kind", layout.TypeRecord(kCallsType), 0x0000000F},
        {"function record length", layout.FuncRecord(kCallsType, 1), 0},
        {"parameter count", layout.FuncRecord(kCallsType, 1) + 20, 0x7FFF, true},
        {"pointer without a pointee", layout.FuncRecord(kCallsType, 0) + 4, 0x801A001A},
        {"array without a description", layout.FuncRecord(kCallsType, 0) + 4, 0x801C001C},
        {"negative parameter count", layout.FuncRecord(kCallsType, 1) + 20, 0xFFFF, true},
    };
    for (const auto& c : cases) {
        Bytes bytes = original;
        if (c.shortField)
            PutU16(bytes, c.at, static_cast<std::uint16_t>(c.value));
        else
            PutU32(bytes, c.at, c.value);
        ComPtr<ITypeLib> lib;
        const HRESULT hr = LoadBytes(bytes, lib);
        EXPECT_TRUE(hr == TYPE_E_INVDATAREAD || hr == TYPE_E_UNSUPFORMAT) << c.what << " " << hr;
        EXPECT_FALSE(lib) << c.what;
    }
}

// The offsets of the pointer type descriptions in the table.
std::vector<std::size_t> PointerTypeDescs(const Bytes& bytes, const MsftLayout& layout) {
    std::vector<std::size_t> found;
    const std::size_t start = layout.SegmentOffset(kTypeDescSegment);
    for (std::size_t at = 0; at + 8 <= layout.SegmentLength(kTypeDescSegment); at += 8) {
        if ((bytes[start + at] | bytes[start + at + 1] << 8) == VT_PTR)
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
    PutU32(self, table + pointers[0] + 4, static_cast<std::uint32_t>(pointers[0]));
    Bytes pair = original;
    PutU32(pair, table + pointers[0] + 4, static_cast<std::uint32_t>(pointers[1]));
    PutU32(pair, table + pointers[1] + 4, static_cast<std::uint32_t>(pointers[0]));
    for (const Bytes* bytes : {&self, &pair}) {
        ComPtr<ITypeLib> lib;
        EXPECT_EQ(LoadBytes(*bytes, lib), TYPE_E_INVDATAREAD);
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
    bytes.resize(table + 8 * links);
    for (std::size_t i = 0; i < links; ++i) {
        PutU16(bytes, table + 8 * i, VT_PTR);
        PutU32(bytes, table + 8 * i + 4,
               i == 0 ? 0x80030003u : static_cast<std::uint32_t>(8 * (i - 1)));
    }
    PutU32(bytes, layout.SegmentEntry(kTypeDescSegment), static_cast<std::uint32_t>(table));
    PutU32(bytes, layout.SegmentEntry(kTypeDescSegment) + 4, static_cast<std::uint32_t>(8 * links));
    const std::size_t record = layout.FuncRecord(kCallsType, 1);
    const std::size_t length = GetU32(bytes, record) & 0xFFFF;
    const std::size_t params = record + length - 12 * 13;
    PutU32(bytes, params, 8 * 60);
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadBytes(bytes, lib), S_OK); // 61 levels are still fine
    for (std::size_t p = 1; p < 6; ++p)
        PutU32(bytes, params + 12 * p, static_cast<std::uint32_t>(8 * 60 * (p + 1)));
    EXPECT_EQ(LoadBytes(bytes, lib), TYPE_E_INVDATAREAD);
}

TEST_F(DamagedLibrary, BaseInterfacesThatLoopEndInAnError) {
    if (SystemStdole2().empty())
        GTEST_SKIP() << "stdole2.tlb not installed";
    const MsftLayout layout(original);
    const std::uint32_t derivedHref = kDerivedType * 100;
    Bytes self = original;
    PutU32(self, layout.TypeRecord(kDerivedType) + 0x54, derivedHref);
    Bytes pair = original;
    PutU32(pair, layout.TypeRecord(kDualType) + 0x54, derivedHref);
    for (const Bytes* bytes : {&self, &pair}) {
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(LoadBytes(*bytes, lib), S_OK);
        ComPtr<ITypeInfo> derived;
        ASSERT_EQ(lib->GetTypeInfo(kDerivedType, derived.Put()), S_OK);
        FUNCDESC* f = nullptr;
        EXPECT_TRUE(FAILED(derived->GetFuncDesc(0, &f)));
        BSTR name = nullptr;
        UINT count = 0;
        EXPECT_EQ(derived->GetNames(0x7777, &name, 1, &count), TYPE_E_ELEMENTNOTFOUND);
        WalkEverything(lib.Get());
    }
}

TEST_F(DamagedLibrary, RandomCorruptionNeverCrashes) {
    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    std::uniform_int_distribution<int> count(1, 8);
    int loaded = 0;
    for (int round = 0; round < 800; ++round) {
        Bytes bytes = original;
        for (int k = count(random); k > 0; --k)
            bytes[position(random)] = static_cast<std::uint8_t>(value(random));
        if (SUCCEEDED(LoadAndWalk(bytes)))
            ++loaded;
    }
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
    const std::size_t length = GetU32(bytes, d.record) & 0xFFFF;
    const std::size_t params = bytes[d.record + 20] | bytes[d.record + 21] << 8;
    d.defaults = d.record + length - 16 * params;
    return d;
}

// The BSTR default "text" of parameter 4 is stored as vt, a length and four bytes: ten bytes,
// room for an 8-byte value.
std::size_t TextDefaultBlob(const Bytes& bytes) {
    const MsftLayout layout(bytes);
    return layout.SegmentOffset(kCustomDataSegment) +
           GetU32(bytes, LocateDefaults(bytes).defaults + 4 * 4);
}

TEST_F(DamagedLibrary, EightByteDefaultValuesAreRead) {
    const double half = 2.5;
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
        ASSERT_EQ(bytes[blob], VT_BSTR);
        PutU16(bytes, blob, c.vt);
        PutU32(bytes, blob + 2, static_cast<std::uint32_t>(c.bits));
        PutU32(bytes, blob + 6, static_cast<std::uint32_t>(c.bits >> 32));
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(LoadBytes(bytes, lib), S_OK);
        const auto info = TypeByName(lib.Get(), "IShapeCalls");
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(1, &f), S_OK);
        const VARIANT& v = f->lprgelemdescParam[4].paramdesc.pparamdescex->varDefaultValue;
        EXPECT_EQ(v.vt, c.vt);
        EXPECT_EQ(v.ullVal, c.bits);
        info->ReleaseFuncDesc(f);
    }
}

TEST_F(DamagedLibrary, UnusableDefaultValuesFailTheirFunctionOnly) {
    Bytes badType = original;
    PutU16(badType, TextDefaultBlob(badType), VT_DECIMAL);
    Bytes inlineText = original;
    PutU32(inlineText, LocateDefaults(inlineText).defaults, 0xA0000001); // inline VT_BSTR
    for (const Bytes* bytes : {&badType, &inlineText}) {
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(LoadBytes(*bytes, lib), S_OK);
        const auto info = TypeByName(lib.Get(), "IShapeCalls");
        FUNCDESC* f = nullptr;
        EXPECT_EQ(info->GetFuncDesc(1, &f), DISP_E_BADVARTYPE);
        ASSERT_EQ(info->GetFuncDesc(0, &f), S_OK);
        info->ReleaseFuncDesc(f);
    }
    Bytes longText = original;
    PutU32(longText, TextDefaultBlob(longText) + 2, 0x7FFFFFF0);
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadBytes(longText, lib), TYPE_E_INVDATAREAD);
}

TEST_F(DamagedLibrary, NoValueMarkerGivesAnEmptyDefault) {
    Bytes bytes = original;
    PutU32(bytes, LocateDefaults(bytes).defaults, 0xFFFFFFFF);
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadBytes(bytes, lib), S_OK);
    const auto info = TypeByName(lib.Get(), "IShapeCalls");
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(1, &f), S_OK);
    const PARAMDESC& pd = f->lprgelemdescParam[0].paramdesc;
    EXPECT_EQ(pd.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
    ASSERT_NE(pd.pparamdescex, nullptr);
    EXPECT_EQ(pd.pparamdescex->varDefaultValue.vt, VT_EMPTY);
    info->ReleaseFuncDesc(f);
}

TEST_F(DamagedLibrary, NamedDllEntriesGiveTheirName) {
    const MsftLayout layout(original);
    const std::size_t record = layout.FuncRecord(kModuleType, 1);
    ASSERT_GE(GetU32(original, record) & 0xFFFF, 36u);
    const struct {
        std::uint32_t entry;
        const char* name;
        WORD ordinal;
    } cases[] = {{GetU32(original, 0x24), "Reader shapes", 0xFFFF}, {0xFFFFFFFF, "(null)", 0}};
    for (const auto& c : cases) {
        Bytes bytes = original;
        PutU32(bytes, record + 32, c.entry);
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(LoadBytes(bytes, lib), S_OK);
        const auto info = TypeByName(lib.Get(), "ShapeFunctions");
        UniqueBstr dll, entry;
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
    const std::size_t block = GetU32(original, type + 4);
    const std::uint32_t elements = GetU32(original, type + 0x18);
    const std::size_t funcs = elements & 0xFFFF;
    ASSERT_EQ(elements >> 16, 0u);
    const std::size_t infoLength = GetU32(original, block);
    const std::uint32_t textBlob = GetU32(original, LocateDefaults(original).defaults + 16);
    const std::uint32_t libraryName = GetU32(original, 0x38);
    const std::uint32_t consts[2][5] = {{20, 0x80030003, 0, VAR_CONST, 0x8C000005}, // long = 5
                                        {20, 0x80080008, 0, VAR_CONST, textBlob}};  // BSTR = "text"
    const std::size_t moved = bytes.size();
    PutU32(bytes, type + 4, static_cast<std::uint32_t>(moved));
    PutU32(bytes, type + 0x18, static_cast<std::uint32_t>(funcs | 2u << 16));
    auto append = [&](std::uint32_t v) {
        bytes.resize(bytes.size() + 4);
        PutU32(bytes, bytes.size() - 4, v);
    };
    append(static_cast<std::uint32_t>(infoLength + 40));
    bytes.insert(bytes.end(), original.begin() + static_cast<long>(block + 4),
                 original.begin() + static_cast<long>(block + 4 + infoLength));
    for (const auto& c : consts)
        for (std::uint32_t v : c)
            append(v);
    const std::size_t arrays = block + 4 + infoLength;
    for (int array = 0; array < 3; ++array) {
        for (std::size_t k = 0; k < funcs; ++k)
            append(GetU32(original, arrays + 4 * (array * funcs + k)));
        for (std::uint32_t v = 0; v < 2; ++v) {
            const std::uint32_t values[3] = {0x40000000 + v, libraryName,
                                             static_cast<std::uint32_t>(infoLength + 20 * v)};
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

// Inputs the fuzzer once crashed the reader with (a type description whose pointee or array
// element was missing): each must load and walk cleanly, or fail to load, in both views.
TEST(FuzzFindings, LoadAndWalkCleanlyInBothViews) {
    const std::filesystem::path folder = TARVIK_SOURCE_DIR "/fixtures/damaged";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        for (int pointerSize : {8, 4}) {
            SetTypeLibPointerSize(pointerSize);
            ComPtr<ITypeLib> lib;
            if (SUCCEEDED(Load(entry.path().string(), lib)))
                WalkEverything(lib.Get());
        }
        ++seen;
    }
    SetTypeLibPointerSize(8);
    EXPECT_GE(seen, 3);
}

} // namespace
