// Environment variables of this process, set or removed for a test and restored after it.
#pragma once

#include <optional>
#include <string>

namespace tarvik::test {

// Sets (value not null) or removes an environment variable of this process.
void SetOrUnsetEnv(const std::string& name, const char* value);

// Sets or removes a variable for the guard's lifetime; the value before it comes back at
// the end.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace tarvik::test
