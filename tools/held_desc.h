// Holders for the descriptions ITypeInfo and ITypeLib hand out, each given back when its
// holder goes.
#pragma once

#include "platform/api/oleauto.h"

namespace tarvik::tlbdump {

// Release is a template argument, so each alias below ties a description type to its own release
// method at compile time.
template <class Owner, class T, void (STDMETHODCALLTYPE Owner::*Release)(T*)>
class HeldDesc {
public:
    explicit HeldDesc(Owner& owner) : m_owner(owner) {}
    HeldDesc(const HeldDesc&) = delete;
    HeldDesc& operator=(const HeldDesc&) = delete;
    ~HeldDesc() {
        // The pointer stays null if the call given Put() stored nothing, and then there is nothing
        // to give back.
        if (m_desc)
            (m_owner.*Release)(m_desc);
    }
    // For one call per holder: a second would overwrite the first pointer without releasing it.
    T** Put() { return &m_desc; }
    const T* operator->() const { return m_desc; }
    const T& operator*() const { return *m_desc; }

private:
    // Holds no reference count, so the owner must outlive the holder.
    Owner& m_owner;
    T* m_desc = nullptr;
};

using HeldTypeAttr = HeldDesc<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using HeldFuncDesc = HeldDesc<ITypeInfo, FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
using HeldVarDesc = HeldDesc<ITypeInfo, VARDESC, &ITypeInfo::ReleaseVarDesc>;
using HeldLibAttr = HeldDesc<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr>;

} // namespace tarvik::tlbdump
