// The MSFT type-library layout: where the header fields, the segment directory and the
// records keep what the reader takes from them, and the bits packed into their words. The
// parser reads through these names and the tests that patch fixture bytes write through
// them, so both always agree on the format. Offsets are in bytes from the start of the
// file (header) or of the record.
#pragma once

#include <cstdint>

namespace tarvik::typelib::msft {

using Offset = std::int64_t;

// "MSFT" as the first four bytes, read little-endian.
inline constexpr std::uint32_t kMagic = 0x5446534D;
// An offset or value that is not there.
inline constexpr std::int32_t kNone = -1;

struct Header {
    static constexpr Offset kMagic = 0x00;
    static constexpr Offset kGuid = 0x08; // GUID table offset of the library's GUID
    static constexpr Offset kLcid = 0x10; // the locale the library reports
    static constexpr Offset kVarFlags = 0x14;
    static constexpr Offset kVersion = 0x18; // low word major, high word minor
    static constexpr Offset kLibFlags = 0x1C;
    static constexpr Offset kTypeInfoCount = 0x20;
    static constexpr Offset kDocString = 0x24;
    static constexpr Offset kHelpContext = 0x2C;
    static constexpr Offset kName = 0x38;
    static constexpr Offset kHelpFile = 0x3C;
    static constexpr Offset kDispatchHref = 0x4C;
    static constexpr Offset kImportInfoCount = 0x50;
    // The header's size: the optional help-string DLL offset, the type info offsets and the
    // segment directory follow it.
    static constexpr Offset kSize = 0x54;
};

// Bits of Header::kVarFlags.
struct VarFlags {
    static constexpr std::uint32_t kSysKindMask = 0x0F;
    // One INT (the help-string DLL's name) follows the header.
    static constexpr std::uint32_t kHasHelpStringDll = 0x100;
    static constexpr Offset kHelpStringDllSize = 4;
};

// The entries of the segment directory, in their order.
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

struct SegmentEntry {
    static constexpr Offset kOffset = 0;
    static constexpr Offset kLength = 4;
    static constexpr Offset kMarker = 12;
    static constexpr Offset kSize = 16;
    // What kMarker holds in the first kMarkedEntries entries of a well-formed file.
    static constexpr std::int32_t kMarkerValue = 0x0F;
    static constexpr int kMarkedEntries = 2;
};

// One INT per type info after the header: the record's offset in the type info segment,
// which is also the local hreftype of the type.
inline constexpr Offset kTypeInfoOffsetSize = 4;

struct TypeInfoRecord {
    static constexpr Offset kKind = 0x00; // TYPEKIND and alignment, below
    static constexpr Offset kMembers = 0x04; // file offset of the member block
    static constexpr Offset kElementCounts = 0x18; // low word functions, high word variables
    static constexpr Offset kGuid = 0x2C;
    static constexpr Offset kTypeFlags = 0x30;
    static constexpr Offset kName = 0x34;
    static constexpr Offset kVersion = 0x38;
    static constexpr Offset kDocString = 0x3C;
    static constexpr Offset kHelpContext = 0x44;
    static constexpr Offset kImplTypeCount = 0x4C;
    static constexpr Offset kVftSize = 0x4E;
    static constexpr Offset kInstanceSize = 0x50;
    // Alias: the aliased type; module: the DLL name; coclass: the first reference record;
    // interfaces: the base interface's hreftype.
    static constexpr Offset kDataType1 = 0x54;
    static constexpr Offset kSize = 100;

    static constexpr std::uint32_t kKindMask = 0xF;
    static constexpr int kAlignmentShift = 11;
    static constexpr std::uint32_t kAlignmentMask = 0x1F;
    static constexpr std::uint32_t kCountMask = 0xFFFF;
    static constexpr int kVarCountShift = 16;
};

// At TypeInfoRecord::kMembers: the records' length, the records (functions first, each
// starting with an INT whose low word is its length), then three INT arrays over all members:
// member ids, name offsets, and record offsets from kRecords.
struct MemberBlock {
    static constexpr Offset kRecordsLength = 0;
    static constexpr Offset kRecords = 4;
    static constexpr Offset kArrayEntrySize = 4;
    static constexpr int kArrayCount = 3;
};

// The first INT of a function or variable record.
struct MemberInfo {
    static constexpr Offset kInfo = 0;
    static constexpr std::uint32_t kLengthMask = 0xFFFF;
};

struct FuncRecord {
    static constexpr Offset kDataType = 4; // the return type
    static constexpr Offset kFuncFlags = 8;
    static constexpr Offset kVtableOffset = 12;
    static constexpr Offset kFkccic = 16; // kinds, calling convention and flags, below
    static constexpr Offset kParamCount = 20;
    static constexpr Offset kOptParamCount = 22;
    // INTs present while they fit before the defaults and the parameters: help context,
    // help string, DLL entry, ...
    static constexpr Offset kOptionalFields = 24;
    static constexpr Offset kOptionalFieldSize = 4;
    static constexpr int kHelpContextField = 0;
    static constexpr int kHelpStringField = 1;
    static constexpr int kEntryField = 2;
    // With kHasDefaults, one INT value per parameter before the parameter records.
    static constexpr Offset kDefaultSize = 4;
    static constexpr Offset kMinSize = kOptionalFields;

