// A guard over calls into the system's type-library services: on Windows a fault inside
// them (Wine's oleaut32 faults on some valid libraries) runs the report and ends the run
// with the status given, rather than crashing. Elsewhere the services are this program's
// own code, where a fault is a defect to fix: the guard does nothing.
#pragma once

#include <functional>

#ifdef _WIN32
#include "platform/windows/windows_services.h"

using ServiceFaultGuard = tarvik::windows::CServiceFaultGuard;
#else
class ServiceFaultGuard {
public:
    ServiceFaultGuard(std::function<void()>, int) {}
    ServiceFaultGuard(const ServiceFaultGuard&) = delete;
    ServiceFaultGuard& operator=(const ServiceFaultGuard&) = delete;
};
#endif
