// Shared helpers of the type-library reader tests: fixture files, temporary copies, a fixture
// of patched reader_shapes bytes, locating records in MSFT bytes for patching, and a walk over
// everything the API shows.
#pragma once

#include "format/msft_layout.h"
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "platform/api/typelib_loader.h"
#include "testing/files.h"
#include "testing/stdole.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace typelib_test {

namespace msft = tarvik::typelib::msft;
using Bytes = std::vector<std::uint8_t>;

// Goes through unsigned bytes so that values from 0x80 up do not turn negative when they are put
// together into numbers.
inline Bytes ReadBytes(const std::string& path) {
    const std::string bytes = tarvik::test::ReadFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

using tarvik::test::FixtureLibraryPath;
using tarvik::test::StdoleTypeLibPath;
using tarvik::test::TempFolder;

// The converted path is a temporary that lives until the call returns, so the pointer passed to
// the loader stays valid throughout.
inline HRESULT Load(const std::string& path, ComPtr<ITypeLib>& lib,
                    const TypeLibLoadOptions& options = TypeLibLoadOptions{}) {
    return LoadTypeLibWithOptions(FromAnsi(path).c_str(), options, lib.Put());
}

// Options that load a library as a process with the given pointer size would see it; everything
// else keeps its default.
inline TypeLibLoadOptions ProcessView(int pointerSize) {
    TypeLibLoadOptions options;
    options.pointerSize = pointerSize;
    return options;
}

// A null BSTR is shown as (null), so a comparison can tell it from an empty string.
inline std::string Narrow(BSTR s) {
    return s ? ToAnsi(s) : std::string("(null)");
}

// Reads little-endian whatever the host: 78 56 34 12 gives 0x12345678. Each byte is widened to
// unsigned before shifting, because a high byte shifted by 24 would not fit an int. An offset past
// the end throws from at() and does not read stray memory.
inline std::uint32_t GetU32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(b.at(at + 2)) << 16 |
           static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
inline std::uint16_t GetU16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
// Writes the low byte first, the reverse of GetU32: 0x77 becomes 77 00 00 00. The vector never
// grows; a place outside it throws.
inline void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutU16(Bytes& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

// Where things are in an MSFT file, from its header and segment directory.
struct MsftLayout {
    // Keeps a reference to b, so the bytes must outlive this object. An optional field after the
    // header, announced by a flag, pushes the type-offset table back, and the segment directory
    // follows that table, so its place depends on the number of types.
    explicit MsftLayout(const Bytes& b) : bytes(b) {
        const std::uint32_t varflags = GetU32(b, msft::Header::kVarFlags);
        typeCount = GetU32(b, msft::Header::kTypeInfoCount);
        typeOffsetsAt = msft::Header::kSize + ((varflags & msft::VarFlags::kHasHelpStringDll)
                                                   ? msft::VarFlags::kHelpStringDllSize
                                                   : 0);
        segmentsAt = typeOffsetsAt + msft::kTypeInfoOffsetSize * typeCount;
    }
    // The place of the directory entry itself, for tests that patch it; SegmentOffset and
    // SegmentLength read what the entry says.
    std::size_t SegmentEntry(int segment) const {
        return segmentsAt + msft::SegmentEntry::kSize * segment;
    }
    std::size_t SegmentOffset(int segment) const {
        return GetU32(bytes, SegmentEntry(segment) + msft::SegmentEntry::kOffset);
    }
    std::size_t SegmentLength(int segment) const {
        return GetU32(bytes, SegmentEntry(segment) + msft::SegmentEntry::kLength);
    }
    // Where the offset of type `index` in the type info segment is kept.
    std::size_t TypeOffsetEntry(std::size_t index) const {
        return typeOffsetsAt + msft::kTypeInfoOffsetSize * index;
    }
    // The hreftype of a local type: the offset of its record in the type info segment.
    std::uint32_t LocalHref(std::size_t index) const {
        return GetU32(bytes, TypeOffsetEntry(index));
    }
    // Type offsets are relative to their segment. With the segment at 0x400 and an offset of 0x64,
    // the record is at 0x464.
    std::size_t TypeRecord(std::size_t index) const {
        return SegmentOffset(msft::kTypeInfoSegment) + LocalHref(index);
    }
    // The length of the function or variable record at `at`.
    std::size_t RecordLength(std::size_t at) const {
        return GetU32(bytes, at + msft::MemberInfo::kInfo) & msft::MemberInfo::kLengthMask;
    }
    // File offset of function k's record in type `index` (records are sequential).
    std::size_t FuncRecord(std::size_t index, std::size_t k) const {
        // There is no index of starts here, so the walk begins at the first record and adds up
        // lengths: k = 0 is the first record, and k = 2 reads the lengths of records 0 and 1. k
        // must be below the type's function count, which is not checked.
        std::size_t at = GetU32(bytes, TypeRecord(index) + msft::TypeInfoRecord::kMembers) +
                         msft::MemberBlock::kRecords;
        for (std::size_t i = 0; i < k; ++i)
            at += RecordLength(at);
        return at;
    }

    // Offsets are read from these bytes on each call, while the three numbers below are worked out
    // once in the constructor. Patching a copy leaves both unchanged.
    const Bytes& bytes;
    std::size_t typeCount = 0;
    std::size_t typeOffsetsAt = 0;
    std::size_t segmentsAt = 0;
};

// The bytes of the win64 reader_shapes fixture, patched by each test and loaded from a folder
// of its own that holds stdole2.tlb for the imports.
class PatchedShapesLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        original = ReadBytes(FixtureLibraryPath("win64", "reader_shapes"));
        // Stops at an empty or cut-off fixture before a test starts patching it.
        ASSERT_GT(original.size(), 0x200u);
        const std::string stdole = StdoleTypeLibPath();
        // Optional, so that tests which do not need the import still run on machines without
        // stdole2.tlb.
        if (!stdole.empty())
            dir.Write("stdole2.tlb", ReadBytes(stdole));
    }
    // damage, when given, is set to where the loader found the bytes damaged.
    HRESULT LoadBytes(const Bytes& bytes, ComPtr<ITypeLib>& lib,
                      std::optional<TypeLibDamage>* damage = nullptr) {
        // Each call overwrites the same patched.tlb, so a test can load several variants one after
        // another.
        return LoadTypeLibWithOptions(FromAnsi(dir.Write("patched.tlb", bytes)).c_str(),
                                      TypeLibLoadOptions{}, lib.Put(), damage);
    }

    Bytes original;
    TempFolder dir;
};

