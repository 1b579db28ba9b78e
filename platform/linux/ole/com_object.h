// IUnknown for the platform's own objects: reference counting that deletes the object with
// its last reference, and QueryInterface answering IUnknown and the interfaces the object says
// it provides. An object starts with the one reference its creator hands out.
#pragma once

#include "platform/api/oleauto.h"

#include <atomic>

namespace tarvik::ole {

template <class Interface>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) final {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && !Provides(riid))
            return E_NOINTERFACE;
        this->AddRef();
        *ppv = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG AddRef() final { return ++m_refs; }
    ULONG Release() final {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Whether the object answers for riid besides IUnknown.
    virtual bool Provides(REFIID riid) const = 0;

private:
    std::atomic<ULONG> m_refs{1};
};

} // namespace tarvik::ole
