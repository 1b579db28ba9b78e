// Decoding of the MSFT layout into the model. Every offset, count and length read from the
// file is checked against the segment it points into; type descriptions that loop back on
// themselves, or nest deeper than any real declaration, are refused. A refusal tells the
// structure being read, its type and member, and its offset in the file.
#include "format/msft_layout.h"
#include "platform/api/comptr.h"
#include "platform/linux/typelib/typelib_model.h"

#include <array>
#include <set>
#include <unordered_map>
#include <utility>

namespace tarvik::typelib {

namespace {

// Thrown by Fail and caught in ParseMsftLibrary, so a refusal leaves any depth of nested reads at
// once and reaches the caller as an HRESULT with its damage report.
struct FormatError {
    TypeLibDamage damage;
};

using namespace tarvik::typelib::msft;

// Bounds the recursion of TypeRef and also the depth stored in a finished node. Both are needed
// because a cached node ends the recursion early: a chain of 30 new pointers over a cached
// description of depth 40 recurses only 30 deep, yet makes a description of depth 70, which is
// refused.
constexpr int kMaxTypeDescDepth = 64;
// Offsets below this limit fit in 24 bits and leave the high byte of an hreftype free.
// ReadTypeInfos holds type offsets to it, and ReadImports holds the whole import table to it.
constexpr INT kMaxLocalOffset = 0x01000000;

// Includes types narrower than four bytes, such as VT_BOOL and VT_I2: BlobValue reads a full
// 32-bit word for each of them.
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

// BlobValue reads 64 bits for these. An inline value of such a type carries only the bits that fit
// under kInlineDataMask.
bool IsEightByteValueType(VARTYPE vt) {
    return vt == VT_R8 || vt == VT_CY || vt == VT_DATE || vt == VT_I8 || vt == VT_UI8;
}

class MsftParser {
public:
    // The library is held by reference and filled in place, so it must outlive the parser.
    // fileOffset is where the library's bytes begin in the file; it is added only to the offsets
    // that Fail reports, not to any offset used for reading.
    MsftParser(const ByteView& file, TlbLibrary& library, std::int64_t fileOffset)
        : m_file(file), m_lib(library), m_fileOffset(fileOffset) {}

    // The order matters. The segments come first because names, strings, GUIDs and values are all
    // looked up in them, and IndexTypes comes last because it works on the finished library. A
    // throw on the way leaves the library partly filled.
    void Parse() {
        const Reading header(*this, TypeLibPart::Header, 0);
        if (Need(m_file.U32(Header::kMagic)) != kMagic)
            Fail(TypeLibFault::BadMarker);
        const INT varflags = Need(m_file.I32(Header::kVarFlags));
        const INT typeCount = Need(m_file.I32(Header::kTypeInfoCount));
        const INT importCount = Need(m_file.I32(Header::kImportInfoCount));
        // Checked before the counts are used as sizes: a negative type count would move the
        // segment directory's position backwards.
        if (typeCount < 0 || importCount < 0)
            Fail(TypeLibFault::BadCount);
        // The directory has no stored position; it is reached by adding up what lies before it:
        // the header, the help string DLL field if its flag is set, then one offset entry for each
        // type. Missing the flag would shift every later read.
        std::int64_t pos = Header::kSize +
                           ((varflags & VarFlags::kHasHelpStringDll) ? VarFlags::kHelpStringDllSize : 0);
        const std::int64_t typeOffsets = pos;
        pos += kTypeInfoOffsetSize * static_cast<std::int64_t>(typeCount);
        ReadSegments(pos);
        ReadLibraryHeader(varflags);
        ReadImports(importCount);
        ReadTypeInfos(typeOffsets, typeCount);
        IndexTypes(m_lib);
    }

private:
    // The structure being read, told when one of its checks fails; nested reads (a name of a
    // record) replace it for their time.
    struct Site {
        TypeLibPart part = TypeLibPart::Header;
        std::optional<std::int64_t> offset; // in the library's bytes
    };

    // Sets the parser's current site for a scope and puts the former one back at its end, so after
    // a nested name read a failing check is again told as the record around it. Fail copies the
    // site into the damage before it throws, so unwinding through these destructors does not lose
    // it. Copies are deleted, since a second destructor would restore a stale site.
    class Reading {
    public:
        Reading(MsftParser& parser, TypeLibPart part, std::optional<std::int64_t> offset)
            : m_parser(parser), m_saved(std::exchange(parser.m_site, Site{part, offset})) {}
        ~Reading() { m_parser.m_site = m_saved; }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        void MoveTo(std::optional<std::int64_t> offset) { m_parser.m_site.offset = offset; }

    private:
        MsftParser& m_parser;
        Site m_saved;
    };