    static constexpr std::uint32_t kFuncKindMask = 0x7;
    static constexpr int kInvKindShift = 3;
    static constexpr std::uint32_t kInvKindMask = 0xF;
    static constexpr int kCallConvShift = 8;
    static constexpr std::uint32_t kCallConvMask = 0xF;
    static constexpr std::uint32_t kHasDefaults = 0x1000;
    static constexpr std::uint32_t kEntryByOrdinal = 0x2000;
    static constexpr std::uint32_t kOrdinalMask = 0xFFFF;
};

// The parameter records that end a function record.
struct ParamRecord {
    static constexpr Offset kDataType = 0;
    static constexpr Offset kName = 4;
    static constexpr Offset kParamFlags = 8;
    static constexpr Offset kSize = 12;
};

struct VarRecord {
    static constexpr Offset kDataType = 4;
    static constexpr Offset kVarFlags = 8;
    static constexpr Offset kVarKind = 12;
    static constexpr Offset kValue = 16; // VAR_CONST: a value; otherwise oInst
    static constexpr Offset kHelpContext = 20;
    static constexpr Offset kDocString = 24;
    static constexpr Offset kMinSize = 20;
};

struct ImportInfoRecord {
    static constexpr Offset kFlags = 0;
    static constexpr Offset kFile = 4;   // offset of the import file record
    static constexpr Offset kTarget = 8; // GUID table offset with kByGuid, else a type index
    static constexpr Offset kSize = 12;
    static constexpr std::uint32_t kByGuid = 0x10000;
};

struct ImportFileRecord {
    static constexpr Offset kLibraryGuid = 0;
    static constexpr Offset kLcid = 4;
    static constexpr Offset kMajor = 8;
    static constexpr Offset kMinor = 10;
    static constexpr Offset kNameLength = 12; // the byte count shifted left by kNameLengthShift
    static constexpr int kNameLengthShift = 2;
    static constexpr Offset kName = 14;
};

// The implemented interfaces of a coclass, a list in the reference segment.
struct ReferenceRecord {
    static constexpr Offset kHref = 0;
    static constexpr Offset kImplTypeFlags = 4;
    static constexpr Offset kNext = 12;
    static constexpr Offset kSize = 16;
};

struct NameRecord {
    static constexpr Offset kLength = 8; // one byte
    static constexpr Offset kText = 12;
};

struct StringRecord {
    static constexpr Offset kLength = 0; // one word
    static constexpr Offset kText = 2;
};

struct GuidRecord {
    static constexpr Offset kData1 = 0;
    static constexpr Offset kData2 = 4;
    static constexpr Offset kData3 = 6;
    static constexpr Offset kData4 = 8;
    static constexpr Offset kGuidSize = 16;
};

// A type reference: negative, a simple type in the low bits; otherwise the offset of a
// record in the type description segment.
struct TypeDescRecord {
    static constexpr Offset kVarType = 0;
    static constexpr Offset kData = 4; // the pointee, the array description or the hreftype
    static constexpr Offset kSize = 8;
    static constexpr std::uint32_t kVarTypeMask = 0x0FFF;
    // The high word of a simple type's reference.
    static constexpr std::uint32_t kSimpleTypeMark = 0x80000000;
};

struct ArrayDescRecord {
    static constexpr Offset kElement = 0;
    static constexpr Offset kDimCount = 4;
    static constexpr Offset kBounds = 8;
    static constexpr Offset kBoundSize = 8;
    static constexpr Offset kBoundElements = 0;
    static constexpr Offset kBoundLower = 4;
};

// A value: -1 none; negative, an inline value of a small type; otherwise the offset of a
// blob in the custom data segment (a VARTYPE word, then the data).
struct Value {
    static constexpr int kInlineVarTypeShift = 26;
    static constexpr std::uint32_t kInlineVarTypeMask = 0x1F;
    static constexpr std::uint32_t kInlineDataMask = 0x03FFFFFF;
    static constexpr std::uint32_t kInlineMark = 0x80000000;
    static constexpr Offset kBlobVarType = 0;
    static constexpr Offset kBlobData = 2;
    // A VT_BSTR blob: the INT byte count, then the text.
    static constexpr Offset kBlobTextLength = 0;
    static constexpr Offset kBlobText = 4;
};

// An inline value of the type and data given.
constexpr std::uint32_t InlineValue(std::uint32_t vt, std::uint32_t data) {
    return Value::kInlineMark | (vt & Value::kInlineVarTypeMask) << Value::kInlineVarTypeShift |
           (data & Value::kInlineDataMask);
}

// The reference to a simple type: the mark and the type in the high word, the type again in
// the low word.
constexpr std::uint32_t SimpleTypeRef(std::uint32_t vt) {
    return TypeDescRecord::kSimpleTypeMark | vt << 16 | vt;
}

} // namespace tarvik::typelib::msft
