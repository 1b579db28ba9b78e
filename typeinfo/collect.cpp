// Turning type information into symbol-table nodes: which types and members are collected
// for each load kind, and how each function node is filled and named.
#include "typeinfo/type_info_reader.h"

#include "typeinfo/desc_guards.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

namespace {

bool IsEmpty(LPCOLESTR s) {
    return !s || !*s;
}

// Interface and coclass nodes replace a node of their own kinds stored under the same GUID
// key. A record or enumeration there (only a malformed library names one like a GUID) stays,
// since other nodes point to it.
void StoreByGuid(CSymbolTable& table, const GUID& guid, std::unique_ptr<CSymbolTableNode> node) {
    const std::string key = GuidKey(guid);
    // With a free key, or an interface or coclass node under it, control goes on to SetAt. In the
    // refusing case node is destroyed on return and the caller is not told.
    if (const CSymbolTableNode* old = table.Lookup(key))
        if (!old->Is<CSymbolTableInterface>() && !old->Is<CSymbolTableCoClass>())
            return;
    table.SetAt(key, std::move(node));
}

// Matches the function's kind to the load kind: dispatch and virtual functions belong to
// TKIND_DISPATCH and TKIND_INTERFACE, static ones to TKIND_MODULE. Another load kind, such as
// TKIND_ENUM, collects no functions, and FUNC_NONVIRTUAL ends in the default case.
bool IsCollected(const FUNCDESC& fd, TYPEKIND loadKind) {
    if (fd.wFuncFlags == FUNCFLAG_FRESTRICTED)
        return false;
    switch (fd.funckind) {
    case FUNC_DISPATCH:
    case FUNC_VIRTUAL:
    case FUNC_PUREVIRTUAL:
        return loadKind == TKIND_DISPATCH || loadKind == TKIND_INTERFACE;
    case FUNC_STATIC:
        return loadKind == TKIND_MODULE;
    default:
        return false;
    }
}

// GUID_NULL stands for a base that cannot be reached as well as for one that has no GUID.
// CollectInterface looks for it in m_baseIids to decide which bases to report as possible missing
// imports.
GUID ImplementedGuid(ITypeInfo* typeInfo, UINT index) {
    ComPtr<ITypeInfo> implemented = ImplementedType(typeInfo, index);
    UniqueDesc<TYPEATTR> attr;
    if (!implemented || !GetTypeAttr(implemented.Get(), attr))
        return GUID_NULL;
    return attr->guid;
}

std::unique_ptr<CSymbolTableInterface> MakeInterfaceNode(LPCOLESTR name, ITypeInfo* typeInfo,
                                                         const TYPEATTR& attr) {
    auto node = std::make_unique<CSymbolTableInterface>();
    node->m_name.Reset(SysAllocString(name));
    typeInfo->GetDocumentation(MEMBERID_NIL, nullptr, node->m_docString.Put(), nullptr, nullptr);
    node->m_iid = attr.guid;
    node->m_baseCount = attr.cImplTypes;
    // One slot per implemented type, in the library's order, so that index i here can be handed
    // back to NoteMissingImplementedType.
    node->m_baseIids.resize(attr.cImplTypes);
    for (UINT i = 0; i < attr.cImplTypes; ++i)
        node->m_baseIids[i] = ImplementedGuid(typeInfo, i);
    node->m_typeFlags = attr.wTypeFlags;
    return node;
}

// Room for count pointers: on the stack for the usual few, on the heap beyond.
template <class T>
class PointerList {
public:
    // With 32 pointers or fewer m_heap stays empty and data() gives the inline array; 33 make a
    // heap vector of 33. Both start as nulls, so a slot that a call leaves unfilled reads as null.
    explicit PointerList(std::size_t count) : m_heap(count > kInline ? count : 0, nullptr) {}
    T* data() { return m_heap.empty() ? m_inline.data() : m_heap.data(); }

private:
    static constexpr std::size_t kInline = 32;
    std::array<T, kInline> m_inline{};
    std::vector<T> m_heap;
};

// The number of slots is the size of m_names, so AllocateParams must have run on the node first.
void FetchNames(ITypeInfo* typeInfo, CSymbolTableFunction& fn) {
    const UINT slots = static_cast<UINT>(fn.m_names.size());
    PointerList<BSTR> list(slots);
    BSTR* names = list.data();
    UINT count = 0;
    const HRESULT hr = typeInfo->GetNames(fn.m_funcDesc.memid, names, slots, &count);
    // The slots are taken over even when GetNames fails, so that a string it did store is owned by
    // the node; untouched slots become null.
    for (UINT i = 0; i < slots; ++i)
        fn.m_names[i].Reset(names[i]);
    // The reported count is held to the slots offered, since later code indexes m_names by
    // m_nameCount.
    fn.m_nameCount = SUCCEEDED(hr) ? std::min(count, slots) : 0;
}

// Depends on FetchNames having filled m_names and m_nameCount. The list borrows the node's
// strings, with the member's own name first and its parameters after it, as GetIDsOfNames expects.
void FetchNameIds(ITypeInfo* typeInfo, CSymbolTableFunction& fn) {
    PointerList<LPOLESTR> list(fn.m_nameCount);
    LPOLESTR* names = list.data();
    for (UINT i = 0; i < fn.m_nameCount; ++i)
        names[i] = fn.m_names[i].Get();
    // At least one element is allocated, so the call gets a real array even for a function without
    // names. On failure m_nameIds stays as it was.
    auto ids = std::make_unique<MEMBERID[]>(std::max<UINT>(fn.m_nameCount, 1));
    if (SUCCEEDED(typeInfo->GetIDsOfNames(names, fn.m_nameCount, ids.get())))
        fn.m_nameIds = std::move(ids);
}

// ToAnsi's result, in one pass for the usual ASCII name (which every code set keeps as it is).
std::string NarrowName(OleStringView name) {
    std::string narrow(name.size(), '\0');
    unsigned seen = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        seen |= static_cast<unsigned>(name[i]);
        narrow[i] = static_cast<char>(name[i]);
    }
    if (seen >= 0x80)
        return ToAnsi(OleString(name).c_str());
    return narrow;
}

} // namespace