    // Builds the report from the parser's state at this moment, so callers must have set the site
    // and the indexes beforehand. The type's name is told only once ReadTypeInfo has read it;
    // before that the report has just the index. With the library at 0x1000 in the file and a site
    // at 0x54, the reported offset is 0x1054.
    [[noreturn]] void Fail(TypeLibFault fault = TypeLibFault::OutOfBounds) const {
        TypeLibDamage damage;
        damage.part = m_site.part;
        damage.fault = fault;
        damage.typeIndex = m_typeIndex;
        if (m_typeName)
            damage.typeName = ToAnsi(reinterpret_cast<LPCOLESTR>(m_typeName.Decoded().c_str()));
        damage.functionIndex = m_functionIndex;
        damage.variableIndex = m_variableIndex;
        if (m_site.offset)
            damage.offset = m_fileOffset + *m_site.offset;
        throw FormatError{std::move(damage)};
    }

    template <class T>
    T Need(const std::optional<T>& v) const {
        // Turns a read that gave nothing into an OutOfBounds refusal at the current site, so the
        // readers can use values without a test of their own.
        if (!v)
            Fail();
        return *v;
    }

    // Where offset of a segment lies in the library; nothing for a segment the file lacks.
    std::optional<std::int64_t> InSegment(int segment, std::int64_t offset) const {
        // Serves the damage report only. The offset is not checked against the segment's length
        // here; the read that follows does that.
        if (!m_segmentStart[segment])
            return std::nullopt;
        return *m_segmentStart[segment] + offset;
    }

    // Each entry gives a segment's offset and length in the library. The site moves along with the
    // entries, so a failure points at the entry and not at the start of the directory.
    void ReadSegments(std::int64_t at) {
        Reading directory(*this, TypeLibPart::SegmentDirectory, at);
        for (int i = 0; i < kSegmentCount; ++i) {
            const std::int64_t entry = at + SegmentEntry::kSize * static_cast<std::int64_t>(i);
            directory.MoveTo(entry);
            const INT offset = Need(m_file.I32(entry + SegmentEntry::kOffset));
            const INT length = Need(m_file.I32(entry + SegmentEntry::kLength));
            if (i < SegmentEntry::kMarkedEntries &&
                Need(m_file.I32(entry + SegmentEntry::kMarker)) != SegmentEntry::kMarkerValue)
                Fail(TypeLibFault::BadMarker);
            // A segment the file lacks keeps its default view and no start, which is no damage in
            // itself; a file is free to leave out tables it does not refer to.
            if (offset == kNone || length <= 0)
                continue;
            m_segments[i] = Need(m_file.Sub(offset, length));
            m_segmentStart[i] = offset;
        }
        // These copies must be made before the first NameAt, StringAt or BlobValue, because the
        // texts these return view the bytes of the segment as it is at that time.
        KeepTable(kNameSegment, m_lib.nameTable);
        KeepTable(kStringSegment, m_lib.stringTable);
        KeepTable(kCustomDataSegment, m_lib.valueTable);
    }

    // The library keeps its own copy of a table that its texts view.
    void KeepTable(int segment, std::vector<std::uint8_t>& table) {
        // Pointing the segment at the copy makes later texts view the library's own vector, so
        // they do not depend on the input bytes. The table must not be resized after this, or
        // those texts would dangle. m_segmentStart stays as it was, so reports still give the
        // place in the file.
        const auto bytes = m_segments[segment].Bytes();
        table.assign(bytes.begin(), bytes.end());
        m_segments[segment] = ByteView(table);
    }

    // Runs under the header site set in Parse; the name, string and GUID lookups switch to their
    // own site for their time.
    void ReadLibraryHeader(INT varflags) {
        m_lib.guid = GuidAt(Need(m_file.I32(Header::kGuid)));
        m_lib.lcid = Need(m_file.U32(Header::kLcid));
        m_lib.syskind = static_cast<SYSKIND>(varflags & VarFlags::kSysKindMask);
        const DWORD version = Need(m_file.U32(Header::kVersion));
        // The low half is the major number and the high half the minor one: 0x00020001 is version
        // 1.2.
        m_lib.major = static_cast<WORD>(version & 0xFFFF);
        m_lib.minor = static_cast<WORD>(version >> 16);
        // The disk image flag is added whatever the file says, on top of the flags stored there.
        m_lib.libFlags =
            static_cast<WORD>(Need(m_file.U32(Header::kLibFlags)) | LIBFLAG_FHASDISKIMAGE);
        m_lib.doc = StringAt(Need(m_file.I32(Header::kDocString)));
        m_lib.helpContext = Need(m_file.U32(Header::kHelpContext));
        m_lib.name = NameAt(Need(m_file.I32(Header::kName)));
        m_lib.helpFile = StringAt(Need(m_file.I32(Header::kHelpFile)));
        m_lib.dispatchHref = Need(m_file.I32(Header::kDispatchHref));
    }

    // ---- Tables of names, strings and GUIDs ------------------------------------------

    TlbText NameAt(INT offset) {
        // The marker means an unnamed item and gives an empty text, not a refusal. Otherwise the
        // text is as long as the record's length byte tells, at most 255 bytes, and no terminator
        // is looked for.
        if (offset == kNone)
            return TlbText();
        const Reading name(*this, TypeLibPart::Name, InSegment(kNameSegment, offset));
        const ByteView& names = m_segments[kNameSegment];
        const std::uint8_t length = Need(names.U8(offset + NameRecord::kLength));
        return TlbText(Need(names.Sub(offset + NameRecord::kText, length)).Bytes());
    }

