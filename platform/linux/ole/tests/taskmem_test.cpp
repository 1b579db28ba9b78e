/*
 * Checks the task allocator through its IMalloc interface and through the free functions. Both
 * reach the same single object, so a block obtained one way may be released the other way, and
 * none of it depends on OleInitialize.
 */
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TaskAllocator, GivesTheTaskAllocatorOnly) {
    IMalloc* allocator = nullptr;
    // Any context but MEMCTX_TASK is refused, and the result pointer is cleared.
    EXPECT_EQ(CoGetMalloc(0, &allocator), E_INVALIDARG);
    EXPECT_EQ(allocator, nullptr);
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &allocator), S_OK);
    const auto held = ComPtr<IMalloc>::Adopt(allocator);
    void* block = held->Alloc(16);
    ASSERT_NE(block, nullptr);
    block = held->Realloc(block, 64);
    ASSERT_NE(block, nullptr);
    // FreeTaskMemory fetches the allocator again through CoGetMalloc; it can free this block
    // because there is only one allocator.
    FreeTaskMemory(block);
    // A request for zero bytes is raised to one, so it is an ordinary block to free; freeing null
    // does nothing.
    CoTaskMemFree(CoTaskMemAlloc(0));
    CoTaskMemFree(nullptr);
}

TEST(TaskAllocator, AnswersForItsInterfacesOnly) {
    IMalloc* allocator = nullptr;
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &allocator), S_OK);
    void* unknown = nullptr;
    EXPECT_EQ(allocator->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(allocator));
    // Set to something other than null, so that the refusal is seen to clear it.
    void* other = &unknown;
    EXPECT_EQ(allocator->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    static_cast<IUnknown*>(unknown)->Release();
    allocator->Release();
}

// The program opens an OLE session and the tools do not: memory and strings are served
// either way, and still after the session has ended.
TEST(TaskAllocator, ServesWithAndWithoutAnOleSession) {
    for (const bool session : {true, false}) {
        SCOPED_TRACE(session ? "in a session" : "without one");
        if (session) {
            ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        }
        void* block = CoTaskMemAlloc(32);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, 32);
        const UniqueBstr text(SysAllocString(u"kept"));
        // The session ends while the block and the string are still held, so the checks below read
        // memory that has to outlive it.
        if (session)
            OleUninitialize();
        EXPECT_EQ(static_cast<unsigned char*>(block)[31], 0x5A);
        EXPECT_EQ(SysStringLen(text.Get()), 4u);
        CoTaskMemFree(block);
    }
}

} // namespace
