// A fault inside the system's type-library services ends the run with a message instead
// of a crash. The services are not ours to fix: Wine's oleaut32 faults on some valid
// libraries. Only faults whose address lies inside oleaut32.dll are taken; every other
// exception goes on to the handlers after this one.
#include "platform/windows/windows_services.h"

#include <cstdio>
#include <cstdlib>

namespace tarvik::windows {
namespace {

CServiceFaultGuard* g_innermost = nullptr;

bool IsFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_STACK_OVERFLOW:
        return true;
    default:
        return false;
    }
}

bool InsideTypeLibServices(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return false;
    return module && module == GetModuleHandleW(L"oleaut32.dll");
}

} // namespace

LONG CALLBACK ServiceFaultHandler(EXCEPTION_POINTERS* info) {
    CServiceFaultGuard* guard = g_innermost;
    if (!guard || !info || !info->ExceptionRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    if (!IsFault(record.ExceptionCode) || !InsideTypeLibServices(record.ExceptionAddress))
        return EXCEPTION_CONTINUE_SEARCH;
    g_innermost = nullptr; // a fault while reporting is not caught again
    if (guard->m_report)
        guard->m_report();
    std::fflush(nullptr);
    std::_Exit(guard->m_status);
}

CServiceFaultGuard::CServiceFaultGuard(std::function<void()> report, int status)
    : m_report(std::move(report)), m_status(status), m_outer(g_innermost),
      m_handler(AddVectoredExceptionHandler(1, &ServiceFaultHandler)) {
    g_innermost = this;
}

CServiceFaultGuard::~CServiceFaultGuard() {
    g_innermost = m_outer;
    if (m_handler)
        RemoveVectoredExceptionHandler(m_handler);
}

} // namespace tarvik::windows
