// Listing the components of a type library into the component and coclass catalogues.
#include "typeinfo/component_catalogue.h"

#include "typeinfo/desc_guards.h"
#include "typeinfo/type_info_reader.h"

#include <string>
#include <vector>

namespace tarvik {

namespace {

bool IsEmpty(LPCOLESTR s) {
    return !s || !*s;
}

// The registered ProgID of a class, or null.
UniqueBstr RegisteredProgId(const CLSID& clsid) {
    // ProgIDFromCLSID allocates with the COM task allocator, so the text is freed by this holder
    // and handed out as a BSTR copy.
    UniqueTaskMem text;
    if (FAILED(ProgIDFromCLSID(clsid, text.PutString())) || !text.As<OLECHAR>())
        return UniqueBstr();
    return UniqueBstr(SysAllocString(text.As<OLECHAR>()));
}

} // namespace

int RemoveComponent(ComponentCatalogue& catalogue, const std::string& key) {
    return catalogue.Remove(key) ? 1 : 0;
}

void KeepComponents(
    ComponentCatalogue& catalogue,
    const std::function<bool(const std::string& key, const ComponentEntry& entry)>& keep) {
    std::vector<std::string> dropped;
    for (const auto& [key, entry] : catalogue)
        if (!keep(key, *entry))
            dropped.push_back(key);
    for (const std::string& key : dropped)
        catalogue.Remove(key);
}

void ClearComponents(ComponentCatalogue& catalogue) {
    catalogue.Clear();
}

WideStringCopy CopyWideString(LPCOLESTR text) {
    if (!text)
        return nullptr;
    const std::size_t length = std::char_traits<OLECHAR>::length(text);
    WideStringCopy copy(new OLECHAR[length + 1]);
    // Copies length + 1 characters, which brings the terminating zero along; an empty text gives
    // an array of one character.
    std::char_traits<OLECHAR>::copy(copy.get(), text, length + 1);
    return copy;
}

ReadResult CTypeInfoReader::ListComponents(LPCOLESTR path, TYPEKIND loadKind,
                                           ComPtr<ITypeLib>& typeLib,
                                           ComponentCatalogue& components,
                                           ComponentCatalogue& coclasses) {
    typeLib.Reset();
    ReadResult result;
    const NotesScope notes(*this, result);
    ComPtr<ITypeLib> library;
    result.error = LoadTypeLibFile(path, library, result);
    if (!result.Succeeded())
        return result;
    result.error = ListLibrary(library.Get(), loadKind, components, coclasses);
    result.filesRead = TypeLibFilesRead(library.Get());
    typeLib = std::move(library);
    return result;
}

ReaderError CTypeInfoReader::ListLibrary(ITypeLib* library, TYPEKIND loadKind,
                                         ComponentCatalogue& components,
                                         ComponentCatalogue& coclasses) {
    ReaderError result = ReaderError::None;
    const UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        TYPEKIND kind = TKIND_MAX;
        ComPtr<ITypeInfo> typeInfo;
        UniqueDesc<TYPEATTR> attr;
        if (FAILED(library->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS ||
            FAILED(library->GetTypeInfo(i, typeInfo.Put())) || !GetTypeAttr(typeInfo.Get(), attr))
            continue;
        const UniqueBstr registered = RegisteredProgId(attr->guid);
        const LPCOLESTR progId = registered ? registered.Get() : OLESTR("");
        AddComponent(coclasses, *attr, typeInfo.Get(), i, TKIND_COCLASS, progId, 0);
        if (const ReaderError r =
                ListCoClassInterfaces(progId, typeInfo.Get(), *attr, loadKind, components);
            r != ReaderError::None)
            result = r;
    }

    for (UINT i = 0; i < count; ++i) {
        TYPEKIND kind = TKIND_MAX;
        ComPtr<ITypeInfo> typeInfo;
        UniqueDesc<TYPEATTR> attr;
        if (FAILED(library->GetTypeInfoType(i, &kind)) ||
            FAILED(library->GetTypeInfo(i, typeInfo.Put())) || !GetTypeAttr(typeInfo.Get(), attr))
            continue;
        const int listed = ListedKind(*attr, loadKind);
        if (listed >= 0)
            AddComponent(components, *attr, typeInfo.Get(), i, static_cast<UINT>(listed), OLESTR(""), 0);
    }
    return result;
}

// An interface that cannot be reached sets the result but does not stop the loop. Restricted
// interfaces and those that do not fit the load kind are left out without an error.
ReaderError CTypeInfoReader::ListCoClassInterfaces(LPCOLESTR progId, ITypeInfo* coclass,
                                                   const TYPEATTR& attr, TYPEKIND loadKind,
                                                   ComponentCatalogue& components) {
    ReaderError result = ReaderError::None;
    for (UINT i = 0; i < attr.cImplTypes; ++i) {
        ComPtr<ITypeInfo> implemented = ImplementedType(coclass, i);
        if (!implemented) {
            result = ReaderError::UnreachableTypeReference;
            continue;
        }
        UniqueDesc<TYPEATTR> implAttr;
        if (!GetTypeAttr(implemented.Get(), implAttr))
            continue;
        INT flags = 0;
        if (FAILED(coclass->GetImplTypeFlags(i, &flags)))
            flags = 0;
        const int listed = ListedKind(*implAttr, loadKind);
        if ((flags & IMPLTYPEFLAG_FRESTRICTED) || listed < 0)
            continue;
        AddComponent(components, *implAttr, implemented.Get(), 0, static_cast<UINT>(listed), progId,
                     static_cast<UINT>(flags));
    }
    return result;
}

// Gives 1 when an entry was added and 0 when the type was skipped: the two base interfaces, a type
// with neither GUID nor name, or a key already present. An existing entry is not updated.
int CTypeInfoReader::AddComponent(ComponentCatalogue& catalogue, const TYPEATTR& attr,
                                  ITypeInfo* typeInfo, UINT index, UINT typeKind, LPCOLESTR progId,
                                  UINT implFlags) {
    if (attr.guid == IID_IUnknown || attr.guid == IID_IDispatch)
        return 0;
    // Made before the duplicate test because a type without a GUID takes its key from the name
    // read here.
    auto entry = std::make_unique<ComponentEntry>();
    typeInfo->GetDocumentation(MEMBERID_NIL, entry->m_name.Put(), entry->m_docString.Put(), nullptr,
                               nullptr);
    const bool hasGuid = attr.guid != GUID_NULL;
    if (!hasGuid && IsEmpty(entry->m_name.Get()))
        return 0;
    const std::string key = hasGuid ? GuidKey(attr.guid) : ToAnsi(entry->m_name.Get());
    if (catalogue.Contains(key))
        return 0;

    // Declared outside the branch because progId may be set to point into it and is read again
    // when the entry's copy is made.
    UniqueBstr found;
    // A nameless type is called after the given ProgID, even an empty one. With a null ProgID the
    // registry is asked, and failing that the key text serves as the name.
    if (IsEmpty(entry->m_name.Get())) {
        if (progId) {
            entry->m_name.Reset(SysAllocString(progId));
        } else if ((found = RegisteredProgId(attr.guid))) {
            entry->m_name.Reset(SysAllocString(found.Get()));
            progId = found.Get();
        } else {
            entry->m_name.Reset(SysAllocString(FromAnsi(key).c_str()));
        }
    }
    entry->m_guid = attr.guid;
    entry->m_index = index;
    entry->m_progId = CopyWideString(progId);
    entry->m_typeKind = typeKind;
    entry->m_implFlags = implFlags;
    catalogue[key] = std::move(entry);
    return 1;
}

} // namespace tarvik
