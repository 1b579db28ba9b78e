// A fault inside the system's type-library services ends the run with a message instead
// of a crash. The services are not ours to fix: Wine's oleaut32 faults on some valid
// libraries, and gives up on some damaged ones with a breakpoint (DebugBreak). Only faults
// whose address lies inside oleaut32.dll, and breakpoints raised there or by the system's
// break routine on oleaut32's behalf, are taken; every other exception goes on to the
// handlers after this one.
#include "platform/windows/windows_services.h"

#include <cstdint>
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

// The break routine (DbgBreakPoint, reached through DebugBreak) is a few calls below the
// code that gave up: so many frames are looked at, no more.
constexpr int kCallerFramesLookedAt = 8;

#if defined(__x86_64__) || defined(_M_X64)
// Whether one of the frames that led to the exception returns into oleaut32: the stack is
// unwound from the exception's context with the images' unwind tables.
bool CalledFromTypeLibServices(const CONTEXT& context) {
    CONTEXT frame = context;
    for (int depth = 0; depth < kCallerFramesLookedAt; ++depth) {
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(frame.Rip, &imageBase, nullptr);
        if (function) {
            PVOID handlerData = nullptr;
            DWORD64 establisherFrame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, frame.Rip, function, &frame,
                             &handlerData, &establisherFrame, nullptr);
        } else {
            // A leaf function (the break routine is one): the return address is on top.
            frame.Rip = *reinterpret_cast<const DWORD64*>(frame.Rsp);
            frame.Rsp += sizeof(DWORD64);
        }
        if (frame.Rip == 0)
            return false;
        if (InsideTypeLibServices(reinterpret_cast<const void*>(frame.Rip)))
            return true;
    }
    return false;
}
#else
// i686 images carry no unwind tables: the words just above the stack pointer, within the
// thread's stack, are looked at for a return address into oleaut32 (each frame of the break
// routine and its caller holds a few words).
bool CalledFromTypeLibServices(const CONTEXT& context) {
    constexpr int kWordsPerFrame = 16;
    const auto* tib = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
    const auto* word = reinterpret_cast<const DWORD*>(context.Esp);
    const auto* end = static_cast<const DWORD*>(tib->StackBase);
    for (int k = 0; k < kCallerFramesLookedAt * kWordsPerFrame && word + k < end; ++k) {
        const auto address = static_cast<std::uintptr_t>(word[k]);
        if (InsideTypeLibServices(reinterpret_cast<const void*>(address)))
            return true;
    }
    return false;
}
#endif

// oleaut32 giving up on a library it cannot read: a breakpoint in its own code, or in the
// system's break routine that it called.
bool IsServicesGivingUp(const EXCEPTION_POINTERS& info) {
    const EXCEPTION_RECORD& record = *info.ExceptionRecord;
    if (record.ExceptionCode != EXCEPTION_BREAKPOINT)
        return false;
    return InsideTypeLibServices(record.ExceptionAddress) ||
           (info.ContextRecord && CalledFromTypeLibServices(*info.ContextRecord));
}

} // namespace

LONG CALLBACK ServiceFaultHandler(EXCEPTION_POINTERS* info) {
    CServiceFaultGuard* guard = g_innermost;
    if (!guard || !info || !info->ExceptionRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    const bool fault =
        IsFault(record.ExceptionCode) && InsideTypeLibServices(record.ExceptionAddress);
    if (!fault && !IsServicesGivingUp(*info))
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
