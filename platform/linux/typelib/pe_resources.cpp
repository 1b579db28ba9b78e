// Walks the PE headers to the resource directory and down its three levels (type, name,
// language). Every offset comes from the file and is checked before use.
#include "platform/linux/typelib/pe_resources.h"

#include <cstdint>
#include <vector>

namespace tarvik::typelib {

namespace {

// The bit has two meanings: in nameOrId it marks an offset to a string name instead of a number,
// in target it marks a further directory instead of a data entry.
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
// Bounds the section loop, whose count comes from the file.
constexpr int kMaxSections = 96;

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t extent = 0;
    std::uint32_t rawOffset = 0;
};

struct ResourceSection {
    ByteView image;
    std::vector<Section> sections;
    std::int64_t rootOffset = 0; // file offset of the root directory
};

// Maps an address of the loaded image to its place in the file: with a section at 0x3000 stored at
// 0x1200, address 0x3040 gives 0x1240. Comparing the difference with the extent avoids the 32-bit
// overflow that adding address and extent could cause, and the sum is made in 64 bits for the same
// reason.
std::optional<std::int64_t> FileOffsetOfRva(const ResourceSection& rs, std::uint32_t rva) {
    for (const Section& s : rs.sections) {
        if (rva >= s.virtualAddress && rva - s.virtualAddress < s.extent)
            return static_cast<std::int64_t>(rva - s.virtualAddress) + s.rawOffset;
    }
    return std::nullopt;
}

struct DirectoryEntry {
    std::uint32_t nameOrId = 0;
    std::uint32_t target = 0;
};

// A directory is a 16-byte header, with the counts of named and numbered entries at 12 and 14,
// followed by 8-byte entries. Two named and three numbered entries thus need 40 bytes after the
// header.
std::optional<std::vector<DirectoryEntry>> ReadDirectory(const ResourceSection& rs,
                                                         std::int64_t offset) {
    const auto named = rs.image.U16(offset + 12);
    const auto ids = rs.image.U16(offset + 14);
    if (!named || !ids)
        return std::nullopt;
    const std::int64_t count = *named + *ids;
    // Checked before the reserve, so a false count fails here instead of causing an allocation for
    // entries the file does not hold.
    if (!rs.image.Contains(offset + 16, count * 8))
        return std::nullopt;
    std::vector<DirectoryEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t at = offset + 16 + i * 8;
        const auto nameOrId = rs.image.U32(at);
        const auto target = rs.image.U32(at + 4);
        if (!nameOrId || !target)
            return std::nullopt;
        entries.push_back({*nameOrId, *target});
    }
    return entries;
}

// The stored name is a 16-bit length and then that many UTF-16 units, without a terminator; hence
// the length is compared first and the units start at 2.
bool NameIsTypeLib(const ResourceSection& rs, std::uint32_t nameOffset) {
    static constexpr char kName[] = "TYPELIB";
    // Offsets inside the resource tree count from the root directory, not from the start of the
    // file.
    const std::int64_t at = rs.rootOffset + (nameOffset & ~kSubdirectoryBit);
    const auto length = rs.image.U16(at);
    if (!length || *length != sizeof(kName) - 1)
        return false;
    for (std::size_t i = 0; i < sizeof(kName) - 1; ++i) {
        const auto unit = rs.image.U16(at + 2 + 2 * static_cast<std::int64_t>(i));
        if (!unit)
            return false;
        // Only ASCII letters are folded, which is enough for the name sought.
        char16_t c = *unit;
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != static_cast<char16_t>(kName[i]))
            return false;
    }
    return true;
}

// Gives nothing for an entry that leads to data, so a tree that ends a level too early is treated
// as not found.
std::optional<std::int64_t> SubdirectoryOffset(const ResourceSection& rs, const DirectoryEntry& e) {
    if (!(e.target & kSubdirectoryBit))
        return std::nullopt;
    return rs.rootOffset + (e.target & ~kSubdirectoryBit);
}

// The language level: the only entry, else language 0, else the first.
std::optional<DirectoryEntry> ChooseLanguage(const std::vector<DirectoryEntry>& languages) {
    if (languages.empty())
        return std::nullopt;
    // An entry with a string name is no language number, so its bit is tested too.
    for (const DirectoryEntry& e : languages) {
        if (!(e.nameOrId & kSubdirectoryBit) && e.nameOrId == 0)
            return e;
    }
    return languages.front();
}

