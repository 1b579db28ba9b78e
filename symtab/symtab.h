// Failures: lookups give false; a copied default value gives the platform's HRESULT; only
// running out of memory throws (std::bad_alloc).
// The in-memory model of the type information of one generation run: a map from key to node,
// owning every node. Nodes keep their own copies of everything the type information handed
// out (strings, values, resolved type descriptions; see symtab/type_desc.h), so that the
// type information can be released before generation starts.
//
// Every BSTR member may be null (absent). Arrays are sized once, when the node is filled
// (Allocate...), and never grow afterwards, so pointers into them stay valid.
#pragma once

#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "symtab/string_map.h"
#include "symtab/type_desc.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <vector>

namespace tarvik {

enum class SymbolKind { Function, Record, Interface, CoClass, Enum };

class CSymbolTableNode {
public:
    CSymbolTableNode() = default;
    CSymbolTableNode(const CSymbolTableNode&) = delete;
    CSymbolTableNode& operator=(const CSymbolTableNode&) = delete;
    virtual ~CSymbolTableNode() = default;

    virtual SymbolKind Kind() const = 0;
    bool IsKindOf(SymbolKind kind) const { return Kind() == kind; }

    // node->Is<CSymbolTableRecord>(), node->As<CSymbolTableEnum>() (null when another kind).
    template <class T>
    bool Is() const {
        return IsKindOf(T::kKind);
    }
    template <class T>
    T* As() {
        return Is<T>() ? static_cast<T*>(this) : nullptr;
    }
    template <class T>
    const T* As() const {
        return Is<T>() ? static_cast<const T*>(this) : nullptr;
    }
};

// One method, property accessor or DLL routine.
class CSymbolTableFunction final : public CSymbolTableNode {
public:
    static constexpr SymbolKind kKind = SymbolKind::Function;
    CSymbolTableFunction();
    ~CSymbolTableFunction() override;
    SymbolKind Kind() const override { return kKind; }

    // Sizes the parameter array (cParams zeroed ELEMDESCs, lprgelemdescParam pointing to it,
    // null when there are none) and the name slots (cParams + 1). Call once, after copying
    // the FUNCDESC into m_funcDesc; clears the copy's scode list.
    void AllocateParams(SHORT cParams);
    // Gives parameter i an owned PARAMDESCEX whose default value is a copy of src's
    // (VariantInit then VariantCopy). Gives the copy's result.
    HRESULT CopyDefaultValue(int i, const PARAMDESCEX& src);

    // Copy of the FUNCDESC: lprgelemdescParam points to the node's own array of cParams
    // ELEMDESCs with resolved types (each pparamdescex null or owned); elemdescFunc.tdesc is
    // resolved and elemdescFunc's PARAMDESCEX pointer is not valid; lprgscode is null.
    FUNCDESC m_funcDesc;
    std::vector<UniqueBstr> m_names;       // cParams + 1 slots: member name, parameters
    std::unique_ptr<MEMBERID[]> m_nameIds; // one id per name; null when not available
    UINT m_nameCount;                      // names GetNames returned (<= cParams + 1)
    LONG m_paramCount;                     // cParams, sign-extended
    LONG m_optParamCount;                  // cParamsOpt, sign-extended
    UniqueBstr m_docString;
    UniqueBstr m_helpFile;
    DWORD m_helpContext;
    UniqueBstr m_procName;  // unique Fortran name; also the table key
    unsigned long m_keyNumber = 0; // the number the key has after the name it was made from
    UniqueBstr m_dllName;   // FUNC_STATIC only
    UniqueBstr m_entryName; // FUNC_STATIC only: the DLL's export name, when the library gives one
    WORD m_ordinal = 0;     // FUNC_STATIC only: the ordinal of an entry given by ordinal, else 0
    UINT m_sourceInterface; // IMPLTYPEFLAG_FSOURCE (2) or 0
    GUID m_interfaceIid;    // the interface whose table declares it; GUID_NULL for a routine

private:
    std::vector<ELEMDESC> m_params;
};

// The bytes of a union as its library gives them (cbSizeInstance, cbAlignment).
struct UnionLayout {
    ULONG size = 0;
    USHORT alignment = 0;
};

// A structure.
class CSymbolTableRecord final : public CSymbolTableNode {
public:
    static constexpr SymbolKind kKind = SymbolKind::Record;
    CSymbolTableRecord();
    ~CSymbolTableRecord() override;
    SymbolKind Kind() const override { return kKind; }

    // Sets m_fieldCount and sizes the six arrays with zeroed slots.
    void AllocateFields(UINT count);

