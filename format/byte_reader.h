// Failures: a read that does not fit gives nothing (std::nullopt); nothing in format/ throws.
// A bounds-checked little-endian view over untrusted bytes: every read says whether it fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tarvik::typelib {

class ByteView {
public:
    ByteView() = default;
    // Keeps a span and copies nothing, so the caller's bytes must outlive this view and each view
    // made from it.
    explicit ByteView(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t Size() const { return m_bytes.size(); }
    std::span<const std::uint8_t> Bytes() const { return m_bytes; }

    // The length is compared with what remains after the offset, since adding the two could
    // overflow. The earlier tests keep that subtraction from wrapping. With 10 bytes, offset 8 and
    // length 2 fit (2 <= 2), length 3 does not, and offset 10 with length 0 does.
    bool Contains(std::int64_t offset, std::int64_t length) const {
        return offset >= 0 && length >= 0 && static_cast<std::uint64_t>(offset) <= m_bytes.size() &&
               static_cast<std::uint64_t>(length) <= m_bytes.size() - offset;
    }

    std::optional<std::uint8_t> U8(std::int64_t offset) const {
        if (!Contains(offset, 1))
            return std::nullopt;
        return m_bytes[static_cast<std::size_t>(offset)];
    }
    std::optional<std::uint16_t> U16(std::int64_t offset) const {
        if (!Contains(offset, 2))
            return std::nullopt;
        // Low byte first: 34 12 gives 0x1234.
        return static_cast<std::uint16_t>(At(offset) | At(offset + 1) << 8);
    }
    std::optional<std::uint32_t> U32(std::int64_t offset) const {
        if (!Contains(offset, 4))
            return std::nullopt;
        return static_cast<std::uint32_t>(At(offset)) |
               static_cast<std::uint32_t>(At(offset + 1)) << 8 |
               static_cast<std::uint32_t>(At(offset + 2)) << 16 |
               static_cast<std::uint32_t>(At(offset + 3)) << 24;
    }
    std::optional<std::uint64_t> U64(std::int64_t offset) const {
        const auto lo = U32(offset);
        // Each half is checked by its own read, and both must fit: in a 10-byte view, offset 4 has
        // its low half but not the high one at 8, so nothing is returned.
        const auto hi = U32(offset + 4);
        if (!lo || !hi)
            return std::nullopt;
        return static_cast<std::uint64_t>(*hi) << 32 | *lo;
    }
    std::optional<std::int16_t> I16(std::int64_t offset) const {
        const auto v = U16(offset);
        // Reuses the unsigned read and keeps its bits: FF FF is read as 65535 and returned as -1.
        return v ? std::optional<std::int16_t>(static_cast<std::int16_t>(*v)) : std::nullopt;
    }
    std::optional<std::int32_t> I32(std::int64_t offset) const {
        const auto v = U32(offset);
        return v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
    }
    // The sub-view [offset, offset + length), or nothing when it does not fit.
    std::optional<ByteView> Sub(std::int64_t offset, std::int64_t length) const {
        if (!Contains(offset, length))
            return std::nullopt;
        // The new view shares the same bytes, but its offsets count from zero again.
        return ByteView(
            m_bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
    }

private:
    // Has no bounds check, so callers test Contains first. The byte is widened to 32 unsigned
    // bits, so shifting it by 24 stays well defined.
    std::uint32_t At(std::int64_t offset) const {
        return m_bytes[static_cast<std::size_t>(offset)];
    }

    std::span<const std::uint8_t> m_bytes;
};

} // namespace tarvik::typelib
