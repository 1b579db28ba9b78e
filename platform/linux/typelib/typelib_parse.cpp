// Decoding of the MSFT layout into the model. Every offset, count and length read from the
// file is checked against the segment it points into; type descriptions that loop back on
// themselves, or nest deeper than any real declaration, are refused.
#include "platform/linux/typelib/typelib_model.h"

#include <array>
#include <set>

namespace {

struct FormatError {};

[[noreturn]] void Fail() {
    throw FormatError{};
}

template <class T>
T Need(const std::optional<T>& v) {
    if (!v)
        Fail();
    return *v;
}

enum Segment : int {
    kTypeInfoSegment = 0,
    kImportInfoSegment = 1,
    kImportFileSegment = 2,
    kReferenceSegment = 3,
    kGuidSegment = 5,
    kNameSegment = 7,
    kStringSegment = 8,
    kTypeDescSegment = 9,
    kArrayDescSegment = 10,
    kCustomDataSegment = 11,
    kSegmentCount = 15,
};

constexpr int kTypeInfoRecordSize = 100;
constexpr int kMaxTypeDescDepth = 64;
constexpr INT kNone = -1;
constexpr INT kMaxLocalOffset = 0x01000000;

// Windows-1252: the bytes 0x80-0x9F that differ from Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::u16string DecodeNarrow(const ByteView& bytes) {
    std::u16string text;
    text.reserve(bytes.Size());
    for (std::uint8_t b : bytes.Bytes())
        text.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    return text;
}

bool IsFourByteValueType(VARTYPE vt) {
    switch (vt) {
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_HRESULT:
        return true;
    default:
        return false;
    }
}

bool IsEightByteValueType(VARTYPE vt) {
    return vt == VT_R8 || vt == VT_CY || vt == VT_DATE || vt == VT_I8 || vt == VT_UI8;
}

class MsftParser {
public:
    MsftParser(const ByteView& file, TlbLibrary& library) : m_file(file), m_lib(library) {}

    void Parse() {
        if (Need(m_file.U32(0)) != 0x5446534D)
            Fail();
        const INT varflags = Need(m_file.I32(0x14));
        const INT typeCount = Need(m_file.I32(0x20));
        const INT importCount = Need(m_file.I32(0x50));
        if (typeCount < 0 || importCount < 0)
            Fail();
        std::int64_t pos = 0x54 + ((varflags & 0x100) ? 4 : 0);
        const std::int64_t typeOffsets = pos;
        pos += 4 * static_cast<std::int64_t>(typeCount);
        ReadSegments(pos);
        ReadLibraryHeader(varflags);
        ReadImports(importCount);
        ReadTypeInfos(typeOffsets, typeCount);
    }

private:
    void ReadSegments(std::int64_t at) {
        for (int i = 0; i < kSegmentCount; ++i) {
            const std::int64_t entry = at + 16 * static_cast<std::int64_t>(i);
            const INT offset = Need(m_file.I32(entry));
            const INT length = Need(m_file.I32(entry + 4));
            if (i < 2 && Need(m_file.I32(entry + 12)) != 0x0F)
                Fail();
            if (offset == kNone || length <= 0)
                continue;
            m_segments[i] = Need(m_file.Sub(offset, length));
        }
    }

    void ReadLibraryHeader(INT varflags) {
        m_lib.guid = Need(GuidAt(Need(m_file.I32(0x08))));
        m_lib.lcid = Need(m_file.U32(0x10));
        m_lib.syskind = static_cast<SYSKIND>(varflags & 0x0F);
        const DWORD version = Need(m_file.U32(0x18));
        m_lib.major = static_cast<WORD>(version & 0xFFFF);
        m_lib.minor = static_cast<WORD>(version >> 16);
        m_lib.libFlags = static_cast<WORD>(Need(m_file.U32(0x1C)) | LIBFLAG_FHASDISKIMAGE);
        m_lib.doc = StringAt(Need(m_file.I32(0x24)));
        m_lib.helpContext = Need(m_file.U32(0x2C));
        m_lib.name = NameAt(Need(m_file.I32(0x38)));
        m_lib.helpFile = StringAt(Need(m_file.I32(0x3C)));
        m_lib.dispatchHref = Need(m_file.I32(0x4C));
    }

    // ---- Tables of names, strings and GUIDs ------------------------------------------

