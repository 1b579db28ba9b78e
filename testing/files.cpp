/*
 * Forms fixture paths as TARVIK_FIXTURE_DIR/arch/name.tlb and reads whole files as unchanged
 * bytes.
 */
#include "testing/files.h"

#include <fstream>
#include <iterator>

namespace tarvik::test {

std::string FixtureLibraryPath(std::string_view arch, std::string_view name) {
    return std::string(TARVIK_FIXTURE_DIR) + "/" + std::string(arch) + "/" + std::string(name) +
           ".tlb";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that did not open is at its end at once, which gives the empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace tarvik::test
