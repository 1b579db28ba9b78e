// A guard over calls into the system's type-library services: on Windows a fault inside
// them (Wine's oleaut32 faults on some valid libraries) runs the report and ends the run
// with the status given, rather than crashing. Elsewhere the services are this program's
// own code, where a fault is a defect to fix: the guard does nothing.
#pragma once

#include <functional>

#ifdef _WIN32
#include "platform/api/windows_headers.h"

namespace tarvik::windows {

// While an instance lives, a fault (access violation or the like) raised inside the
// system's type-library services (oleaut32.dll), or a breakpoint with which they give up on
// a damaged library, runs `report` and ends the process with `status`, in place of a crash
// of the whole program. Instances nest; the innermost wins.
class CServiceFaultGuard {
public:
    CServiceFaultGuard(std::function<void()> report, int status);
    CServiceFaultGuard(const CServiceFaultGuard&) = delete;
    CServiceFaultGuard& operator=(const CServiceFaultGuard&) = delete;
    ~CServiceFaultGuard();

private:
    std::function<void()> m_report;
    int m_status;
    CServiceFaultGuard* m_outer;
    void* m_handler;

    friend LONG CALLBACK ServiceFaultHandler(EXCEPTION_POINTERS* info);
};

} // namespace tarvik::windows

using ServiceFaultGuard = tarvik::windows::CServiceFaultGuard;
#else
class ServiceFaultGuard {
public:
    ServiceFaultGuard(std::function<void()>, int) {}
    ServiceFaultGuard(const ServiceFaultGuard&) = delete;
    ServiceFaultGuard& operator=(const ServiceFaultGuard&) = delete;
};
#endif