    UniqueBstr m_name;
    UniqueBstr m_docString;
    UniqueBstr m_helpFile;
    DWORD m_helpContext;
    ULONG m_instanceSize;
    UINT m_fieldCount;
    // VARDESC copies (per-instance variables; others zeroed): oInst is the byte offset,
    // elemdescVar.tdesc resolved, lpstrSchema and the PARAMDESCEX pointer null.
    std::vector<VARDESC> m_fields;
    std::vector<UniqueBstr> m_fieldNames;
    std::vector<UniqueBstr> m_fieldDocs;
    std::vector<UniqueBstr> m_fieldHelpFiles;
    std::vector<DWORD> m_fieldHelpContexts;
    // The size and alignment of the union a field holds by value, whose type the resolved form
    // leaves unresolved; zero for every other field. A layout can then keep the union's bytes.
    std::vector<UnionLayout> m_fieldUnions;
};

// An interface, or a dispinterface collected as a source interface.
class CSymbolTableInterface final : public CSymbolTableNode {
public:
    static constexpr SymbolKind kKind = SymbolKind::Interface;
    CSymbolTableInterface();
    ~CSymbolTableInterface() override;
    SymbolKind Kind() const override { return kKind; }

    UniqueBstr m_name;
    UniqueBstr m_docString;
    GUID m_iid;
    std::vector<GUID> m_baseIids; // m_baseCount entries; GUID_NULL where unresolved
    UINT m_baseCount;
    WORD m_typeFlags;
};

// A creatable class.
class CSymbolTableCoClass final : public CSymbolTableNode {
public:
    static constexpr SymbolKind kKind = SymbolKind::CoClass;
    CSymbolTableCoClass();
    ~CSymbolTableCoClass() override;
    SymbolKind Kind() const override { return kKind; }

    UniqueBstr m_name;
    GUID m_clsid;
};

// An enumeration.
class CSymbolTableEnum final : public CSymbolTableNode {
public:
    static constexpr SymbolKind kKind = SymbolKind::Enum;
    CSymbolTableEnum();
    ~CSymbolTableEnum() override;
    SymbolKind Kind() const override { return kKind; }

    // Sets m_memberCount and sizes the five arrays with zeroed slots.
    void AllocateMembers(UINT count);
    // The node's own VARIANT for slot i (VT_EMPTY at first); also sets
    // m_members[i].lpvarValue to it. The enumeration writer may change it in place.
    VARIANT* OwnValue(UINT i);

    UniqueBstr m_name;
    UniqueBstr m_docString;
    UniqueBstr m_helpFile;
    DWORD m_helpContext;
    UINT m_memberCount;
    // VARDESC copies (constants; others zeroed): lpvarValue points to the node's own value,
    // lpstrSchema and the PARAMDESCEX pointer null.
    std::vector<VARDESC> m_members;
    std::vector<UniqueBstr> m_memberNames;
    std::vector<UniqueBstr> m_memberDocs;
    std::vector<UniqueBstr> m_memberHelpFiles;
    std::vector<DWORD> m_memberHelpContexts;

private:
    std::vector<std::unique_ptr<VARIANT>> m_values;
};

// Asks the processor to bring an object that a walk will reach soon into its cache: a walk in
// key order meets the nodes all over the heap, and would otherwise wait for each in turn.
template <class T>
inline void PrefetchObject(const T* object) {
#if defined(__GNUC__)
    const char* bytes = reinterpret_cast<const char*>(object);
    for (std::size_t at = 0; at < sizeof(T); at += 64)
        __builtin_prefetch(bytes + at);
#else
    (void)object;
#endif
}

// How many nodes ahead of itself a walk fetches.
inline constexpr std::size_t kFetchAhead = 8;

// Walks nodes of kind Node (a table's SortedByKey or NodesOf list), fetching each a few steps
// before visit(node) reaches it.
template <class Node, class Entries, class Visit>
void ForEachFetchedAhead(const Entries& entries, Visit visit) {
    const auto nodeAt = [&](std::size_t i) {
        if constexpr (std::is_pointer_v<typename Entries::value_type>)
            return static_cast<Node*>(entries[i]);
        else
            return static_cast<Node*>(entries[i].second);
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + kFetchAhead < entries.size())
            PrefetchObject(nodeAt(i + kFetchAhead));
        visit(*nodeAt(i));
    }
}

// Key of an interface or coclass: the GUID's 38-character registry form, narrow.
std::string GuidKey(const GUID& guid);

// What the table holds under a key: the node it owns, with the node's kind kept beside it, so
// that a walk looking for one kind reads no node of another (the nodes lie all over the heap).
class CSymbolTableSlot {
public:
    CSymbolTableSlot() = default;
    CSymbolTableSlot& operator=(std::unique_ptr<CSymbolTableNode> node) {
        m_kind = node ? node->Kind() : SymbolKind{};
        m_node = std::move(node);
        return *this;
    }