    OptString NameAt(INT offset) {
        if (offset == kNone)
            return std::nullopt;
        const ByteView& names = m_segments[kNameSegment];
        const std::uint8_t length = Need(names.U8(static_cast<std::int64_t>(offset) + 8));
        return DecodeNarrow(Need(names.Sub(static_cast<std::int64_t>(offset) + 12, length)));
    }

    OptString StringAt(INT offset) {
        if (offset == kNone)
            return std::nullopt;
        const ByteView& strings = m_segments[kStringSegment];
        const std::uint16_t length = Need(strings.U16(offset));
        return DecodeNarrow(Need(strings.Sub(static_cast<std::int64_t>(offset) + 2, length)));
    }

    std::optional<GUID> GuidAt(INT offset) {
        if (offset == kNone)
            return GUID{};
        const auto record = m_segments[kGuidSegment].Sub(offset, 16);
        if (!record)
            return std::nullopt;
        GUID g{};
        g.Data1 = *record->U32(0);
        g.Data2 = *record->U16(4);
        g.Data3 = *record->U16(6);
        for (int i = 0; i < 8; ++i)
            g.Data4[i] = *record->U8(8 + i);
        return g;
    }

    // ---- Imports ---------------------------------------------------------------------

    void ReadImports(INT count) {
        const ByteView& infos = m_segments[kImportInfoSegment];
        if (static_cast<std::int64_t>(count) * 12 > static_cast<std::int64_t>(infos.Size()) ||
            static_cast<std::int64_t>(count) * 12 >= kMaxLocalOffset)
            Fail();
        std::map<INT, std::size_t> fileByOffset;
        for (INT i = 0; i < count; ++i) {
            const INT at = i * 12;
            const INT flags = *infos.I32(at);
            const INT fileOffset = *infos.I32(at + 4);
            const INT target = *infos.I32(at + 8);
            TlbImportInfo info;
            auto known = fileByOffset.find(fileOffset);
            if (known == fileByOffset.end()) {
                m_lib.importFiles.push_back(ReadImportFile(fileOffset));
                known = fileByOffset.emplace(fileOffset, m_lib.importFiles.size() - 1).first;
            }
            info.file = known->second;
            info.byGuid = (flags & 0x10000) != 0;
            if (info.byGuid)
                info.guid = Need(GuidAt(target));
            else
                info.index = target;
            m_lib.importByOffset.emplace(at, info);
        }
    }

    TlbImportFile ReadImportFile(INT offset) {
        const ByteView& files = m_segments[kImportFileSegment];
        TlbImportFile file;
        file.libraryId = Need(GuidAt(Need(files.I32(offset))));
        file.lcid = Need(files.U32(static_cast<std::int64_t>(offset) + 4));
        file.major = Need(files.U16(static_cast<std::int64_t>(offset) + 8));
        file.minor = Need(files.U16(static_cast<std::int64_t>(offset) + 10));
        const std::uint16_t length = Need(files.U16(static_cast<std::int64_t>(offset) + 12)) >> 2;
        const ByteView name = Need(files.Sub(static_cast<std::int64_t>(offset) + 14, length));
        file.fileName.assign(name.Bytes().begin(), name.Bytes().end());
        return file;
    }

    // ---- Type descriptions and values ------------------------------------------------

    TypeDescPtr TypeRef(INT ref, int depth = 0) {
        if (ref < 0) {
            auto node = std::make_shared<TlbTypeDesc>();
            node->vt = static_cast<VARTYPE>(ref & 0x0FFF);
            // These need a record of the table for what they point to.
            if (node->vt == VT_PTR || node->vt == VT_SAFEARRAY || node->vt == VT_CARRAY ||
                node->vt == VT_USERDEFINED)
                Fail();
            return node;
        }
        if (const auto cached = m_typeDescs.find(ref); cached != m_typeDescs.end())
            return cached->second;
        if (depth > kMaxTypeDescDepth || !m_typeDescsInProgress.insert(ref).second)
            Fail();
        const ByteView& table = m_segments[kTypeDescSegment];
        auto node = std::make_shared<TlbTypeDesc>();
        node->vt = static_cast<VARTYPE>(Need(table.U16(ref)) & 0x0FFF);
        const INT data = Need(table.I32(static_cast<std::int64_t>(ref) + 4));
        switch (node->vt) {
        case VT_PTR:
        case VT_SAFEARRAY:
            node->inner = TypeRef(data, depth + 1);
            break;
        case VT_CARRAY:
            ReadArrayDesc(*node, data, depth);
            break;
        case VT_USERDEFINED:
            node->href = static_cast<HREFTYPE>(data);
            break;
        default:
            break;
        }
        // Shared descriptions can chain into any depth; the depth of the whole is bounded.
        if (node->inner && (node->depth = node->inner->depth + 1) > kMaxTypeDescDepth)
            Fail();
        m_typeDescsInProgress.erase(ref);
        m_typeDescs.emplace(ref, node);
        return node;
    }

