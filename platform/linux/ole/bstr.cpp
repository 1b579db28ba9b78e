// BSTRs laid out as on Windows: a 32-bit byte count right before the characters and a
// NUL after them. The block starts 8 bytes before the characters so that they stay
// 8-aligned.
#include "platform/api/oleauto.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kHeader = 8;
// The byte count must fit the 32-bit prefix.
constexpr UINT kMaxChars = (UINT32_MAX - kHeader - sizeof(OLECHAR)) / sizeof(OLECHAR);

std::byte* BlockOf(BSTR s) {
    return reinterpret_cast<std::byte*>(s) - kHeader;
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
    if (cch > kMaxChars)
        return nullptr;
    const std::size_t bytes = std::size_t{cch} * sizeof(OLECHAR);
    auto* block = static_cast<std::byte*>(std::malloc(kHeader + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const auto byteCount = static_cast<std::uint32_t>(bytes);
    std::memcpy(block + kHeader - sizeof byteCount, &byteCount, sizeof byteCount);
    auto* chars = reinterpret_cast<BSTR>(block + kHeader);
    if (pch)
        std::memcpy(chars, pch, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[cch] = 0;
    return chars;
}

BSTR SysAllocString(LPCOLESTR psz) {
    if (!psz)
        return nullptr;
    std::size_t n = 0;
    while (psz[n])
        ++n;
    if (n > kMaxChars)
        return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(n));
}

void SysFreeString(BSTR bstr) {
    if (bstr)
        std::free(BlockOf(bstr));
}

UINT SysStringLen(BSTR bstr) {
    if (!bstr)
        return 0;
    std::uint32_t byteCount = 0;
    std::memcpy(&byteCount, BlockOf(bstr) + kHeader - sizeof byteCount, sizeof byteCount);
    return byteCount / sizeof(OLECHAR);
}