    TlbText StringAt(INT offset) {
        // Works as NameAt does, but in the string table and with a 16-bit length, so a string can
        // have up to 65535 bytes.
        if (offset == kNone)
            return TlbText();
        const Reading string(*this, TypeLibPart::String, InSegment(kStringSegment, offset));
        const ByteView& strings = m_segments[kStringSegment];
        const std::uint16_t length = Need(strings.U16(offset + StringRecord::kLength));
        return TlbText(Need(strings.Sub(offset + StringRecord::kText, length)).Bytes());
    }

    // The marker gives a zeroed GUID. The whole record is cut out first, so one that runs over the
    // segment's end is refused before any field is read, and the fields are then read one by one.
    GUID GuidAt(INT offset) {
        if (offset == kNone)
            return GUID{};
        const Reading guid(*this, TypeLibPart::Guid, InSegment(kGuidSegment, offset));
        const auto record = Need(m_segments[kGuidSegment].Sub(offset, GuidRecord::kGuidSize));
        GUID g{};
        g.Data1 = Need(record.U32(GuidRecord::kData1));
        g.Data2 = Need(record.U16(GuidRecord::kData2));
        g.Data3 = Need(record.U16(GuidRecord::kData3));
        for (int i = 0; i < 8; ++i)
            g.Data4[i] = Need(record.U8(GuidRecord::kData4 + i));
        return g;
    }

    // ---- Imports ---------------------------------------------------------------------

    void ReadImports(INT count) {
        const ByteView& infos = m_segments[kImportInfoSegment];
        Reading info(*this, TypeLibPart::ImportInfo, InSegment(kImportInfoSegment, 0));
        // The product is made in 64 bits and checked before the loop. That is what lets the loop
        // compute its record offsets in INT without overflow, and it keeps the keys of
        // importByOffset below kMaxLocalOffset.
        const std::int64_t bytes = static_cast<std::int64_t>(count) * ImportInfoRecord::kSize;
        if (bytes > static_cast<std::int64_t>(infos.Size()) || bytes >= kMaxLocalOffset)
            Fail(TypeLibFault::BadCount);
        // Several import infos can name the same file record, which is then read once and shared.
        // File offsets 0, 0 and 40 give two entries in importFiles, and the three imports get the
        // file numbers 0, 0 and 1.
        std::map<INT, std::size_t> fileByOffset;
        for (INT i = 0; i < count; ++i) {
            const INT at = i * static_cast<INT>(ImportInfoRecord::kSize);
            info.MoveTo(InSegment(kImportInfoSegment, at));
            const INT flags = Need(infos.I32(at + ImportInfoRecord::kFlags));
            const INT fileOffset = Need(infos.I32(at + ImportInfoRecord::kFile));
            const INT target = Need(infos.I32(at + ImportInfoRecord::kTarget));
            TlbImportInfo import;
            auto known = fileByOffset.find(fileOffset);
            if (known == fileByOffset.end()) {
                m_lib.importFiles.push_back(ReadImportFile(fileOffset));
                known = fileByOffset.emplace(fileOffset, m_lib.importFiles.size() - 1).first;
            }
            import.file = known->second;
            import.byGuid = (flags & ImportInfoRecord::kByGuid) != 0;
            // The flag decides what the target word means: an offset in the GUID segment, or a
            // number kept as it stands.
            if (import.byGuid)
                import.guid = GuidAt(target);
            else
                import.index = target;
            // Keyed by the record's byte offset in its segment, not by its position in the list.
            m_lib.importByOffset.emplace(at, import);
        }
    }

    TlbImportFile ReadImportFile(INT offset) {
        const ByteView& files = m_segments[kImportFileSegment];
        const Reading reading(*this, TypeLibPart::ImportFile, InSegment(kImportFileSegment, offset));
        TlbImportFile file;
        const std::int64_t at = offset;
        file.libraryId = GuidAt(Need(files.I32(at + ImportFileRecord::kLibraryGuid)));
        file.lcid = Need(files.U32(at + ImportFileRecord::kLcid));
        file.major = Need(files.U16(at + ImportFileRecord::kMajor));
        file.minor = Need(files.U16(at + ImportFileRecord::kMinor));
        // The length shares its word with lower bits that are not part of it; the shift drops
        // them.
        const std::uint16_t length =
            Need(files.U16(at + ImportFileRecord::kNameLength)) >> ImportFileRecord::kNameLengthShift;
        const ByteView name = Need(files.Sub(at + ImportFileRecord::kName, length));
        // The name is copied, unlike the texts from NameAt, because the import file segment is not
        // one of the tables the library keeps.
        file.fileName.assign(name.Bytes().begin(), name.Bytes().end());
        return file;
    }

    // ---- Type descriptions and values ------------------------------------------------