    CSymbolTableNode* get() const { return m_node.get(); }
    CSymbolTableNode* operator->() const { return m_node.get(); }
    CSymbolTableNode& operator*() const { return *m_node; }
    explicit operator bool() const { return m_node != nullptr; }

    // Like the node's own, without reading the node.
    template <class T>
    bool Is() const {
        return m_node && m_kind == T::kKind;
    }
    template <class T>
    T* As() const {
        return Is<T>() ? static_cast<T*>(m_node.get()) : nullptr;
    }
    SymbolKind Kind() const { return m_kind; }

private:
    std::unique_ptr<CSymbolTableNode> m_node;
    SymbolKind m_kind{};
};

class CSymbolTable {
public:
    using Map = CStringMap<CSymbolTableSlot>;

    CSymbolTable() = default;
    CSymbolTable(const CSymbolTable&) = delete;
    CSymbolTable& operator=(const CSymbolTable&) = delete;
    ~CSymbolTable() = default;

    // Stores node under key; a node already there is destroyed and replaced (its key keeps
    // its place in the enumeration order). Gives the stored node.
    CSymbolTableNode* SetAt(std::string key, std::unique_ptr<CSymbolTableNode> node);
    template <class T>
    T* Add(std::string key, std::unique_ptr<T> node) {
        T* raw = node.get();
        SetAt(std::move(key), std::move(node));
        return raw;
    }

    // Gives true and the node when key is present; otherwise false and null.
    bool Lookup(const std::string& key, CSymbolTableNode*& node) const;
    CSymbolTableNode* Lookup(const std::string& key) const;
    bool Contains(const std::string& key) const { return m_map.Contains(key); }

    // The platform the type information was built for (pointer size of record layouts);
    // SYS_WIN32 until the reader learns it from the library.
    SYSKIND GetSysKind() const { return m_sysKind; }
    void SetSysKind(SYSKIND sysKind) { m_sysKind = sysKind; }

    std::size_t GetCount() const { return m_map.size(); }
    bool IsEmpty() const { return m_map.empty(); }

    // Enumeration of all (key, node) pairs in the map's fixed order:
    //   for (const auto& [key, node] : table) ... node is a CSymbolTableSlot, which points like
    //   a std::unique_ptr<CSymbolTableNode> and answers node.As<T>() without reading the node.
    Map::const_iterator begin() const { return m_map.begin(); }
    Map::const_iterator end() const { return m_map.end(); }

    // The (key, node) pairs of one kind in the byte order of the keys. Sorted on first use and
    // kept until the table changes, so that the passes walking the table in key order share
    // one sort.
    using SortedEntry = std::pair<std::string_view, CSymbolTableNode*>;
    const std::vector<SortedEntry>& SortedByKey(SymbolKind kind) const;
    // The nodes of one kind in the map's enumeration order, kept in the same way.
    const std::vector<CSymbolTableNode*>& NodesOf(SymbolKind kind) const;

    // Nodes still being filled (a record whose fields lead back to it finds itself here).
    // Not owned and not enumerated.
    void SetPending(const std::string& key, CSymbolTableNode* node);
    void ClearPending(const std::string& key);
    CSymbolTableNode* FindPending(const std::string& key) const;
    std::size_t PendingCount() const { return m_pending.size(); }
    // Where a search for a free numbered key plain1, plain2, ... may start: every number up to
    // this one is taken (nothing is ever removed from the table).
    unsigned long& NumberedKeyHint(const std::string& plain) { return m_keyHints[plain]; }

private:
    Map m_map;
    // Fills the lists of each kind, in key order and in map order, when the table changed.
    void IndexKinds() const;
    struct EntryKinds;
    EntryKinds ReadEntryKinds() const;
    void FillMapOrder(EntryKinds& entries) const;
    void FillSortedByKey(const EntryKinds& entries) const;

    static constexpr std::size_t kKinds = 5;
    // The map's entries in the order they were made, and the bucket of each.
    std::vector<const Map::value_type*> m_entriesMade;
    std::vector<std::uint8_t> m_entryBuckets;
    static_assert(kStringMapBuckets <= 256, "a bucket's number is kept in a byte");
    mutable std::array<std::vector<SortedEntry>, kKinds> m_sortedByKey;
    mutable std::string m_sortedKeys; // the bytes that m_sortedByKey's keys view
    mutable std::array<std::vector<CSymbolTableNode*>, kKinds> m_inMapOrder;
    mutable bool m_kindsIndexed = false;
    std::map<std::string, CSymbolTableNode*> m_pending;
    std::unordered_map<std::string, unsigned long> m_keyHints;
    SYSKIND m_sysKind = SYS_WIN32;
};

} // namespace tarvik