ReaderError CTypeInfoReader::CollectComponents(ITypeLib* typeLib, CSymbolTable& table,
                                               TYPEKIND loadKind,
                                               const ComponentCatalogue& components,
                                               const ComponentCatalogue& coclasses) {
    for (const auto& [key, entry] : components) {
        ComPtr<ITypeInfo> typeInfo;
        const HRESULT hr = entry->m_guid == GUID_NULL
                               ? typeLib->GetTypeInfo(entry->m_index, typeInfo.Put())
                               : typeLib->GetTypeInfoOfGuid(entry->m_guid, typeInfo.Put());
        UniqueDesc<TYPEATTR> attr;
        if (FAILED(hr) || !GetTypeAttr(typeInfo.Get(), attr))
            continue;

        CLSID clsid{};
        const OLECHAR* progId = entry->m_progId.get();
        const bool registered = !IsEmpty(progId) && SUCCEEDED(CLSIDFromProgID(progId, &clsid));
        CollectType(registered ? progId : OLESTR(""), typeInfo.Get(), *attr, entry->m_implFlags, loadKind,
                    table);
    }

    for (const auto& [key, entry] : coclasses) {
        if (IsEmpty(entry->m_name.Get())) {
            ComPtr<ITypeInfo> coclass;
            if (SUCCEEDED(typeLib->GetTypeInfo(entry->m_index, coclass.Put())) && coclass)
                NoteEmptyName(coclass.Get(), TypeLibPart::Name, std::nullopt, std::nullopt);
            continue;
        }
        auto node = std::make_unique<CSymbolTableCoClass>();
        node->m_clsid = entry->m_guid;
        node->m_name.Reset(SysAllocString(entry->m_name.Get()));
        const GUID clsid = node->m_clsid;
        StoreByGuid(table, clsid, std::move(node));
    }
    return ReaderError::None;
}