    TypeDescPtr TypeRef(INT ref, int depth = 0) {
        // Inline base types (negative) and records alike are made once and shared.
        if (const auto cached = m_typeDescs.find(ref); cached != m_typeDescs.end())
            return cached->second;
        // A negative reference carries the type itself in its low bits, so no record is read.
        // Offsets into the table are not negative, so both kinds can share one cache without
        // clashing.
        if (ref < 0) {
            auto node = std::make_shared<TlbTypeDesc>();
            node->vt = static_cast<VARTYPE>(ref & TypeDescRecord::kVarTypeMask);
            // These need a record of the table for what they point to.
            if (node->vt == VT_PTR || node->vt == VT_SAFEARRAY || node->vt == VT_CARRAY ||
                node->vt == VT_USERDEFINED)
                Fail(TypeLibFault::NothingPointedTo);
            m_typeDescs.emplace(ref, node);
            return node;
        }
        const Reading reading(*this, TypeLibPart::TypeDesc, InSegment(kTypeDescSegment, ref));
        // The reference is entered before its inner type is followed, so a pointer record that
        // leads back to itself finds its own entry and is refused rather than recursing without
        // end. A refusal leaves the entry behind, which does no harm as it ends the whole parse.
        if (depth > kMaxTypeDescDepth || !m_typeDescsInProgress.insert(ref).second)
            Fail(TypeLibFault::LoopsOrNests);
        const ByteView& table = m_segments[kTypeDescSegment];
        auto node = std::make_shared<TlbTypeDesc>();
        node->vt = static_cast<VARTYPE>(Need(table.U16(ref + TypeDescRecord::kVarType)) &
                                        TypeDescRecord::kVarTypeMask);
        const INT data = Need(table.I32(static_cast<std::int64_t>(ref) + TypeDescRecord::kData));
        switch (node->vt) {
        case VT_PTR:
        case VT_SAFEARRAY:
            node->inner = TypeRef(data, depth + 1);
            break;
        case VT_CARRAY:
            ReadArrayDesc(*node, data, depth);
            break;
        case VT_USERDEFINED:
            // Kept as read and not resolved, so the type it refers to may well come later in the
            // list.
            node->href = static_cast<HREFTYPE>(data);
            break;
        default:
            break;
        }
        // Shared descriptions can chain into any depth; the depth of the whole is bounded.
        if (node->inner && (node->depth = node->inner->depth + 1) > kMaxTypeDescDepth)
            Fail(TypeLibFault::LoopsOrNests);
        // Only a finished node enters the cache, so a cached description has its inner type and
        // depth in place. The reference leaves the in-progress set at the same time, so later uses
        // of it are not taken for a loop.
        m_typeDescsInProgress.erase(ref);
        m_typeDescs.emplace(ref, node);
        return node;
    }

    // An array counts as one level, just as a pointer does: the depth of the array's own record is
    // passed in, and the element is read one deeper.
    void ReadArrayDesc(TlbTypeDesc& node, INT offset, int depth) {
        const ByteView& arrays = m_segments[kArrayDescSegment];
        const Reading reading(*this, TypeLibPart::ArrayDesc, InSegment(kArrayDescSegment, offset));
        const std::int64_t at = offset;
        const INT element = Need(arrays.I32(at + ArrayDescRecord::kElement));
        const std::uint16_t dims = Need(arrays.U16(at + ArrayDescRecord::kDimCount));
        // The whole list of bounds is checked in one go, so a large dimension count in a short
        // segment is refused before any bound is stored.
        if (!arrays.Contains(at + ArrayDescRecord::kBounds,
                             ArrayDescRecord::kBoundSize * static_cast<std::int64_t>(dims)))
            Fail();
        for (std::uint16_t d = 0; d < dims; ++d) {
            const std::int64_t boundAt =
                at + ArrayDescRecord::kBounds + ArrayDescRecord::kBoundSize * d;
            SAFEARRAYBOUND bound{};
            bound.cElements = Need(arrays.U32(boundAt + ArrayDescRecord::kBoundElements));
            bound.lLbound = Need(arrays.I32(boundAt + ArrayDescRecord::kBoundLower));
            node.bounds.push_back(bound);
        }
        node.inner = TypeRef(element, depth + 1);
    }

    // The type sits in the upper bits of the word and the data in the lower ones. A type that
    // cannot be held this way marks the value as bad and does not end the parse, so one odd
    // default or constant does not cost the whole library.
    static TlbValue InlineValue(std::uint32_t v) {
        TlbValue value;
        value.vt = static_cast<VARTYPE>((v >> Value::kInlineVarTypeShift) & Value::kInlineVarTypeMask);
        value.bits = v & Value::kInlineDataMask;
        if (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH)
            value.bits = 0; // never a pointer made of file bits
        else if (value.vt == VT_EMPTY || value.vt == VT_NULL)
            value.bits = 0;
        else if (!IsFourByteValueType(value.vt) && !IsEightByteValueType(value.vt) &&
                 value.vt != VT_VARIANT)
            value.bad = true;
        return value;
    }

