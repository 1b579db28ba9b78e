/*
 * Changes one environment variable and later puts back its earlier state, whether that was a value
 * or absence.
 */
#include "testing/environment.h"

#include <cstdlib>

namespace tarvik::test {

void SetOrUnsetEnv(const std::string& name, const char* value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value : "");
#else
    if (value)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
#endif
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : m_name(std::move(name)) {
    // The old text is copied before the change, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(m_name.c_str()))
        m_old = old;
    SetOrUnsetEnv(m_name, value);
}

ScopedEnv::~ScopedEnv() {
    SetOrUnsetEnv(m_name, m_old ? m_old->c_str() : nullptr);
}

} // namespace tarvik::test
