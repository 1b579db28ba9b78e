// Creating an Automation object without letting a server that does not answer hang the run.
#include "platform/windows/windows_services.h"

#include <memory>

namespace tarvik::windows {
namespace {

// Shared by the caller and the helper thread; whoever lets go last frees it.
struct CreationCall {
    CLSID clsid{};
    DWORD context = 0;
    IID iid{};
    HRESULT result = E_FAIL;
    IStream* stream = nullptr; // the created object, marshalled for the caller's apartment
    HANDLE created = nullptr;  // set by the helper once result and stream are filled in
    HANDLE taken = nullptr;    // set by the caller once it has unmarshalled the object
    LONG owners = 2;

    ~CreationCall() {
        if (stream)
            stream->Release();
        if (created)
            CloseHandle(created);
        if (taken)
            CloseHandle(taken);
    }
};

void LetGo(CreationCall* call) {
    if (InterlockedDecrement(&call->owners) == 0)
        delete call;
}

DWORD WINAPI CreateOnHelperThread(void* parameter) {
    auto* call = static_cast<CreationCall*>(parameter);
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(init)) {
        call->result = init;
    } else {
        IUnknown* object = nullptr;
        call->result = CoCreateInstance(call->clsid, nullptr, call->context, call->iid,
                                        reinterpret_cast<void**>(&object));
        if (SUCCEEDED(call->result) && object)
            call->result = CoMarshalInterThreadInterfaceInStream(call->iid, object, &call->stream);
        else if (SUCCEEDED(call->result))
            call->result = E_NOINTERFACE;
        if (object)
            object->Release();
    }
    SetEvent(call->created);
    // The apartment holds the object's proxy until the caller has its own.
    WaitForSingleObject(call->taken, INFINITE);
    if (SUCCEEDED(init))
        CoUninitialize();
    LetGo(call);
    return 0;
}

HRESULT CreateByLocalServer(REFCLSID clsid, DWORD context, REFIID iid, void** object,
                            std::chrono::milliseconds limit) {
    auto* call = new CreationCall;
    call->clsid = clsid;
    call->context = context;
    call->iid = iid;
    call->created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    call->taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!call->created || !call->taken) {
        delete call;
        return E_OUTOFMEMORY;
    }
    HANDLE thread = CreateThread(nullptr, 0, &CreateOnHelperThread, call, 0, nullptr);
    if (!thread) {
        delete call;
        return E_OUTOFMEMORY;
    }
    CloseHandle(thread);

    const DWORD wait = WaitForSingleObject(call->created, static_cast<DWORD>(limit.count()));
    HRESULT result = RPC_E_TIMEOUT;
    if (wait == WAIT_OBJECT_0) {
        result = call->result;
        if (SUCCEEDED(result)) {
            result = CoGetInterfaceAndReleaseStream(call->stream, iid, object);
            call->stream = nullptr;
        }
    }
    SetEvent(call->taken);
    LetGo(call);
    return result;
}

} // namespace

HRESULT CreateInstanceWithTimeLimit(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                    void** object, std::chrono::milliseconds limit) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    HRESULT result = REGDB_E_CLASSNOTREG;
    if (context & CLSCTX_INPROC_SERVER) {
        result = CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, iid, object);
        if (result != REGDB_E_CLASSNOTREG)
            return result;
    }
    const DWORD otherContexts = context & ~static_cast<DWORD>(CLSCTX_INPROC_SERVER);
    if (otherContexts == 0 || outer)
        return result;
    return CreateByLocalServer(clsid, otherContexts, iid, object, limit);
}

} // namespace tarvik::windows

HRESULT CreateObjectInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext,
                             REFIID riid, void** ppv) {
    return tarvik::windows::CreateInstanceWithTimeLimit(rclsid, pUnkOuter, dwClsContext, riid, ppv,
                                                        tarvik::windows::kObjectCreationTimeLimit);
}
