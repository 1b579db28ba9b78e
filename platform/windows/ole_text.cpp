// Narrow text in the ANSI code page, and the task allocator's blocks.
#include "platform/windows/windows_services.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace tarvik::windows {

// Calls the system twice, first to measure and then to write. Both calls need the same flags and
// length, or the measured size would not fit.
std::string NarrowAnsi(const wchar_t* text, std::size_t length) {
    if (length == 0)
        return {};
    // The system call takes an int; a longer text gives an empty result rather than a cut one.
    if (length > static_cast<std::size_t>(INT_MAX))
        return {};
    const int wideChars = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, wideChars,
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    // The length was passed explicitly, so the count includes no terminator.
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, wideChars, narrow.data(), bytes,
                        nullptr, nullptr);
    return narrow;
}

std::wstring WideFromAnsi(const std::string& text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int narrowChars = static_cast<int>(text.size());
    const int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), narrowChars, nullptr, 0);
    if (chars <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(chars), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), narrowChars, wide.data(), chars);
    return wide;
}

} // namespace tarvik::windows

// The block must come from the COM task allocator, such as a string returned by a type library
// call. Null is allowed, as IMalloc::Free ignores it.
void FreeTaskMemory(void* block) {
    IMalloc* allocator = nullptr;
    if (FAILED(CoGetMalloc(MEMCTX_TASK, &allocator)) || !allocator)
        return;
    allocator->Free(block);
    allocator->Release();
}

// The caller owns the result and frees it with delete[]. Unlike ToAnsi, this needs a non-null
// text, because its length is taken at once.
char* WideToAnsi(LPCOLESTR psz) {
    const std::string narrow = tarvik::windows::NarrowAnsi(psz, std::wcslen(psz));
    char* copy = new char[narrow.size() + 1];
    std::memcpy(copy, narrow.c_str(), narrow.size() + 1);
    return copy;
}

std::string ToAnsi(LPCOLESTR psz) {
    return psz ? tarvik::windows::NarrowAnsi(psz, std::wcslen(psz)) : std::string();
}

std::wstring FromAnsi(const std::string& s) {
    return tarvik::windows::WideFromAnsi(s);
}

std::wstring FileNameToWide(const std::string& name) {
    return FromAnsi(name);
}

std::string FileNameFromWide(LPCOLESTR name) {
    return ToAnsi(name);
}