    // A 16-bit type comes first and its data follows. Empty and null values have no data to read,
    // and a text whose length is the marker stays without text. An unexpected type marks the value
    // as bad, as in InlineValue.
    TlbValue BlobValue(INT offset) {
        const ByteView& blobs = m_segments[kCustomDataSegment];
        const Reading reading(*this, TypeLibPart::Value, InSegment(kCustomDataSegment, offset));
        TlbValue value;
        value.vt = Need(blobs.U16(offset + Value::kBlobVarType));
        const std::int64_t data = offset + Value::kBlobData;
        if (IsFourByteValueType(value.vt)) {
            value.bits = Need(blobs.U32(data));
        } else if (IsEightByteValueType(value.vt)) {
            value.bits = Need(blobs.U64(data));
        } else if (value.vt == VT_BSTR) {
            const INT length = Need(blobs.I32(data + Value::kBlobTextLength));
            if (length != kNone)
                value.text = TlbText(Need(blobs.Sub(data + Value::kBlobText, length)).Bytes());
        } else if (value.vt != VT_EMPTY && value.vt != VT_NULL) {
            value.bad = true;
        }
        return value;
    }

    TlbValue ValueAt(INT v) {
        // Tested first, because the branches below would take the marker for an inline value or an
        // offset.
        if (v == kNone)
            return TlbValue{}; // the "no value" marker
        if (v < 0)
            return InlineValue(static_cast<std::uint32_t>(v));
        return BlobValue(v);
    }

    // ---- Members ---------------------------------------------------------------------

    struct MemberArrays {
        // Positions in the whole library, not in a segment. The three arrays have one entry for
        // each member, the functions first and the variables after them.
        std::int64_t recordsStart = 0;
        std::int64_t recordsEnd = 0;
        std::int64_t ids = 0;
        std::int64_t names = 0;
        std::int64_t offsets = 0;
    };

    // Only the length of the records is stored; the arrays follow from it. With 100 bytes of
    // records and 3 members, the ids begin 100 bytes after recordsStart, the names 3 entries later
    // and the offsets 3 entries after those. One check covers the records and all arrays.
    MemberArrays LocateMembers(INT oMembers, std::size_t count) {
        MemberArrays m;
        const Reading reading(*this, TypeLibPart::MemberBlock, oMembers);
        const INT infoLength = Need(m_file.I32(oMembers + MemberBlock::kRecordsLength));
        m.recordsStart = oMembers + MemberBlock::kRecords;
        m.recordsEnd = m.recordsStart + infoLength;
        const std::int64_t arrayBytes =
            MemberBlock::kArrayEntrySize * static_cast<std::int64_t>(count);
        if (infoLength < 0)
            Fail(TypeLibFault::BadLength);
        if (!m_file.Contains(m.recordsStart, infoLength + MemberBlock::kArrayCount * arrayBytes))
            Fail();
        m.ids = m.recordsEnd;
        m.names = m.ids + arrayBytes;
        m.offsets = m.names + arrayBytes;
        // Each type has a block of its own: blocks that overlap could make the members of a
        // small file many times over.
        m_memberBlockBytes +=
            MemberBlock::kRecords + infoLength + MemberBlock::kArrayCount * arrayBytes;
        // In a file of 10000 bytes, two types that both point to one block of 6000 bytes reach
        // 12000, and the second is refused.
        if (m_memberBlockBytes > static_cast<std::int64_t>(m_file.Size()))
            Fail(TypeLibFault::Overlaps);
        return m;
    }

    // The record at `at` with its length, inside the member block.
    ByteView MemberRecord(const MemberArrays& m, std::int64_t at, int minimum) {
        // The length shares its word with other bits, so it is masked out. The minimum keeps the
        // fixed fields inside the record and, being more than zero, makes the walk over the
        // records move forward. Only the end of the block is checked here; the caller answers for
        // the start.
        const INT info = Need(m_file.I32(at + MemberInfo::kInfo));
        const INT length = info & MemberInfo::kLengthMask;
        if (length < minimum || at + length > m.recordsEnd)
            Fail(TypeLibFault::BadLength);
        return Need(m_file.Sub(at, length));
    }

    // The k-th optional field of a function record, present when the fixed part of the
    // record (up to fieldsEnd, where the defaults and parameters begin) reaches past it. A
    // field that starts inside the fixed part but does not end there is damage.
    std::optional<INT> OptionalField(const ByteView& rec, INT fieldsEnd, int k) const {
        // If the fixed part ends two fields after kOptionalFields, fields 0 and 1 are read, while
        // field 2 would start right at fieldsEnd and counts as absent.
        const std::int64_t at = FuncRecord::kOptionalFields + FuncRecord::kOptionalFieldSize * k;
        if (at >= fieldsEnd)
            return std::nullopt;
        if (at + FuncRecord::kOptionalFieldSize > fieldsEnd)
            Fail(TypeLibFault::BadLength);
        return Need(rec.I32(at));
    }