// Collects straight from a coclass, using the same tests as ListCoClassInterfaces. An error does
// not end the loop: the remaining interfaces are still collected and the last error seen is
// returned.
ReaderError CTypeInfoReader::CollectCoClassInterfaces(LPCOLESTR fallbackName, ITypeInfo* coclass,
                                                      const TYPEATTR& attr, TYPEKIND loadKind,
                                                      CSymbolTable& table) {
    ReaderError result = ReaderError::None;
    for (UINT i = 0; i < attr.cImplTypes; ++i) {
        ComPtr<ITypeInfo> implemented = ImplementedType(coclass, i);
        if (!implemented) {
            NoteMissingImplementedType(coclass, i);
            result = ReaderError::UnreachableTypeReference;
            continue;
        }
        UniqueDesc<TYPEATTR> implAttr;
        if (!GetTypeAttr(implemented.Get(), implAttr))
            continue;
        INT flags = 0;
        // Flags that cannot be read count as none, so the interface is treated as neither
        // restricted nor a source.
        if (FAILED(coclass->GetImplTypeFlags(i, &flags)))
            flags = 0;
        if ((flags & IMPLTYPEFLAG_FRESTRICTED) || ListedKind(*implAttr, loadKind) < 0)
            continue;
        if (const ReaderError r = CollectType(fallbackName, implemented.Get(), *implAttr,
                                              static_cast<UINT>(flags), loadKind, table);
            r != ReaderError::None)
            result = r;
    }
    return result;
}

// An enumeration goes to CollectEnum and everything else to CollectInterface. The name is chosen
// in the order own name, fallback, empty text; it may point into ownName, which therefore has to
// live until the calls below return.
ReaderError CTypeInfoReader::CollectType(LPCOLESTR fallbackName, ITypeInfo* typeInfo,
                                         const TYPEATTR& attr, UINT implFlags, TYPEKIND loadKind,
                                         CSymbolTable& table) {
    UniqueBstr ownName;
    typeInfo->GetDocumentation(MEMBERID_NIL, ownName.Put(), nullptr, nullptr, nullptr);
    const LPCOLESTR name = !IsEmpty(ownName.Get()) ? ownName.Get()
                           : fallbackName          ? fallbackName
                                                   : OLESTR("");
    if (attr.typekind == TKIND_ENUM) {
        // CollectEnum puts the node into the table itself; the pointer it gives back is not needed
        // here.
        CSymbolTableEnum* node = nullptr;
        return CollectEnum(typeInfo, attr, table, node);
    }
    return CollectInterface(name, typeInfo, attr, implFlags, loadKind, table);
}

ReaderError CTypeInfoReader::CollectInterface(LPCOLESTR name, ITypeInfo* typeInfo,
                                              const TYPEATTR& attr, UINT implFlags,
                                              TYPEKIND loadKind, CSymbolTable& table) {
    // Without a name (its own or the ProgID's) neither the interface nor its procedures can
    // be named.
    if (IsEmpty(name)) {
        NoteEmptyName(typeInfo, TypeLibPart::Name, std::nullopt, std::nullopt);
        return ReaderError::None;
    }
    // The interface part of a dual, for calls through the function table.
    ComPtr<ITypeInfo> part;
    UniqueDesc<TYPEATTR> partAttr;
    ITypeInfo* used = typeInfo;
    const TYPEATTR* usedAttr = &attr;
    if (IsDualDispatch(attr) && loadKind == TKIND_INTERFACE) {
        part = ImplementedType(typeInfo, static_cast<UINT>(-1));
        if (part && GetTypeAttr(part.Get(), partAttr)) {
            used = part.Get();
            usedAttr = partAttr.Get();
        }
    }

    if (usedAttr->typekind == TKIND_INTERFACE ||
        (usedAttr->typekind == TKIND_DISPATCH && (implFlags & IMPLTYPEFLAG_FSOURCE))) {
        auto node = MakeInterfaceNode(name, used, *usedAttr);
        for (UINT i = 0; i < node->m_baseCount; ++i) {
            if (node->m_baseIids[i] == GUID_NULL)
                NoteMissingImplementedType(used, i);
        }
        const GUID iid = node->m_iid;
        StoreByGuid(table, iid, std::move(node));
    }

    ReaderError result = ReaderError::None;
    for (UINT i = 0; i < usedAttr->cFuncs; ++i) {
        UniqueDesc<FUNCDESC> fd;
        if (FAILED(used->GetFuncDesc(i, fd.Put(used))) || !fd) {
            NoteUnreadableType(used, i);
            return ReaderError::UnreadableMember;
        }
        if (!IsCollected(*fd, loadKind))
            continue;
        if (const ReaderError r = CollectFunction(name, used, i, *fd, implFlags, usedAttr->guid, table);
            r != ReaderError::None)
            result = r;
    }
    return result;
}

