// The contents of an MSFT type library, decoded and checked once at load time. The
// ITypeLib/ITypeInfo objects hand out views of this model; nothing here refers back to
// the file bytes (names and texts view the library's own copy of its name and string tables).
#pragma once

#include "format/byte_reader.h"
#include "platform/api/oleauto.h"
#include "platform/api/typelib_loader.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvik::typelib {

// Windows-1252, the 8-bit text of the name and string tables: the bytes 0x80-0x9F that
// differ from Latin-1.
inline constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

inline constexpr std::array<char16_t, 256> kTextChars = [] {
    std::array<char16_t, 256> chars{};
    for (std::size_t b = 0; b < chars.size(); ++b)
        chars[b] = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    return chars;
}();

inline char16_t DecodeTextByte(std::uint8_t b) {
    return kTextChars[b];
}

// Names compare ignoring the case of Latin-1 letters: a-z and the accented small letters
// (0xE0-0xFE but 0xF7) stand for their capitals.
inline constexpr char16_t FoldLatin1(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    return c;
}

inline constexpr std::array<char16_t, 256> kFoldedChars = [] {
    std::array<char16_t, 256> chars{};
    for (std::size_t c = 0; c < chars.size(); ++c)
        chars[c] = FoldLatin1(static_cast<char16_t>(c));
    return chars;
}();

// A stored byte decoded and folded in one look-up.
inline constexpr std::array<char16_t, 256> kFoldedTextChars = [] {
    std::array<char16_t, 256> chars{};
    for (std::size_t b = 0; b < chars.size(); ++b)
        chars[b] = FoldLatin1(kTextChars[b]);
    return chars;
}();

inline char16_t FoldNameChar(char16_t c) {
    return c < kFoldedChars.size() ? kFoldedChars[c] : c;
}

// A name or text as the library stores it, viewed in TlbLibrary's copy of its table and
// decoded when asked; a default one stands for none.
class TlbText {
public:
    TlbText() = default;
    explicit TlbText(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes.data()), m_size(static_cast<std::uint32_t>(bytes.size())), m_present(true) {}

    explicit operator bool() const { return m_present; }
    std::size_t size() const { return m_size; }
    char16_t operator[](std::size_t i) const { return DecodeTextByte(m_bytes[i]); }
    char16_t FoldedAt(std::size_t i) const { return kFoldedTextChars[m_bytes[i]]; }
    // Writes the size() characters to out.
    void DecodeTo(char16_t* out) const {
        for (std::size_t i = 0; i < m_size; ++i)
            out[i] = DecodeTextByte(m_bytes[i]);
    }
    std::u16string Decoded() const;

private:
    const std::uint8_t* m_bytes = nullptr;
    std::uint32_t m_size = 0;
    bool m_present = false;
};

struct TlbTypeDesc {
    VARTYPE vt = VT_EMPTY;
    HREFTYPE href = 0;                        // VT_USERDEFINED
    std::shared_ptr<const TlbTypeDesc> inner; // VT_PTR, VT_SAFEARRAY, VT_CARRAY element
    std::vector<SAFEARRAYBOUND> bounds;       // VT_CARRAY
    int depth = 0;                            // levels of nesting below this node
};
using TypeDescPtr = std::shared_ptr<const TlbTypeDesc>;

// A constant or default value as stored. An unusable one (a type a VARIANT cannot carry)
// keeps bad set and makes the description that holds it fail to load.
struct TlbValue {
    VARTYPE vt = VT_EMPTY;
    std::uint64_t bits = 0;
    TlbText text; // VT_BSTR; none is a null BSTR
    bool bad = false;
};

struct TlbParam {
    TypeDescPtr type;
    TlbText name;
    USHORT flags = 0;
    std::optional<TlbValue> defaultValue; // set with PARAMFLAG_FHASDEFAULT
};

enum class DllEntryKind { None, Name, Ordinal };

struct TlbFunc {
    MEMBERID memid = MEMBERID_NIL;
    TlbText name;
    TypeDescPtr ret;
    WORD flags = 0;
    SHORT vtableOffset = 0; // library pointer units
    FUNCKIND funckind = FUNC_PUREVIRTUAL;
    INVOKEKIND invkind = INVOKE_FUNC;
    CALLCONV callconv = CC_STDCALL;
    SHORT cParamsOpt = 0;
    std::vector<TlbParam> params;
    DWORD helpContext = 0;
    TlbText doc;
    DllEntryKind entryKind = DllEntryKind::None;
    TlbText entryName;
    WORD ordinal = 0;
};

struct TlbVar {
    MEMBERID memid = MEMBERID_NIL;
    TlbText name;
    TypeDescPtr type;
    WORD flags = 0;
    VARKIND varkind = VAR_PERINSTANCE;
    ULONG oInst = 0;
    std::optional<TlbValue> value; // VAR_CONST
    DWORD helpContext = 0;
    TlbText doc;
};

struct TlbImplType {
    HREFTYPE href = 0;
    INT flags = 0;
};

// A key of a lookup table and the declaration index it leads to.
struct TlbKeyedIndex {
    std::uint64_t key = 0;
    std::size_t index = 0;
    auto operator<=>(const TlbKeyedIndex&) const = default;
};