// The name level below the TYPELIB type: one entry per resource.
std::optional<std::vector<DirectoryEntry>> TypeLibNames(const ResourceSection& rs) {
    const auto types = ReadDirectory(rs, rs.rootOffset);
    if (!types)
        return std::nullopt;
    for (const DirectoryEntry& e : *types) {
        // The type is stored under a string name, so numbered types are passed over. The first
        // match decides: if it has no subdirectory, the search ends without trying later entries.
        if ((e.nameOrId & kSubdirectoryBit) && NameIsTypeLib(rs, e.nameOrId)) {
            if (const auto namesDir = SubdirectoryOffset(rs, e))
                return ReadDirectory(rs, *namesDir);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Goes from the name level through the language level to the data entry, and gives nothing as soon
// as a step fails.
std::optional<ByteView> ResourceData(const ResourceSection& rs, unsigned number) {
    const auto names = TypeLibNames(rs);
    if (!names)
        return std::nullopt;
    std::optional<std::int64_t> languagesDir;
    for (const DirectoryEntry& e : *names) {
        if (!(e.nameOrId & kSubdirectoryBit) && e.nameOrId == number) {
            languagesDir = SubdirectoryOffset(rs, e);
            break;
        }
    }
    // Covers both a number that is not listed and one whose entry has no language directory.
    if (!languagesDir)
        return std::nullopt;
    const auto languages = ReadDirectory(rs, *languagesDir);
    if (!languages)
        return std::nullopt;
    const auto language = ChooseLanguage(*languages);
    // This is the last level, so a target that is yet another directory is refused.
    if (!language || (language->target & kSubdirectoryBit))
        return std::nullopt;
    // The data entry is found by its offset from the root, but the address it holds is one of the
    // loaded image and must go through the section table.
    const std::int64_t dataEntry = rs.rootOffset + language->target;
    const auto rva = rs.image.U32(dataEntry);
    const auto size = rs.image.U32(dataEntry + 4);
    if (!rva || !size)
        return std::nullopt;
    const auto offset = FileOffsetOfRva(rs, *rva);
    if (!offset)
        return std::nullopt;
    return rs.image.Sub(*offset, *size);
}

// Past the 4-byte signature comes the 20-byte file header, with the section count at 2 and the
// optional header's size at 16; the optional header therefore starts at 24.
std::optional<ResourceSection> LocateResources(const ByteView& image, std::int64_t peOffset) {
    const auto sectionCount = image.U16(peOffset + 4 + 2);
    const auto optionalSize = image.U16(peOffset + 4 + 16);
    const std::int64_t optionalHeader = peOffset + 24;
    const auto magic = image.U16(optionalHeader);
    if (!sectionCount || !optionalSize || !magic || *sectionCount > kMaxSections)
        return std::nullopt;
    // The two header formats, 32-bit (0x10B) and 64-bit (0x20B), keep the number of data
    // directories at different offsets.
    int directoryCountAt = 0;
    if (*magic == 0x10B)
        directoryCountAt = 92;
    else if (*magic == 0x20B)
        directoryCountAt = 108;
    else
        return std::nullopt;
    // Resources are the third directory, so at least three must be declared and lie within the
    // optional header. In the 64-bit form that takes 108 + 4 + 24 = 136 bytes.
    const auto directoryCount = image.U32(optionalHeader + directoryCountAt);
    if (!directoryCount || *directoryCount < 3 ||
        directoryCountAt + 4 + 3 * 8 > static_cast<int>(*optionalSize))
        return std::nullopt;
    const auto resourceRva = image.U32(optionalHeader + directoryCountAt + 4 + 2 * 8);
    if (!resourceRva || *resourceRva == 0)
        return std::nullopt;
    ResourceSection rs;
    rs.image = image;
    // The section table starts where the optional header ends by its declared size, not by the
    // size of a known format.
    const std::int64_t table = optionalHeader + *optionalSize;
    for (int i = 0; i < *sectionCount; ++i) {
        const std::int64_t at = table + i * 40;
        const auto virtualSize = image.U32(at + 8);
        const auto virtualAddress = image.U32(at + 12);
        const auto rawSize = image.U32(at + 16);
        const auto rawOffset = image.U32(at + 20);
        if (!virtualSize || !virtualAddress || !rawSize || !rawOffset)
            return std::nullopt;
        // The larger of the memory and file sizes is the extent, so an address covered by either
        // one is mapped.
        rs.sections.push_back(
            {*virtualAddress, *virtualSize > *rawSize ? *virtualSize : *rawSize, *rawOffset});
    }
    // Must follow the loop, as the lookup needs the sections collected there.
    const auto root = FileOffsetOfRva(rs, *resourceRva);
    if (!root)
        return std::nullopt;
    rs.rootOffset = *root;
    return rs;
}

// The offset of the PE signature, when image is a PE image.
std::optional<std::int64_t> PeSignatureOffset(const ByteView& image) {
    // A PE file starts with the "MZ" mark and keeps the offset of its "PE" signature at 0x3C; both
    // marks must be right.
    const auto mz = image.U16(0);
    const auto peOffset = image.U32(0x3C);
    if (!mz || *mz != 0x5A4D || !peOffset)
        return std::nullopt;
    const auto signature = image.U32(*peOffset);
    if (!signature || *signature != 0x00004550)
        return std::nullopt;
    return *peOffset;
}

} // namespace

// Keeps two failures apart: without a PE signature the result stays at its default, while a PE
// image in which the resource cannot be reached reports Missing.
PeResource FindTypeLibResource(const ByteView& image, unsigned number) {
    PeResource found;
    const auto peOffset = PeSignatureOffset(image);
    if (!peOffset)
        return found;
    found.result = PeResourceResult::Missing;
    const auto rs = LocateResources(image, *peOffset);
    if (!rs)
        return found;
    if (const auto data = ResourceData(*rs, number)) {
        found.result = PeResourceResult::Found;
        found.bytes = *data;
    }
    return found;
}

// Nothing means the image is not PE; a PE image without type libraries gives an empty list.
// Numbers come in directory order, string-named resources are left out, and the data behind a
// number is not looked at.
std::optional<std::vector<unsigned>> TypeLibResourceNumbers(const ByteView& image) {
    const auto peOffset = PeSignatureOffset(image);
    if (!peOffset)
        return std::nullopt;
    std::vector<unsigned> numbers;
    const auto rs = LocateResources(image, *peOffset);
    const auto names = rs ? TypeLibNames(*rs) : std::nullopt;
    if (names)
        for (const DirectoryEntry& e : *names)
            if (!(e.nameOrId & kSubdirectoryBit))
                numbers.push_back(e.nameOrId);
    return numbers;
}

} // namespace tarvik::typelib
