// The COM task allocator and the process-wide OLE start and end, which need no work here.
#include "platform/api/oleauto.h"

#include <cstdlib>

namespace {

const IID kIidIMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// One allocator for the whole process; it lives as long as the program, so reference
// counting only has to keep callers' AddRef/Release pairs harmless.
class TaskAllocator final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == kIidIMalloc) {
            *ppv = static_cast<IMalloc*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void* Alloc(std::size_t cb) override { return std::malloc(cb ? cb : 1); }
    void* Realloc(void* pv, std::size_t cb) override {
        if (cb == 0) {
            std::free(pv);
            return nullptr;
        }
        return std::realloc(pv, cb);
    }
    void Free(void* pv) override { std::free(pv); }
};

TaskAllocator g_taskAllocator;

} // namespace

HRESULT CoGetMalloc(DWORD dwMemContext, IMalloc** ppMalloc) {
    if (!ppMalloc)
        return E_INVALIDARG;
    *ppMalloc = nullptr;
    if (dwMemContext != MEMCTX_TASK)
        return E_INVALIDARG;
    *ppMalloc = &g_taskAllocator;
    return S_OK;
}

void* CoTaskMemAlloc(std::size_t cb) {
    return g_taskAllocator.Alloc(cb);
}

void CoTaskMemFree(void* pv) {
    g_taskAllocator.Free(pv);
}

void FreeTaskMemory(void* block) {
    IMalloc* allocator = nullptr;
    if (FAILED(CoGetMalloc(MEMCTX_TASK, &allocator)))
        return;
    allocator->Free(block);
    allocator->Release();
}

HRESULT OleInitialize(void*) {
    return S_OK;
}

void OleUninitialize() {}