// Keys with their indexes, sorted once filled: the candidates for a key come first declared
// first, so that a lookup finds what a walk in declaration order would.
class TlbLookupTable {
public:
    void Reserve(std::size_t count) { m_entries.reserve(count); }
    void Add(std::uint64_t key, std::size_t index);
    void Seal();
    std::span<const TlbKeyedIndex> Candidates(std::uint64_t key) const;

private:
    std::vector<TlbKeyedIndex> m_entries;
};

// A lookup table filled on its first use, once, whichever thread asks first.
class TlbLazyLookupTable {
public:
    template <class Fill>
    const TlbLookupTable& Get(Fill fill) const {
        std::call_once(m_once, [&] {
            fill(m_table);
            m_table.Seal();
        });
        return m_table;
    }

private:
    mutable std::once_flag m_once;
    mutable TlbLookupTable m_table;
};

// Where a type's members are found, so that looking a member up does not walk all of them:
// names hash as SameNameIgnoringCase compares them. Each table is made when it is first
// needed: most types are never asked for their members by id or by name.
struct TlbMemberIndex {
    TlbLazyLookupTable funcsById;
    TlbLazyLookupTable funcsByIdAndKind;
    TlbLazyLookupTable funcsByName;
    TlbLazyLookupTable varsById;
    TlbLazyLookupTable varsByName;
};

struct TlbTypeInfo {
    TYPEKIND kind = TKIND_ENUM;
    bool dual = false;
    WORD alignment = 0;
    GUID guid{};
    WORD typeFlags = 0;
    TlbText name;
    WORD major = 0;
    WORD minor = 0;
    TlbText doc;
    DWORD helpContext = 0;
    WORD cImplTypes = 0;
    WORD cbSizeVft = 0; // library pointer units
    ULONG cbSizeInstance = 0;
    INT datatype1 = -1; // base interface hreftype for interfaces and dispinterfaces
    TypeDescPtr alias;
    TlbText dllName;
    std::vector<TlbFunc> funcs;
    std::vector<TlbVar> vars;
    std::vector<TlbImplType> implTypes;
    std::unique_ptr<const TlbMemberIndex> index = std::make_unique<TlbMemberIndex>();
};

struct TlbImportFile {
    GUID libraryId{};
    LCID lcid = 0;
    WORD major = 0;
    WORD minor = 0;
    std::string fileName;
};

struct TlbImportInfo {
    std::size_t file = 0; // index in TlbLibrary::importFiles
    bool byGuid = false;
    GUID guid{};
    INT index = 0;
};

struct TlbLibrary {
    TlbLibrary() = default;
    TlbLibrary(const TlbLibrary&) = delete; // its texts view its own tables
    TlbLibrary& operator=(const TlbLibrary&) = delete;

    // The name and string tables as the file holds them, which the texts of the model view.
    std::vector<std::uint8_t> nameTable;
    std::vector<std::uint8_t> stringTable;
    std::vector<std::uint8_t> valueTable; // the texts of constants and default values
    GUID guid{};
    LCID lcid = 0;
    SYSKIND syskind = SYS_WIN32;
    WORD major = 0;
    WORD minor = 0;
    WORD libFlags = 0;
    TlbText name;
    TlbText doc;
    TlbText helpFile;
    DWORD helpContext = 0;
    INT dispatchHref = -1;
    // Each type record once, however often the offset table lists it: a listed index leads
    // to its record through listedTypes.
    std::vector<TlbTypeInfo> types;
    std::vector<std::uint32_t> listedTypes;  // listed index -> index in types
    std::map<INT, std::size_t> typeByOffset; // local hreftype -> first listed index
    TlbLookupTable typesByGuid;               // filled by IndexTypes; leads to listed indexes
    std::vector<TlbImportFile> importFiles;
    std::map<INT, TlbImportInfo> importByOffset; // import info offset -> record

    int PointerSize() const { return syskind == SYS_WIN64 ? 8 : 4; }
    std::size_t TypeCount() const { return listedTypes.size(); }
    const TlbTypeInfo& TypeAt(std::size_t listed) const { return types[listedTypes[listed]]; }
};

// Decodes the bytes of an MSFT library; TYPE_E_INVDATAREAD for damaged or truncated data,
// and then, when damage is not null, where the damage was found. fileOffset is where the
// bytes begin in their file (a resource of a PE image), for the offsets told.
HRESULT ParseMsftLibrary(const ByteView& bytes, TlbLibrary& library, std::int64_t fileOffset = 0,
                         std::optional<TypeLibDamage>* damage = nullptr);

// Names compare ignoring the case of Latin-1 letters (FoldNameChar).
bool SameNameIgnoringCase(const TlbText& stored, LPCOLESTR wanted);

// Fills the lookup table of the types once they are read.
void IndexTypes(TlbLibrary& library);

// The first member in declaration order that fits; null (nothing) when none does.
const TlbFunc* FindFuncById(const TlbTypeInfo& type, MEMBERID memid);
const TlbFunc* FindFuncByIdAndKind(const TlbTypeInfo& type, MEMBERID memid, INVOKEKIND invkind);
const TlbFunc* FindFuncByName(const TlbTypeInfo& type, LPCOLESTR name);
const TlbVar* FindVarById(const TlbTypeInfo& type, MEMBERID memid);
const TlbVar* FindVarByName(const TlbTypeInfo& type, LPCOLESTR name);
std::optional<std::size_t> FindTypeByGuid(const TlbLibrary& library, const GUID& guid);

} // namespace tarvik::typelib