    void ReadArrayDesc(TlbTypeDesc& node, INT offset, int depth) {
        const ByteView& arrays = m_segments[kArrayDescSegment];
        const std::int64_t at = offset;
        const INT element = Need(arrays.I32(at));
        const std::uint16_t dims = Need(arrays.U16(at + 4));
        if (!arrays.Contains(at + 8, 8 * static_cast<std::int64_t>(dims)))
            Fail();
        for (std::uint16_t d = 0; d < dims; ++d) {
            SAFEARRAYBOUND bound{};
            bound.cElements = *arrays.U32(at + 8 + 8 * d);
            bound.lLbound = *arrays.I32(at + 12 + 8 * d);
            node.bounds.push_back(bound);
        }
        node.inner = TypeRef(element, depth + 1);
    }

    static TlbValue InlineValue(std::uint32_t v) {
        TlbValue value;
        value.vt = static_cast<VARTYPE>((v >> 26) & 0x1F);
        value.bits = v & 0x03FFFFFF;
        if (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH)
            value.bits = 0; // never a pointer made of file bits
        else if (value.vt == VT_EMPTY || value.vt == VT_NULL)
            value.bits = 0;
        else if (!IsFourByteValueType(value.vt) && !IsEightByteValueType(value.vt) &&
                 value.vt != VT_VARIANT)
            value.bad = true;
        return value;
    }

    TlbValue BlobValue(INT offset) {
        const ByteView& blobs = m_segments[kCustomDataSegment];
        TlbValue value;
        value.vt = Need(blobs.U16(offset));
        const std::int64_t data = static_cast<std::int64_t>(offset) + 2;
        if (IsFourByteValueType(value.vt)) {
            value.bits = Need(blobs.U32(data));
        } else if (IsEightByteValueType(value.vt)) {
            value.bits = Need(blobs.U64(data));
        } else if (value.vt == VT_BSTR) {
            const INT length = Need(blobs.I32(data));
            if (length != kNone)
                value.text = DecodeNarrow(Need(blobs.Sub(data + 4, length)));
        } else if (value.vt != VT_EMPTY && value.vt != VT_NULL) {
            value.bad = true;
        }
        return value;
    }

    TlbValue ValueAt(INT v) {
        if (v == kNone)
            return TlbValue{}; // the "no value" marker
        if (v < 0)
            return InlineValue(static_cast<std::uint32_t>(v));
        return BlobValue(v);
    }

    // ---- Members ---------------------------------------------------------------------

    struct MemberArrays {
        std::int64_t recordsStart = 0;
        std::int64_t recordsEnd = 0;
        std::int64_t ids = 0;
        std::int64_t names = 0;
        std::int64_t offsets = 0;
    };

    MemberArrays LocateMembers(INT oMembers, std::size_t count) {
        MemberArrays m;
        const INT infoLength = Need(m_file.I32(oMembers));
        m.recordsStart = static_cast<std::int64_t>(oMembers) + 4;
        m.recordsEnd = m.recordsStart + infoLength;
        const std::int64_t arrayBytes = 4 * static_cast<std::int64_t>(count);
        if (infoLength < 0 || !m_file.Contains(m.recordsStart, infoLength + 3 * arrayBytes))
            Fail();
        m.ids = m.recordsEnd;
        m.names = m.ids + arrayBytes;
        m.offsets = m.names + arrayBytes;
        return m;
    }

    // The record at `at` with its length, inside the member block.
    ByteView MemberRecord(const MemberArrays& m, std::int64_t at, int minimum) {
        const INT info = Need(m_file.I32(at));
        const INT length = info & 0xFFFF;
        if (length < minimum || at + length > m.recordsEnd)
            Fail();
        return Need(m_file.Sub(at, length));
    }

