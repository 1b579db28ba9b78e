// The two sources of type information: a type library file and an Automation object.
#include "typeinfo/type_info_reader.h"

#include "typeinfo/desc_guards.h"

#include <string>
#include <utility>

namespace tarvik {

namespace {

// A string cannot be built from a null pointer, so null counts as empty.
OleString WideOrEmpty(LPCOLESTR s) {
    return s ? OleString(s) : OleString();
}

// Joins Tarvik, Canvas and 1 to Tarvik.Canvas.1. A null or empty version leaves out its dot as
// well, which gives the version-independent form; the first dot is written even when a name is
// empty.
OleString ComposeProgId(LPCOLESTR appName, LPCOLESTR objName, LPCOLESTR version) {
    OleString progId = WideOrEmpty(appName) + OLESTR(".") + WideOrEmpty(objName);
    const OleString ver = WideOrEmpty(version);
    if (!ver.empty())
        progId += OLESTR(".") + ver;
    return progId;
}

// Leaves the table's system kind as it was when the library is null or gives no attributes. The
// attributes belong to the library and must go back to it through ReleaseTLibAttr.
void RecordSysKind(ITypeLib* typeLib, CSymbolTable& table) {
    TLIBATTR* attr = nullptr;
    if (typeLib && SUCCEEDED(typeLib->GetLibAttr(&attr)) && attr) {
        table.SetSysKind(attr->syskind);
        typeLib->ReleaseTLibAttr(attr);
    }
}

// Goes through the library that contains the type; a type without one leaves the table unchanged.
// Here typeInfo must not be null.
void RecordSysKind(ITypeInfo* typeInfo, CSymbolTable& table) {
    ComPtr<ITypeLib> typeLib;
    UINT index = 0;
    if (SUCCEEDED(typeInfo->GetContainingTypeLib(typeLib.Put(), &index)))
        RecordSysKind(typeLib.Get(), table);
}

} // namespace

ReadResult CTypeInfoReader::ReadTypeLibFile(LPCOLESTR path, CSymbolTable& table, TYPEKIND loadKind,
                                            const ComponentCatalogue& components,
                                            const ComponentCatalogue& coclasses) {
    ReadResult result;
    // Must stand before the first collecting step, since those steps note what they meet through
    // m_notes. Its destructor puts the previous target back on each way out.
    const NotesScope notes(*this, result);
    ComPtr<ITypeLib> typeLib;
    result.error = LoadTypeLibFile(path, typeLib, result);
    if (result.Succeeded())
        result.error = CollectLibrary(typeLib.Get(), table, loadKind, components, coclasses);
    // Filled in after a failed load too, when typeLib may still be null.
    result.filesRead = TypeLibFilesRead(typeLib.Get());
    return result;
}

ReaderError CTypeInfoReader::LoadTypeLibFile(LPCOLESTR path, ComPtr<ITypeLib>& library,
                                             ReadResult& result) {
    // A null path never reaches the loader, and a load that reports success without handing out a
    // library counts as failed. The loader writes the place of the damage straight into the
    // result.
    if (!path ||
        FAILED(LoadTypeLibWithOptions(path, m_loadOptions, library.Put(), &result.damage)) ||
        !library)
        return ReaderError::NotATypeLibrary;
    return ReaderError::None;
}

// The caller keeps its reference to the library. No loading happens here, so any damage in the
// result comes from collection.
ReadResult CTypeInfoReader::ReadTypeLib(ITypeLib* typeLib, CSymbolTable& table, TYPEKIND loadKind,
                                        const ComponentCatalogue& components,
                                        const ComponentCatalogue& coclasses) {
    ReadResult result;
    const NotesScope notes(*this, result);
    result.error = CollectLibrary(typeLib, table, loadKind, components, coclasses);
    result.filesRead = TypeLibFilesRead(typeLib);
    return result;
}

ReaderError CTypeInfoReader::CollectLibrary(ITypeLib* typeLib, CSymbolTable& table,
                                            TYPEKIND loadKind, const ComponentCatalogue& components,
                                            const ComponentCatalogue& coclasses) {
    if (!typeLib)
        return ReaderError::NotATypeLibrary;
    RecordSysKind(typeLib, table);
    // What collection meets on the way is not a failure: the library counts as loaded. Only
    // an empty name makes it a damaged library, as nothing could be written for it.
    CollectComponents(typeLib, table, loadKind, components, coclasses);
    // Notes exist only while a read is under way, hence the null test. Nodes collected before the
    // damage was met stay in the table.
    if (m_notes && m_notes->damage)
        return ReaderError::NotATypeLibrary;
    return ReaderError::None;
}

ReadResult CTypeInfoReader::ReadAutomationObject(LPCOLESTR appName, LPCOLESTR objName,
                                                 LPCOLESTR version, CSymbolTable& table) {
    return ReadAutomationObject(appName, objName, version, table, ObjectServices{});
}

// Callers that pass their own services replace the class lookup and the creation; the steps after
// these are the same.
ReadResult CTypeInfoReader::ReadAutomationObject(LPCOLESTR appName, LPCOLESTR objName,
                                                 LPCOLESTR version, CSymbolTable& table,
                                                 const ObjectServices& services) {
    ReadResult result;
    const NotesScope notes(*this, result);
    result.error = CollectAutomationObject(appName, objName, version, table, services);
    return result;
}

ReaderError CTypeInfoReader::CollectAutomationObject(LPCOLESTR appName, LPCOLESTR objName,
                                                     LPCOLESTR version, CSymbolTable& table,
                                                     const ObjectServices& services) {
    const OleString progId = ComposeProgId(appName, objName, version);
    // A ProgID that does not fit the buffer cannot be registered either.
    CLSID clsid{};
    // The buffer size counts the terminator, so 259 characters are the longest ProgID accepted.
    // The length is tested first, and a longer one never reaches the lookup.
    if (progId.size() >= kProgIdBufferChars ||
        FAILED(services.m_clsidFromProgId(progId.c_str(), &clsid)))
        return ReaderError::ObjectNotRegistered;

    ComPtr<IUnknown> object;
    // Both in-process and local servers are allowed. The pointer is tested as well as the result
    // code, so a success without an object is still a failure.
    if (FAILED(services.m_createInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                       IID_IUnknown, reinterpret_cast<void**>(object.Put()))) ||
        !object)
        return ReaderError::CannotCreateObject;

