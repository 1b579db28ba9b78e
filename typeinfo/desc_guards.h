// Owning holders for the descriptions an ITypeInfo hands out (TYPEATTR, FUNCDESC, VARDESC):
// each gives its description back to the type information that made it when it goes out of
// scope. Declare the guard after the ComPtr of its type information, so that it is released
// first.
#pragma once

#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"

#include <utility>

namespace tarvik {

template <class Desc>
struct DescRelease;
template <>
struct DescRelease<TYPEATTR> {
    static void Release(ITypeInfo* t, TYPEATTR* d) { t->ReleaseTypeAttr(d); }
};
template <>
struct DescRelease<FUNCDESC> {
    static void Release(ITypeInfo* t, FUNCDESC* d) { t->ReleaseFuncDesc(d); }
};
template <>
struct DescRelease<VARDESC> {
    static void Release(ITypeInfo* t, VARDESC* d) { t->ReleaseVarDesc(d); }
};

template <class Desc>
class UniqueDesc {
public:
    UniqueDesc() = default;
    UniqueDesc(const UniqueDesc&) = delete;
    UniqueDesc& operator=(const UniqueDesc&) = delete;
    UniqueDesc(UniqueDesc&& o) noexcept
        : m_owner(std::exchange(o.m_owner, nullptr)), m_desc(std::exchange(o.m_desc, nullptr)) {}
    ~UniqueDesc() { Reset(); }

    // Releases what is held and gives the slot that a Get... call of owner fills.
    Desc** Put(ITypeInfo* owner) {
        Reset();
        m_owner = owner;
        return &m_desc;
    }
    void Reset() {
        if (m_desc && m_owner)
            DescRelease<Desc>::Release(m_owner, m_desc);
        m_desc = nullptr;
        m_owner = nullptr;
    }
    Desc* Get() const { return m_desc; }
    Desc* operator->() const { return m_desc; }
    Desc& operator*() const { return *m_desc; }
    explicit operator bool() const { return m_desc != nullptr; }

private:
    ITypeInfo* m_owner = nullptr;
    Desc* m_desc = nullptr;
};

// Gets the TYPEATTR of typeInfo into attr; true on success.
inline bool GetTypeAttr(ITypeInfo* typeInfo, UniqueDesc<TYPEATTR>& attr) {
    return typeInfo && SUCCEEDED(typeInfo->GetTypeAttr(attr.Put(typeInfo))) && attr;
}

// The type that an implemented-type index refers to, or null.
inline ComPtr<ITypeInfo> ImplementedType(ITypeInfo* typeInfo, UINT index) {
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> implemented;
    if (FAILED(typeInfo->GetRefTypeOfImplType(index, &ref)) ||
        FAILED(typeInfo->GetRefTypeInfo(ref, implemented.Put())))
        return nullptr;
    return implemented;
}

inline bool IsDualDispatch(const TYPEATTR& attr) {
    return attr.typekind == TKIND_DISPATCH && (attr.wTypeFlags & TYPEFLAG_FDUAL) != 0;
}

// Whether a type fits a load kind: a dual dispinterface for TKIND_INTERFACE, a type of the
// load kind itself, or an enumeration. Gives the kind under which it is listed, or -1.
inline int ListedKind(const TYPEATTR& attr, TYPEKIND loadKind) {
    if (IsDualDispatch(attr) && loadKind == TKIND_INTERFACE)
        return TKIND_INTERFACE;
    if (attr.typekind == loadKind || attr.typekind == TKIND_ENUM)
        return attr.typekind;
    return -1;
}

} // namespace tarvik
