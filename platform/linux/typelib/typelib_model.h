// The contents of an MSFT type library, decoded and checked once at load time. The
// ITypeLib/ITypeInfo objects hand out views of this model; nothing here refers back to
// the file bytes.
#pragma once

#include "platform/linux/typelib/byte_reader.h"
#include "platform/api/oleauto.h"
#include "platform/api/typelib_loader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvik::typelib {

using OptString = std::optional<std::u16string>;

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
    OptString text; // VT_BSTR; nothing is a null BSTR
    bool bad = false;
};

struct TlbParam {
    TypeDescPtr type;
    OptString name;
    USHORT flags = 0;
    std::optional<TlbValue> defaultValue; // set with PARAMFLAG_FHASDEFAULT
};

enum class DllEntryKind { None, Name, Ordinal };

struct TlbFunc {
    MEMBERID memid = MEMBERID_NIL;
    OptString name;
    TypeDescPtr ret;
    WORD flags = 0;
    SHORT vtableOffset = 0; // library pointer units
    FUNCKIND funckind = FUNC_PUREVIRTUAL;
    INVOKEKIND invkind = INVOKE_FUNC;
    CALLCONV callconv = CC_STDCALL;
    SHORT cParamsOpt = 0;
    std::vector<TlbParam> params;
    DWORD helpContext = 0;
    OptString doc;
    DllEntryKind entryKind = DllEntryKind::None;
    OptString entryName;
    WORD ordinal = 0;
};

struct TlbVar {
    MEMBERID memid = MEMBERID_NIL;
    OptString name;
    TypeDescPtr type;
    WORD flags = 0;
    VARKIND varkind = VAR_PERINSTANCE;
    ULONG oInst = 0;
    std::optional<TlbValue> value; // VAR_CONST
    DWORD helpContext = 0;
    OptString doc;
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
    void Add(std::uint64_t key, std::size_t index);
    void Seal();
    std::span<const TlbKeyedIndex> Candidates(std::uint64_t key) const;

private:
    std::vector<TlbKeyedIndex> m_entries;
};

// Where a type's members are found, made once when the type is read, so that looking a
// member up does not walk all of them: names hash as SameNameIgnoringCase compares them.
struct TlbMemberIndex {
    TlbLookupTable funcsById;
    TlbLookupTable funcsByIdAndKind;
    TlbLookupTable funcsByName;
    TlbLookupTable varsById;
    TlbLookupTable varsByName;
};

struct TlbTypeInfo {
    TYPEKIND kind = TKIND_ENUM;
    bool dual = false;
    WORD alignment = 0;
    GUID guid{};
    WORD typeFlags = 0;
    OptString name;
    WORD major = 0;
    WORD minor = 0;
    OptString doc;
    DWORD helpContext = 0;
    WORD cImplTypes = 0;
    WORD cbSizeVft = 0; // library pointer units
    ULONG cbSizeInstance = 0;
    INT datatype1 = -1; // base interface hreftype for interfaces and dispinterfaces
    TypeDescPtr alias;
    OptString dllName;
    std::vector<TlbFunc> funcs;
    std::vector<TlbVar> vars;
    std::vector<TlbImplType> implTypes;
    TlbMemberIndex index; // filled by IndexMembers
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
    GUID guid{};
    LCID lcid = 0;
    SYSKIND syskind = SYS_WIN32;
    WORD major = 0;
    WORD minor = 0;
    WORD libFlags = 0;
    OptString name;
    OptString doc;
    OptString helpFile;
    DWORD helpContext = 0;
    INT dispatchHref = -1;
    std::vector<TlbTypeInfo> types;
    std::map<INT, std::size_t> typeByOffset; // local hreftype -> type index
    TlbLookupTable typesByGuid;               // filled by IndexTypes
    std::vector<TlbImportFile> importFiles;
    std::map<INT, TlbImportInfo> importByOffset; // import info offset -> record

    int PointerSize() const { return syskind == SYS_WIN64 ? 8 : 4; }
};

// Decodes the bytes of an MSFT library; TYPE_E_INVDATAREAD for damaged or truncated data,
// and then, when damage is not null, where the damage was found. fileOffset is where the
// bytes begin in their file (a resource of a PE image), for the offsets told.
HRESULT ParseMsftLibrary(const ByteView& bytes, TlbLibrary& library, std::int64_t fileOffset = 0,
                         std::optional<TypeLibDamage>* damage = nullptr);

// Names compare ignoring the case of Latin-1 letters.
char16_t FoldNameChar(char16_t c);
bool SameNameIgnoringCase(const OptString& stored, LPCOLESTR wanted);

// Fill the lookup tables once the members, or the types, are read.
void IndexMembers(TlbTypeInfo& type);
void IndexTypes(TlbLibrary& library);

// The first member in declaration order that fits; null (nothing) when none does.
const TlbFunc* FindFuncById(const TlbTypeInfo& type, MEMBERID memid);
const TlbFunc* FindFuncByIdAndKind(const TlbTypeInfo& type, MEMBERID memid, INVOKEKIND invkind);
const TlbFunc* FindFuncByName(const TlbTypeInfo& type, LPCOLESTR name);
const TlbVar* FindVarById(const TlbTypeInfo& type, MEMBERID memid);
const TlbVar* FindVarByName(const TlbTypeInfo& type, LPCOLESTR name);
std::optional<std::size_t> FindTypeByGuid(const TlbLibrary& library, const GUID& guid);

} // namespace tarvik::typelib