    ComPtr<IDispatch> dispatch;
    const HRESULT hr =
        object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Put()));
    // The result code is kept so that this reference can be given up before it is tested; dispatch
    // holds its own.
    object.Reset();
    if (FAILED(hr) || !dispatch)
        return ReaderError::NoIDispatch;

    // The ProgID, not the type's own name, becomes the name under which the members are collected.
    return CollectDispatchObject(dispatch.Get(), progId.c_str(), table);
}

ReadResult CTypeInfoReader::ReadDispatchObject(IDispatch* dispatch, LPCOLESTR name,
                                               CSymbolTable& table) {
    ReadResult result;
    const NotesScope notes(*this, result);
    result.error = CollectDispatchObject(dispatch, name, table);
    return result;
}

ReadResult CTypeInfoReader::ReadType(ITypeInfo* typeInfo, TYPEKIND loadKind, CSymbolTable& table) {
    ReadResult result;
    const NotesScope notes(*this, result);
    UniqueDesc<TYPEATTR> attr;
    // With no attributes there is nothing to collect, so the type counts as unreadable. The empty
    // fallback name and the flags 0 stand for a type reached without a coclass or catalogue entry.
    // Damage noted on the way stays in the result and does not change the error here.
    result.error = GetTypeAttr(typeInfo, attr)
                       ? CollectType(OLESTR(""), typeInfo, *attr, 0, loadKind, table)
                       : ReaderError::UnreadableMember;
    return result;
}