// Returns the first type whose name matches exactly, case included, passing over types whose name
// cannot be read. If there is none, the test is marked as failed and index 0 is returned, so the
// caller carries on with the first type.
inline std::size_t TypeIndexByName(ITypeLib* lib, const char* name) {
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        UniqueBstr n;
        if (SUCCEEDED(
                lib->GetDocumentation(static_cast<INT>(i), n.Put(), nullptr, nullptr, nullptr)) &&
            Narrow(n.Get()) == name)
            return i;
    }
    ADD_FAILURE() << "no type " << name;
    return 0;
}

inline ComPtr<ITypeInfo> TypeByName(ITypeLib* lib, const char* name) {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(lib->GetTypeInfo(static_cast<UINT>(TypeIndexByName(lib, name)), info.Put()), S_OK);
    return info;
}

// Index -1 asks a dual interface for its other half: the dispinterface gives the interface and the
// other way round. For types without one the result is null, which ends the view loop in
// WalkEverything.
inline ComPtr<ITypeInfo> OtherView(ITypeInfo* info) {
    HREFTYPE href = 0;
    ComPtr<ITypeInfo> other;
    if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &href)))
        info->GetRefTypeInfo(href, other.Put());
    return other;
}

inline void WalkTypeDesc(ITypeInfo* info, const TYPEDESC& t, int depth) {
    // Descriptions in a damaged file could nest without end; the limit turns that into a test
    // failure before the stack runs out.
    ASSERT_LT(depth, 200);
    if (t.vt == VT_PTR || t.vt == VT_SAFEARRAY)
        WalkTypeDesc(info, *t.lptdesc, depth + 1);
    else if (t.vt == VT_CARRAY)
        WalkTypeDesc(info, t.lpadesc->tdescElem, depth + 1);
    else if (t.vt == VT_USERDEFINED) {
        // Only the attributes of the named type are fetched and its members are not walked, so
        // types that refer to each other cannot make this recurse for ever.
        ComPtr<ITypeInfo> ref;
        if (SUCCEEDED(info->GetRefTypeInfo(t.hreftype, ref.Put()))) {
            TYPEATTR* attr = nullptr;
            if (SUCCEEDED(ref->GetTypeAttr(&attr)))
                ref->ReleaseTypeAttr(attr);
        }
    }
}