    // rec lies at recordAt in the library.
    TlbFunc ReadFunc(const ByteView& rec, std::int64_t recordAt) {
        // The record is laid out from both ends: fixed and optional fields from the front,
        // parameters at the very end, and the defaults, if there are any, just before the
        // parameters. How many optional fields there are follows from the gap between.
        TlbFunc f;
        const INT length = static_cast<INT>(rec.Size());
        f.ret = TypeRef(Need(rec.I32(FuncRecord::kDataType)));
        f.flags = static_cast<WORD>(Need(rec.U32(FuncRecord::kFuncFlags)));
        f.vtableOffset = Need(rec.I16(FuncRecord::kVtableOffset));
        const INT fkccic = Need(rec.I32(FuncRecord::kFkccic));
        f.funckind = static_cast<FUNCKIND>(fkccic & FuncRecord::kFuncKindMask);
        f.invkind = static_cast<INVOKEKIND>((fkccic >> FuncRecord::kInvKindShift) &
                                            FuncRecord::kInvKindMask);
        f.callconv = static_cast<CALLCONV>((fkccic >> FuncRecord::kCallConvShift) &
                                           FuncRecord::kCallConvMask);
        const SHORT paramCount = Need(rec.I16(FuncRecord::kParamCount));
        f.cParamsOpt = Need(rec.I16(FuncRecord::kOptParamCount));
        const bool hasDefaults = (fkccic & FuncRecord::kHasDefaults) != 0;
        // A negative count would put the parameters past the end of the record.
        if (paramCount < 0)
            Fail(TypeLibFault::BadCount);
        // Counted back from the end of the record. With 2 parameters and defaults, the parameters
        // take the last two ParamRecord sizes and the defaults the two kDefaultSize slots before
        // them. Too large a count pushes defaultsAt down into the fixed fields, which the check
        // below refuses.
        const INT paramsAt = length - static_cast<INT>(ParamRecord::kSize) * paramCount;
        const INT defaultsAt =
            paramsAt - (hasDefaults ? static_cast<INT>(FuncRecord::kDefaultSize) * paramCount : 0);
        if (defaultsAt < FuncRecord::kOptionalFields)
            Fail(TypeLibFault::BadLength);
        if (const auto v = OptionalField(rec, defaultsAt, FuncRecord::kHelpContextField))
            f.helpContext = static_cast<DWORD>(*v);
        if (const auto v = OptionalField(rec, defaultsAt, FuncRecord::kHelpStringField))
            f.doc = StringAt(*v);
        if (const auto v = OptionalField(rec, defaultsAt, FuncRecord::kEntryField))
            ReadDllEntry(f, *v, (fkccic & FuncRecord::kEntryByOrdinal) != 0);
        f.params.reserve(static_cast<std::size_t>(paramCount)); // all of them lie in the record
        for (SHORT p = 0; p < paramCount; ++p) {
            const std::int64_t at = paramsAt + ParamRecord::kSize * p;
            const Reading reading(*this, TypeLibPart::ParameterRecord, recordAt + at);
            TlbParam param;
            param.type = TypeRef(Need(rec.I32(at + ParamRecord::kDataType)));
            param.name = NameAt(Need(rec.I32(at + ParamRecord::kName)));
            param.flags = static_cast<USHORT>(Need(rec.U32(at + ParamRecord::kParamFlags)));
            // Both flags are needed: the function's tells that the array of defaults exists, the
            // parameter's that its slot is in use. The array has a slot for every parameter, so p
            // indexes it directly.
            if ((param.flags & PARAMFLAG_FHASDEFAULT) && hasDefaults)
                param.defaultValue = ValueAt(Need(rec.I32(defaultsAt + FuncRecord::kDefaultSize * p)));
            f.params.push_back(std::move(param));
        }
        return f;
    }

    // The flag is looked at before the marker, so with an ordinal the word is only masked and is
    // not taken for a string offset. A name entry with the marker leaves the function's entry
    // fields as they were.
    void ReadDllEntry(TlbFunc& f, INT entry, bool byOrdinal) {
        if (byOrdinal) {
            f.entryKind = DllEntryKind::Ordinal;
            f.ordinal = static_cast<WORD>(entry & FuncRecord::kOrdinalMask);
        } else if (entry != kNone) {
            f.entryKind = DllEntryKind::Name;
            f.entryName = StringAt(entry);
        }
    }

    TlbVar ReadVar(const ByteView& rec) {
        TlbVar v;
        v.type = TypeRef(Need(rec.I32(VarRecord::kDataType)));
        v.flags = static_cast<WORD>(Need(rec.U32(VarRecord::kVarFlags)));
        v.varkind = static_cast<VARKIND>(Need(rec.I16(VarRecord::kVarKind)));
        // One word with two meanings: for a constant it is a value as ValueAt reads it, for other
        // variables the offset within the instance.
        const INT value = Need(rec.I32(VarRecord::kValue));
        if (v.varkind == VAR_CONST)
            v.value = ValueAt(value);
        else
            v.oInst = static_cast<ULONG>(value);
        // Variable records differ in length, so the trailing fields are read only if the record
        // reaches that far; a shorter one is not damage.
        if (rec.Contains(VarRecord::kHelpContext, 4))
            v.helpContext = Need(rec.U32(VarRecord::kHelpContext));
        if (rec.Contains(VarRecord::kDocString, 4))
            v.doc = StringAt(Need(rec.I32(VarRecord::kDocString)));
        return v;
    }

