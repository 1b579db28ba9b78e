// A VARIANT that is cleared when it goes out of scope.
#pragma once

#include "platform/api/oleauto.h"

namespace tarvik {

class CVariantGuard {
public:
    CVariantGuard() { VariantInit(&m_value); }
    CVariantGuard(const CVariantGuard&) = delete;
    CVariantGuard& operator=(const CVariantGuard&) = delete;
    ~CVariantGuard() { VariantClear(&m_value); }

    VARIANT* Get() { return &m_value; }
    const VARIANT* Get() const { return &m_value; }

private:
    VARIANT m_value;
};

} // namespace tarvik