void CTypeInfoReader::NoteUnreadableType(ITypeInfo* typeInfo, UINT member) {
    if (!m_notes)
        return;
    UniqueBstr name;
    typeInfo->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
    m_notes->unreadable.push_back({ToAnsi(name ? name.Get() : OLESTR("")), member});
}

void CTypeInfoReader::NoteEmptyName(ITypeInfo* typeInfo, TypeLibPart part,
                                    std::optional<UINT> function, std::optional<UINT> variable) {
    // The first empty name is where the read fails.
    if (!m_notes || m_notes->damage)
        return;
    TypeLibDamage damage{part, TypeLibFault::EmptyName};
    ComPtr<ITypeLib> library;
    UINT index = 0;
    if (SUCCEEDED(typeInfo->GetContainingTypeLib(library.Put(), &index)))
        damage.typeIndex = index;
    UniqueBstr name;
    typeInfo->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
    damage.typeName = ToAnsi(name ? name.Get() : OLESTR(""));
    damage.functionIndex = function;
    damage.variableIndex = variable;
    m_notes->damage = std::move(damage);
}

ReaderError CTypeInfoReader::CollectFunction(LPCOLESTR name, ITypeInfo* typeInfo, UINT index,
                                             const FUNCDESC& fd, UINT implFlags,
                                             const GUID& interfaceIid, CSymbolTable& table) {
    auto fn = std::make_unique<CSymbolTableFunction>();
    fn->m_funcDesc = fd;
    // Until resolved below, the node holds none of the platform's pointers.
    fn->m_funcDesc.elemdescFunc.tdesc = TYPEDESC{};
    fn->m_funcDesc.lprgelemdescParam = nullptr;
    fn->AllocateParams(fd.cParams);
    fn->m_paramCount = fd.cParams;
    fn->m_optParamCount = fd.cParamsOpt;
    fn->m_sourceInterface = implFlags & IMPLTYPEFLAG_FSOURCE;
    if (fd.funckind != FUNC_STATIC)
        fn->m_interfaceIid = interfaceIid;

    FetchNames(typeInfo, *fn);
    for (UINT i = 0; i < fn->m_nameCount; ++i)
        if (IsEmpty(fn->m_names[i].Get())) {
            NoteEmptyName(typeInfo, i == 0 ? TypeLibPart::Name : TypeLibPart::ParameterName, index,
                          std::nullopt);
            return ReaderError::None;
        }
    FetchNameIds(typeInfo, *fn);
    typeInfo->GetDocumentation(fd.memid, nullptr, fn->m_docString.Put(), &fn->m_helpContext,
                               fn->m_helpFile.Put());
    UniqueBstr entryName;
    WORD ordinal = 0;
    if (fd.funckind == FUNC_STATIC)
        typeInfo->GetDllEntry(fd.memid, fd.invkind, fn->m_dllName.Put(), entryName.Put(), &ordinal);
    const OleString procName = ProcedureName(name, *fn, entryName.Get(), ordinal);
    // An entry given by its ordinal has no name; "#..." names none either (widl writes "#" for
    // every named entry, whose export then has the member's name).
    if (!entryName)
        fn->m_ordinal = ordinal;
    else if (entryName.Get()[0] != 0 && entryName.Get()[0] != u'#')
        fn->m_entryName = std::move(entryName);
    const OleStringView procText(procName.c_str()); // as far as a BSTR copy would take it
    fn->m_procName.Reset(SysAllocStringLen(procText.data(), static_cast<UINT>(procText.size())));
    const OleStringView storedName = fn->m_procName ? procText : OleStringView();

    ReaderError result = ReaderError::None;
    fn->m_funcDesc.elemdescFunc.tdesc = fd.elemdescFunc.tdesc;
    if (const ReaderError r =
            ResolveTypeDesc(typeInfo, fd.funckind, fn->m_funcDesc.elemdescFunc.tdesc, table);
        r != ReaderError::None)
        result = r;

    const int count = std::max<int>(fd.cParams, 0);
    for (int i = 0; i < count && fd.lprgelemdescParam; ++i) {
        const ELEMDESC& source = fd.lprgelemdescParam[i];
        ELEMDESC& param = fn->m_funcDesc.lprgelemdescParam[i];
        param.paramdesc.wParamFlags = source.paramdesc.wParamFlags;
        if (source.paramdesc.pparamdescex)
            fn->CopyDefaultValue(i, *source.paramdesc.pparamdescex);
        param.tdesc = source.tdesc;
        if (const ReaderError r = ResolveTypeDesc(typeInfo, fd.funckind, param.tdesc, table);
            r != ReaderError::None)
            result = r;
        NameCycleMember(param.tdesc, NarrowName(storedName));
    }
    NameCycleMember(fn->m_funcDesc.elemdescFunc.tdesc, NarrowName(storedName));

    std::string plain = NarrowName(storedName);
    const std::size_t plainLength = plain.size();
    std::string key = UniqueFunctionKey(table, std::move(plain));
    if (key.size() != plainLength) { // a number was added
        fn->m_procName.Reset(SysAllocString(FromAnsi(key).c_str()));
        fn->m_keyNumber = std::stoul(key.substr(plainLength));
    }
    table.Add(std::move(key), std::move(fn));
    return result;
}