    // Function records lie one after another from the start of the block, each found by the length
    // of the one before. Their ids and names come from the arrays by index, with the variables'
    // entries after those of the functions.
    void ReadMembers(TlbTypeInfo& t, INT oMembers, std::size_t funcCount, std::size_t varCount) {
        const std::size_t count = funcCount + varCount;
        const MemberArrays m = LocateMembers(oMembers, count);
        std::int64_t at = m.recordsStart;
        for (std::size_t i = 0; i < funcCount; ++i) {
            m_functionIndex = static_cast<std::uint32_t>(i);
            const Reading reading(*this, TypeLibPart::FunctionRecord, at);
            const ByteView rec = MemberRecord(m, at, FuncRecord::kMinSize);
            TlbFunc f = ReadFunc(rec, at);
            f.memid = Need(m_file.I32(m.ids + MemberBlock::kArrayEntrySize * static_cast<std::int64_t>(i)));
            const INT nameOffset =
                Need(m_file.I32(m.names + MemberBlock::kArrayEntrySize * static_cast<std::int64_t>(i)));
            // A function without a name of its own takes that of the function before it. Name
            // offsets 40, marker, 72 give the first two functions the name at 40 and the third the
            // name at 72. The first function has none before it, so a marker there gives an empty
            // name.
            f.name = nameOffset == kNone && i > 0 ? t.funcs.back().name : NameAt(nameOffset);
            t.funcs.push_back(std::move(f));
            at += static_cast<std::int64_t>(rec.Size());
        }
        // Cleared so that damage in a variable is not told as damage in the last function.
        m_functionIndex.reset();
        if (varCount == 0)
            return;
        // Only the first variable's entry in the offsets array is used; the other variables follow
        // by record length, as the functions do.
        at = m.recordsStart +
             Need(m_file.I32(m.offsets + MemberBlock::kArrayEntrySize * static_cast<std::int64_t>(funcCount)));
        for (std::size_t i = funcCount; i < count; ++i) {
            m_variableIndex = static_cast<std::uint32_t>(i - funcCount);
            const Reading reading(*this, TypeLibPart::VariableRecord, at);
            // The start offset comes from the file and may be negative. MemberRecord checks only
            // the end of the block, so the lower side has to be checked here.
            if (at < m.recordsStart)
                Fail(TypeLibFault::BadOffset);
            const ByteView rec = MemberRecord(m, at, VarRecord::kMinSize);
            TlbVar v = ReadVar(rec);
            v.memid = Need(m_file.I32(m.ids + MemberBlock::kArrayEntrySize * static_cast<std::int64_t>(i)));
            v.name =
                NameAt(Need(m_file.I32(m.names + MemberBlock::kArrayEntrySize * static_cast<std::int64_t>(i))));
            t.vars.push_back(std::move(v));
            at += static_cast<std::int64_t>(rec.Size());
        }
        m_variableIndex.reset();
    }

    // ---- Type infos ------------------------------------------------------------------

    void ReadImplTypes(TlbTypeInfo& t, INT first) {
        const ByteView& refs = m_segments[kReferenceSegment];
        INT at = first;
        Reading reading(*this, TypeLibPart::ImplementedTypeList, InSegment(kReferenceSegment, at));
        for (WORD j = 0; j < t.cImplTypes; ++j) {
            reading.MoveTo(InSegment(kReferenceSegment, at));
            TlbImplType impl;
            impl.href = static_cast<HREFTYPE>(Need(refs.I32(at + ReferenceRecord::kHref)));
            impl.flags = Need(refs.I32(at + ReferenceRecord::kImplTypeFlags));
            // Lists that share or loop through their records could make a small file's lists
            // long: together they hold no more records than the table.
            m_implTypeBytes += ReferenceRecord::kSize;
            // With a table of 3 records, one coclass that lists all three uses up the whole
            // allowance, and a second list that shares any of them is refused. This also ends a
            // list that loops.
            if (m_implTypeBytes > static_cast<std::int64_t>(refs.Size()))
                Fail(TypeLibFault::Overlaps);
            t.implTypes.push_back(impl);
            at = Need(refs.I32(at + ReferenceRecord::kNext));
            if (at == kNone && j + 1 < t.cImplTypes)
                Fail(TypeLibFault::ListTooShort);
        }
    }

