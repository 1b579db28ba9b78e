// Tarvik's own helpers over the real Windows services: what the portable layer offers
// beyond the Windows API itself (text conversion, object creation with a time limit, the
// executable's folder, a guard against faults inside the type-library services).
#pragma once

#include "platform/windows/windows_api.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace tarvik::windows {

// How long a server started for an Automation object may take to hand out the object.
inline constexpr std::chrono::milliseconds kObjectCreationTimeLimit{30000};

// CoCreateInstance that cannot hang the run: an in-process server is asked on this thread;
// a class with no in-process server is created by its local server on a helper thread, and
// when that does not answer within the time limit the call gives RPC_E_TIMEOUT. The
// helper thread is then abandoned (the process ends without waiting for it).
HRESULT CreateInstanceWithTimeLimit(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                    void** object, std::chrono::milliseconds limit);

// The narrow form of a wide text in the ANSI code page; a character the code page has no
// exact form for becomes '?' (no look-alike substitutes).
std::string NarrowAnsi(const wchar_t* text, std::size_t length);
std::wstring WideFromAnsi(const std::string& text);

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