ReaderError CTypeInfoReader::CollectDispatchObject(IDispatch* dispatch, LPCOLESTR name,
                                                   CSymbolTable& table) {
    ComPtr<ITypeInfo> typeInfo;
    if (const ReaderError r = GetDispatchTypeInfo(dispatch, typeInfo); r != ReaderError::None)
        return r;

    RecordSysKind(typeInfo.Get(), table);
    // Declared outside the if because name may point into it until collection is done.
    UniqueBstr ownName;
    // Null asks for the type's own name, while an empty string is used as given. If the
    // documentation cannot be fetched, the name becomes empty.
    if (!name) {
        typeInfo->GetDocumentation(MEMBERID_NIL, ownName.Put(), nullptr, nullptr, nullptr);
        name = ownName ? ownName.Get() : OLESTR("");
    }
    const ReaderError result = CollectObjectType(typeInfo.Get(), name, TKIND_DISPATCH, table);
    // Noted damage overrides whatever collection returned. It is moved out of the result, so the
    // caller finds it among the unreadable members and not as library damage.
    if (m_notes && m_notes->damage) {
        // An object's empty name is told first, as the member where reading failed.
        const TypeLibDamage empty = *std::exchange(m_notes->damage, std::nullopt);
        // The function index wins, then the variable index, then 0. With no function and variable
        // 4 the member is 4; function 0 is a present value and gives 0.
        const UINT member = empty.functionIndex.value_or(empty.variableIndex.value_or(0));
        m_notes->unreadable.insert(m_notes->unreadable.begin(), {empty.typeName, member});
        return ReaderError::UnreadableMember;
    }
    return result;
}

ReaderError CTypeInfoReader::GetDispatchTypeInfo(IDispatch* dispatch, ComPtr<ITypeInfo>& typeInfo) {
    // Cleared first, so that an early failure does not leave the caller with an old pointer.
    typeInfo.Reset();
    UINT count = 0;
    if (!dispatch || FAILED(dispatch->GetTypeInfoCount(&count)) || count == 0)
        return ReaderError::NoDispatchTypeInfo;

    const LCID user = GetUserDefaultLCID();
    // The mask keeps the primary language: 0x407 & 0x3FF is 7, so a German user gets 0x407, 7, 0
    // and 0x409 in turn. The first locale that yields a type ends the search; a repeated value,
    // such as 0x409 for a US English user, merely asks twice.
    for (const LCID lcid : {user, user & 0x3FFu, LCID{0}, LCID{0x409}}) {
        if (SUCCEEDED(dispatch->GetTypeInfo(0, lcid, typeInfo.Put())) && typeInfo)
            return ReaderError::None;
    }
    typeInfo.Reset();
    return ReaderError::NoExpectedTypeInfo;
}

ReaderError CTypeInfoReader::CollectObjectType(ITypeInfo* typeInfo, LPCOLESTR name,
                                               TYPEKIND loadKind, CSymbolTable& table) {
    UniqueDesc<TYPEATTR> attr;
    if (!GetTypeAttr(typeInfo, attr))
        return ReaderError::UnreadableMember;

    // The kind decides the path: an interface is collected directly, a coclass through the
    // interfaces it lists. Other kinds, such as a record or an enum, cannot describe an object's
    // members and are refused.
    switch (attr->typekind) {
    case TKIND_INTERFACE:
    case TKIND_DISPATCH:
        // The flags are 0 because they describe an interface's role within a coclass, and none was
        // involved here.
        return CollectInterface(name, typeInfo, *attr, 0, loadKind, table);
    case TKIND_COCLASS:
        return CollectCoClassInterfaces(name, typeInfo, *attr, loadKind, table);
    default:
        return ReaderError::ImproperObjectType;
    }
}

} // namespace tarvik