// A static function is named after its DLL entry, then its member name, then "Routine" with the
// ordinal. Others join collection, accessor prefix and member: "My.Doc" and "Title" with
// INVOKE_PROPERTYGET give "My_Doc_GetTitle".
OleString CTypeInfoReader::ProcedureName(LPCOLESTR collectionName,
                                              const CSymbolTableFunction& fn, LPCOLESTR entryName,
                                              WORD ordinal) {
    const LPCOLESTR memberName = fn.m_nameCount >= 1 ? fn.m_names[0].Get() : nullptr;
    OleString name;
    if (fn.m_funcDesc.funckind == FUNC_STATIC) {
        // "#..." designates an export by ordinal, not a name (widl writes "#" for every
        // named entry).
        if (!IsEmpty(entryName) && entryName[0] != u'#')
            name = entryName;
        else if (!IsEmpty(memberName))
            name = memberName;
        else
            name = FromAnsi("Routine" + std::to_string(ordinal));
    } else {
        using OleView = std::basic_string_view<OLECHAR>;
        const OleView collection = collectionName ? collectionName : OLESTR("");
        // Used for the reserve below, nothing else; the text appended later tells a missing name
        // from a null one.
        const OleView member = memberName ? memberName : OLESTR("Default");
        name.reserve(collection.size() + 4 + member.size()); // "_", "Get" or "Set", member
        name = collection;
        name += OLESTR("_");
        switch (fn.m_funcDesc.invkind) {
        case INVOKE_PROPERTYGET:
            name += OLESTR("Get");
            break;
        case INVOKE_PROPERTYPUT:
        case INVOKE_PROPERTYPUTREF:
            name += OLESTR("Set");
            break;
        default:
            break;
        }
        // A function without names is called "Default", while one whose first name is a null
        // string adds nothing after the prefix.
        name += fn.m_nameCount >= 1 ? (memberName ? memberName : OLESTR("")) : OLESTR("Default");
        std::replace(name.begin(), name.end(), u'.', u'_');
    }
    // Applies to both branches. An empty collection name leads here too: "" and "Title" make
    // "_Title", which becomes "$Title".
    if (!name.empty() && name[0] == u'_')
        name[0] = u'$';
    return name;
}

std::string CTypeInfoReader::UniqueFunctionKey(CSymbolTable& table, std::string plain) {
    const auto taken = [&](const std::string& key) {
        // A pending record is not in the table yet but will be added under its key, so that key
        // counts as taken.
        return table.Contains(key) || table.FindPending(key);
    };
    if (!taken(plain))
        return plain;
    // Numbers below the hint are known to be taken, so that many clashing names stay cheap.
    unsigned long& hint = table.NumberedKeyHint(plain);
    for (unsigned long n = hint + 1;; ++n) {
        std::string candidate = plain + std::to_string(n);
        if (!taken(candidate)) {
            // The number just found is not in the table until the caller adds it, so the hint
            // stops one short. With "F" and "F1" taken and the hint at 0, "F2" is returned and the
            // hint becomes 1; the next search starts at "F2" again.
            hint = n - 1;
            return candidate;
        }
    }
}

} // namespace tarvik
