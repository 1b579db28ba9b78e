/*
 * Builds a PE image in memory. The resource section is laid out first in a buffer of its own:
 * directories for type, name and language, then the data entries, the type name and the library
 * bytes. The headers are written next, since they need the section's final size, and the section
 * is appended to them. Offsets inside the section count from its start, but the data entries hold
 * image addresses (RVAs).
 */
#include "testing/pe_image.h"

#include <cstring>
#include <string>

namespace tarvik::test {

namespace {

// Little-endian, lowest byte first; the buffer must already reach at + 4.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutU16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace

Bytes BuildPeImage(bool pe32Plus, const std::vector<Bytes>& libraries, const char16_t* typeName) {
    const std::uint32_t sectionRva = 0x1000;
    const std::size_t sectionFile = 0x200;
    Bytes rsrc;
    const auto put32 = [&](std::size_t at, std::uint32_t v) { PutU32(rsrc, at, v); };
    // Appends a zeroed directory table of 16 bytes plus 8 for each entry and returns its offset,
    // so dir(1, 0) takes 24 bytes. The entries are filled in further down, once the offsets they
    // point to are known.
    const auto dir = [&](std::uint16_t named, std::uint16_t ids) {
        const std::size_t at = rsrc.size();
        rsrc.resize(at + 16 + 8 * (named + ids));
        PutU16(rsrc, at + 12, named);
        PutU16(rsrc, at + 14, ids);
        return at;
    };
    const std::size_t n = libraries.size();
    const std::size_t root = dir(1, 0);
    const std::size_t names = dir(0, static_cast<std::uint16_t>(n));
    std::vector<std::size_t> languages, entries;
    for (std::size_t i = 0; i < n; ++i)
        languages.push_back(dir(0, 1));
    for (std::size_t i = 0; i < n; ++i) {
        entries.push_back(rsrc.size());
        rsrc.resize(rsrc.size() + 16);
    }
    // A resource name is a 16-bit length followed by its UTF-16 units with no terminator; TYPELIB
    // takes 2 + 14 = 16 bytes.
    const std::size_t typeNameAt = rsrc.size();
    const std::size_t nameLength = std::char_traits<char16_t>::length(typeName);
    rsrc.resize(typeNameAt + 2 + 2 * nameLength);
    PutU16(rsrc, typeNameAt, static_cast<std::uint16_t>(nameLength));
    for (std::size_t i = 0; i < nameLength; ++i)
        PutU16(rsrc, typeNameAt + 2 + 2 * i, typeName[i]);
    // The high bit marks the first field as the offset of a name string and the second as the
    // offset of a subdirectory. Numbered entries and the links to data entries leave it clear.
    put32(root + 16, 0x80000000u | static_cast<std::uint32_t>(typeNameAt));
    put32(root + 20, 0x80000000u | static_cast<std::uint32_t>(names));
    for (std::size_t i = 0; i < n; ++i) {
        put32(names + 16 + 8 * i, static_cast<std::uint32_t>(i + 1));
        put32(names + 20 + 8 * i, 0x80000000u | static_cast<std::uint32_t>(languages[i]));
        put32(languages[i] + 16, 0);
        put32(languages[i] + 20, static_cast<std::uint32_t>(entries[i]));
        // Data starts on a multiple of 8. With one library and the default type name it starts at
        // offset 104, which needs no padding, and its address is 0x1068.
        rsrc.resize((rsrc.size() + 7) & ~std::size_t(7));
        put32(entries[i], sectionRva + static_cast<std::uint32_t>(rsrc.size()));
        put32(entries[i] + 4, static_cast<std::uint32_t>(libraries[i].size()));
        rsrc.insert(rsrc.end(), libraries[i].begin(), libraries[i].end());
    }
    // Zero-filled, so header fields not set below read as 0. The headers end at 0x170 at most,
    // within these 0x200 bytes.
    Bytes image(sectionFile);
    image[0] = 'M';
    image[1] = 'Z';
    PutU32(image, 0x3C, 0x40);
    PutU32(image, 0x40, 0x00004550);
    const std::uint16_t optionalSize = pe32Plus ? 240 : 224;
    PutU16(image, 0x44 + 2, 1);
    PutU16(image, 0x44 + 16, optionalSize);
    const std::size_t opt = 0x58;
    PutU16(image, opt, pe32Plus ? 0x20B : 0x10B);
    // Both header sizes leave room for 16 directories of 8 bytes: 240 - 112 = 224 - 96 = 128. The
    // count sits just before them, and the resource directory is the third, hence dirs + 16.
    const std::size_t dirs = opt + (pe32Plus ? 112 : 96);
    PutU32(image, dirs - 4, 16);
    PutU32(image, dirs + 16, sectionRva);
    PutU32(image, dirs + 20, static_cast<std::uint32_t>(rsrc.size()));
    const std::size_t section = opt + optionalSize;
    std::memcpy(&image[section], ".rsrc", 5);
    PutU32(image, section + 8, static_cast<std::uint32_t>(rsrc.size()));
    PutU32(image, section + 12, sectionRva);
    PutU32(image, section + 16, static_cast<std::uint32_t>(rsrc.size()));
    PutU32(image, section + 20, static_cast<std::uint32_t>(sectionFile));
    image.insert(image.end(), rsrc.begin(), rsrc.end());
    return image;
}

std::string PeImageText(const std::vector<std::string>& libraries) {
    std::vector<Bytes> bytes;
    for (const std::string& library : libraries)
        bytes.emplace_back(library.begin(), library.end());
    const Bytes image = BuildPeImage(true, bytes);
    return std::string(image.begin(), image.end());
}

} // namespace tarvik::test