inline void WalkMembers(ITypeInfo* info, const TYPEATTR& a) {
    for (UINT k = 0; k < a.cFuncs; ++k) {
        FUNCDESC* f = nullptr;
        if (FAILED(info->GetFuncDesc(k, &f)))
            continue;
        WalkTypeDesc(info, f->elemdescFunc.tdesc, 0);
        for (SHORT p = 0; p < f->cParams; ++p)
            WalkTypeDesc(info, f->lprgelemdescParam[p].tdesc, 0);
        // Room for a function's name and those of its parameters. count says how many were filled
        // in, and those strings belong to the caller.
        BSTR names[40] = {};
        UINT count = 0;
        if (SUCCEEDED(info->GetNames(f->memid, names, 40, &count))) {
            MEMBERID ids[40];
            // Feeds the names straight back into the lookup. The result is ignored, as in the
            // calls below, because on damaged input failing is fine and crashing is not.
            info->GetIDsOfNames(names, count, ids);
            for (UINT i = 0; i < count; ++i)
                SysFreeString(names[i]);
        }
        UniqueBstr n, d, h, dll, entry;
        info->GetDocumentation(f->memid, n.Put(), d.Put(), nullptr, h.Put());
        WORD ordinal = 0;
        info->GetDllEntry(f->memid, f->invkind, dll.Put(), entry.Put(), &ordinal);
        // Comes last because the calls above still read memid and invkind from f.
        info->ReleaseFuncDesc(f);
    }
    for (UINT k = 0; k < a.cVars; ++k) {
        VARDESC* v = nullptr;
        if (FAILED(info->GetVarDesc(k, &v)))
            continue;
        WalkTypeDesc(info, v->elemdescVar.tdesc, 0);
        BSTR name = nullptr;
        UINT count = 0;
        // Success may still mean no name, so count is checked before there is anything to free.
        if (SUCCEEDED(info->GetNames(v->memid, &name, 1, &count)) && count)
            SysFreeString(name);
        info->ReleaseVarDesc(v);
    }
}

// Calls everything on every type, as a client would; for damaged input it must neither
// crash nor leak.
inline void WalkEverything(ITypeLib* lib) {
    TLIBATTR* la = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&la)))
        lib->ReleaseTLibAttr(la);
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> info;
        if (FAILED(lib->GetTypeInfo(i, info.Put())))
            continue;
        // Two rounds cover both halves of a dual interface. Without the limit the loop would swing
        // between them for ever, as each leads to the other.
        for (int view = 0; view < 2 && info; ++view) {
            TYPEATTR* a = nullptr;
            if (FAILED(info->GetTypeAttr(&a)))
                break;
            if (a->typekind == TKIND_ALIAS)
                WalkTypeDesc(info.Get(), a->tdescAlias, 0);
            for (UINT j = 0; j < a->cImplTypes; ++j) {
                HREFTYPE href = 0;
                INT flags = 0;
                ComPtr<ITypeInfo> ref;
                info->GetImplTypeFlags(j, &flags);
                if (SUCCEEDED(info->GetRefTypeOfImplType(j, &href)))
                    info->GetRefTypeInfo(href, ref.Put());
            }
            WalkMembers(info.Get(), *a);
            // Must come before info is replaced, since the attributes have to be released through
            // the type info that gave them.
            info->ReleaseTypeAttr(a);
            info = OtherView(info.Get());
        }
    }
}

} // namespace typelib_test