    TlbFunc ReadFunc(const ByteView& rec) {
        TlbFunc f;
        const INT length = static_cast<INT>(rec.Size());
        f.ret = TypeRef(*rec.I32(4));
        f.flags = static_cast<WORD>(*rec.U32(8));
        f.vtableOffset = *rec.I16(12);
        const INT fkccic = *rec.I32(16);
        f.funckind = static_cast<FUNCKIND>(fkccic & 0x7);
        f.invkind = static_cast<INVOKEKIND>((fkccic >> 3) & 0xF);
        f.callconv = static_cast<CALLCONV>((fkccic >> 8) & 0xF);
        const SHORT paramCount = *rec.I16(20);
        f.cParamsOpt = *rec.I16(22);
        const bool hasDefaults = (fkccic & 0x1000) != 0;
        if (paramCount < 0)
            Fail();
        const INT paramsAt = length - 12 * paramCount;
        const INT defaultsAt = paramsAt - (hasDefaults ? 4 * paramCount : 0);
        if (defaultsAt < 24)
            Fail();
        const auto optional = [&](int k) -> std::optional<INT> {
            if (24 + 4 * k >= defaultsAt)
                return std::nullopt;
            return *rec.I32(24 + 4 * k);
        };
        if (const auto v = optional(0))
            f.helpContext = static_cast<DWORD>(*v);
        if (const auto v = optional(1))
            f.doc = StringAt(*v);
        if (const auto v = optional(2))
            ReadDllEntry(f, *v, (fkccic & 0x2000) != 0);
        for (SHORT p = 0; p < paramCount; ++p) {
            const INT at = paramsAt + 12 * p;
            TlbParam param;
            param.type = TypeRef(*rec.I32(at));
            param.name = NameAt(*rec.I32(at + 4));
            param.flags = static_cast<USHORT>(*rec.U32(at + 8));
            if ((param.flags & PARAMFLAG_FHASDEFAULT) && hasDefaults)
                param.defaultValue = ValueAt(*rec.I32(defaultsAt + 4 * p));
            f.params.push_back(std::move(param));
        }
        return f;
    }

    void ReadDllEntry(TlbFunc& f, INT entry, bool byOrdinal) {
        if (byOrdinal) {
            f.entryKind = DllEntryKind::Ordinal;
            f.ordinal = static_cast<WORD>(entry & 0xFFFF);
        } else if (entry != kNone) {
            f.entryKind = DllEntryKind::Name;
            f.entryName = StringAt(entry);
        }
    }

    TlbVar ReadVar(const ByteView& rec) {
        TlbVar v;
        v.type = TypeRef(*rec.I32(4));
        v.flags = static_cast<WORD>(*rec.U32(8));
        v.varkind = static_cast<VARKIND>(*rec.I16(12));
        const INT value = *rec.I32(16);
        if (v.varkind == VAR_CONST)
            v.value = ValueAt(value);
        else
            v.oInst = static_cast<ULONG>(value);
        if (rec.Size() >= 24)
            v.helpContext = *rec.U32(20);
        if (rec.Size() >= 28)
            v.doc = StringAt(*rec.I32(24));
        return v;
    }

    void ReadMembers(TlbTypeInfo& t, INT oMembers, std::size_t funcCount, std::size_t varCount) {
        const std::size_t count = funcCount + varCount;
        const MemberArrays m = LocateMembers(oMembers, count);
        std::int64_t at = m.recordsStart;
        for (std::size_t i = 0; i < funcCount; ++i) {
            const ByteView rec = MemberRecord(m, at, 24);
            TlbFunc f = ReadFunc(rec);
            f.memid = *m_file.I32(m.ids + 4 * static_cast<std::int64_t>(i));
            const INT nameOffset = *m_file.I32(m.names + 4 * static_cast<std::int64_t>(i));
            f.name = nameOffset == kNone && i > 0 ? t.funcs.back().name : NameAt(nameOffset);
            t.funcs.push_back(std::move(f));
            at += static_cast<std::int64_t>(rec.Size());
        }
        if (varCount == 0)
            return;
        at = m.recordsStart + *m_file.I32(m.offsets + 4 * static_cast<std::int64_t>(funcCount));
        for (std::size_t i = funcCount; i < count; ++i) {
            if (at < m.recordsStart)
                Fail();
            const ByteView rec = MemberRecord(m, at, 20);
            TlbVar v = ReadVar(rec);
            v.memid = *m_file.I32(m.ids + 4 * static_cast<std::int64_t>(i));
            v.name = NameAt(*m_file.I32(m.names + 4 * static_cast<std::int64_t>(i)));
            t.vars.push_back(std::move(v));
            at += static_cast<std::int64_t>(rec.Size());
        }
    }

