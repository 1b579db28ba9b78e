// Holders for the descriptions ITypeInfo hands out, each given back when its holder goes.
#pragma once

#include "platform/api/oleauto.h"

namespace tarvik::tlbdump {

template <class T, void (STDMETHODCALLTYPE ITypeInfo::*Release)(T*)>
class HeldDesc {
public:
    explicit HeldDesc(ITypeInfo& owner) : m_owner(owner) {}
    HeldDesc(const HeldDesc&) = delete;
    HeldDesc& operator=(const HeldDesc&) = delete;
    ~HeldDesc() {
        if (m_desc)
            (m_owner.*Release)(m_desc);
    }
    T** Put() { return &m_desc; }
    const T* operator->() const { return m_desc; }
    const T& operator*() const { return *m_desc; }

private:
    ITypeInfo& m_owner;
    T* m_desc = nullptr;
};

using HeldTypeAttr = HeldDesc<TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using HeldFuncDesc = HeldDesc<FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
using HeldVarDesc = HeldDesc<VARDESC, &ITypeInfo::ReleaseVarDesc>;

} // namespace tarvik::tlbdump