    TlbTypeInfo ReadTypeInfo(const ByteView& rec) {
        TlbTypeInfo t;
        using R = TypeInfoRecord;
        const DWORD kindWord = Need(rec.U32(R::kKind));
        if ((kindWord & R::kKindMask) >= TKIND_MAX)
            Fail(TypeLibFault::UnknownKind);
        t.kind = static_cast<TYPEKIND>(kindWord & R::kKindMask);
        t.alignment = static_cast<WORD>((kindWord >> R::kAlignmentShift) & R::kAlignmentMask);
        const DWORD elements = Need(rec.U32(R::kElementCounts));
        t.guid = GuidAt(Need(rec.I32(R::kGuid)));
        t.typeFlags = static_cast<WORD>(Need(rec.U32(R::kTypeFlags)));
        // widl sets bit 4 of the kind word on dispinterfaces made from an interface too.
        t.dual = t.kind == TKIND_DISPATCH && (t.typeFlags & TYPEFLAG_FDUAL) != 0;
        t.name = NameAt(Need(rec.I32(R::kName)));
        // Set as soon as the name is known, so damage found in the rest of the record or in the
        // members is reported with it.
        m_typeName = t.name;
        const DWORD version = Need(rec.U32(R::kVersion));
        t.major = static_cast<WORD>(version & 0xFFFF);
        t.minor = static_cast<WORD>(version >> 16);
        t.doc = StringAt(Need(rec.I32(R::kDocString)));
        t.helpContext = Need(rec.U32(R::kHelpContext));
        t.cImplTypes = Need(rec.U16(R::kImplTypeCount));
        t.cbSizeVft = Need(rec.U16(R::kVftSize));
        t.cbSizeInstance = Need(rec.U32(R::kInstanceSize));
        t.datatype1 = Need(rec.I32(R::kDataType1));
        // The meaning of this word depends on the kind: a type reference for an alias, a string
        // offset for a module, the first list record for a coclass. Other kinds keep just the raw
        // number. The coclass branch needs cImplTypes, so that must be read before.
        if (t.kind == TKIND_ALIAS)
            t.alias = TypeRef(t.datatype1);
        else if (t.kind == TKIND_MODULE)
            t.dllName = StringAt(t.datatype1);
        else if (t.kind == TKIND_COCLASS)
            ReadImplTypes(t, t.datatype1);
        // Both counts share one word, the functions in the low part and the variables above them.
        // A type with neither has no member block, so its member offset is not even read.
        const std::size_t funcCount = elements & R::kCountMask;
        const std::size_t varCount = elements >> R::kVarCountShift;
        if (funcCount + varCount > 0)
            ReadMembers(t, Need(rec.I32(R::kMembers)), funcCount, varCount);
        return t;
    }

    // types holds each distinct record once, while listedTypes has one entry for each position in
    // the file's list and gives the index into types.
    void ReadTypeInfos(std::int64_t offsetsAt, INT count) {
        const ByteView& table = m_segments[kTypeInfoSegment];
        for (INT i = 0; i < count; ++i) {
            m_typeIndex = static_cast<std::uint32_t>(i);
            m_typeName = TlbText();
            const std::int64_t entry = offsetsAt + kTypeInfoOffsetSize * static_cast<std::int64_t>(i);
            Reading reading(*this, TypeLibPart::TypeInfoOffsets, entry);
            const INT offset = Need(m_file.I32(entry));
            // Local hreftypes are these offsets; the objects use the low bits and the high
            // byte of a hreftype for their own marks.
            if (offset < 0 || offset % 4 != 0 || offset >= kMaxLocalOffset)
                Fail(TypeLibFault::BadOffset);
            // A record listed again is the type read before: it is not read once more.
            const auto [first, fresh] =
                m_lib.typeByOffset.emplace(offset, static_cast<std::size_t>(i));
            // For the offsets 0, 100, 0, types gets two entries and listedTypes becomes 0, 1, 0.
            // The map gives the first list position of an offset, not an index into types, hence
            // the step through listedTypes.
            if (!fresh) {
                m_lib.listedTypes.push_back(m_lib.listedTypes[first->second]);
                continue;
            }
            const Reading record(*this, TypeLibPart::TypeInfoRecord,
                                 InSegment(kTypeInfoSegment, offset));
            m_lib.types.push_back(ReadTypeInfo(Need(table.Sub(offset, TypeInfoRecord::kSize))));
            m_lib.listedTypes.push_back(static_cast<std::uint32_t>(m_lib.types.size() - 1));
        }
        m_typeIndex.reset();
        m_typeName = TlbText();
    }

    // A view of the caller's bytes, which must stay valid while Parse runs.
    ByteView m_file;
    TlbLibrary& m_lib;
    std::int64_t m_fileOffset = 0;
    std::array<ByteView, kSegmentCount> m_segments{};
    // Kept apart from the views, because after KeepTable a view no longer tells where its segment
    // lay in the file.
    std::array<std::optional<std::int64_t>, kSegmentCount> m_segmentStart{};
    Site m_site;
    // Empty unless a type is being read; likewise the function and variable indexes below are set
    // only while such a member is read, and Fail copies all three.
    std::optional<std::uint32_t> m_typeIndex;
    TlbText m_typeName;
    std::optional<std::uint32_t> m_functionIndex;
    std::optional<std::uint32_t> m_variableIndex;
    std::unordered_map<INT, TypeDescPtr> m_typeDescs; // looked up for every member and parameter
    std::set<INT> m_typeDescsInProgress;
    std::int64_t m_memberBlockBytes = 0; // read so far, over all types
    // Counts over all coclasses together, not for one list.
    std::int64_t m_implTypeBytes = 0;
};

} // namespace

// On a refusal the library may hold whatever was read up to that point, so it should not be used.
// The damage is written only then; on success the caller's value stays untouched. Exceptions other
// than FormatError pass through to the caller.
HRESULT ParseMsftLibrary(const ByteView& bytes, TlbLibrary& library, std::int64_t fileOffset,
                         std::optional<TypeLibDamage>* damage) {
    try {
        MsftParser(bytes, library, fileOffset).Parse();
        return S_OK;
    } catch (FormatError& error) {
        if (damage)
            *damage = std::move(error.damage);
        return TYPE_E_INVDATAREAD;
    }
}

} // namespace tarvik::typelib