    // ---- Type infos ------------------------------------------------------------------

    void ReadImplTypes(TlbTypeInfo& t, INT first) {
        const ByteView& refs = m_segments[kReferenceSegment];
        INT at = first;
        for (WORD j = 0; j < t.cImplTypes; ++j) {
            TlbImplType impl;
            impl.href = static_cast<HREFTYPE>(Need(refs.I32(at)));
            impl.flags = Need(refs.I32(static_cast<std::int64_t>(at) + 4));
            t.implTypes.push_back(impl);
            at = Need(refs.I32(static_cast<std::int64_t>(at) + 12));
            if (at == kNone && j + 1 < t.cImplTypes)
                Fail();
        }
    }

    TlbTypeInfo ReadTypeInfo(const ByteView& rec) {
        TlbTypeInfo t;
        const DWORD kindWord = *rec.U32(0);
        if ((kindWord & 0xF) >= TKIND_MAX)
            Fail();
        t.kind = static_cast<TYPEKIND>(kindWord & 0xF);
        t.alignment = static_cast<WORD>((kindWord >> 11) & 0x1F);
        const DWORD elements = *rec.U32(0x18);
        t.guid = Need(GuidAt(*rec.I32(0x2C)));
        t.typeFlags = static_cast<WORD>(*rec.U32(0x30));
        // widl sets bit 4 of the kind word on dispinterfaces made from an interface too.
        t.dual = t.kind == TKIND_DISPATCH && (t.typeFlags & TYPEFLAG_FDUAL) != 0;
        t.name = NameAt(*rec.I32(0x34));
        const DWORD version = *rec.U32(0x38);
        t.major = static_cast<WORD>(version & 0xFFFF);
        t.minor = static_cast<WORD>(version >> 16);
        t.doc = StringAt(*rec.I32(0x3C));
        t.helpContext = *rec.U32(0x44);
        t.cImplTypes = *rec.U16(0x4C);
        t.cbSizeVft = *rec.U16(0x4E);
        t.cbSizeInstance = *rec.U32(0x50);
        t.datatype1 = *rec.I32(0x54);
        if (t.kind == TKIND_ALIAS)
            t.alias = TypeRef(t.datatype1);
        else if (t.kind == TKIND_MODULE)
            t.dllName = StringAt(t.datatype1);
        else if (t.kind == TKIND_COCLASS)
            ReadImplTypes(t, t.datatype1);
        const std::size_t funcCount = elements & 0xFFFF;
        const std::size_t varCount = elements >> 16;
        if (funcCount + varCount > 0)
            ReadMembers(t, *rec.I32(4), funcCount, varCount);
        return t;
    }

    void ReadTypeInfos(std::int64_t offsetsAt, INT count) {
        const ByteView& table = m_segments[kTypeInfoSegment];
        for (INT i = 0; i < count; ++i) {
            const INT offset = Need(m_file.I32(offsetsAt + 4 * static_cast<std::int64_t>(i)));
            // Local hreftypes are these offsets; the objects use the low bits and the high
            // byte of a hreftype for their own marks.
            if (offset < 0 || offset % 4 != 0 || offset >= kMaxLocalOffset)
                Fail();
            m_lib.types.push_back(ReadTypeInfo(Need(table.Sub(offset, kTypeInfoRecordSize))));
            m_lib.typeByOffset.emplace(offset, static_cast<std::size_t>(i));
        }
    }

    ByteView m_file;
    TlbLibrary& m_lib;
    std::array<ByteView, kSegmentCount> m_segments{};
    std::map<INT, TypeDescPtr> m_typeDescs;
    std::set<INT> m_typeDescsInProgress;
};

} // namespace

HRESULT ParseMsftLibrary(const ByteView& bytes, TlbLibrary& library) {
    try {
        MsftParser(bytes, library).Parse();
        return S_OK;
    } catch (const FormatError&) {
        return TYPE_E_INVDATAREAD;
    }
}
