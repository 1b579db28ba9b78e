// Hand-made program files for the tests: a PE image that holds type libraries as resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::test {

using Bytes = std::vector<std::uint8_t>;

// A minimal PE image whose only section holds a resource directory with the given
// resources of type typeName, numbered 1, 2, ... (language 0).
Bytes BuildPeImage(bool pe32Plus, const std::vector<Bytes>& libraries,
                   const char16_t* typeName = u"TYPELIB");

// The same as a PE32+ image of TYPELIB resources, in a string.
std::string PeImageText(const std::vector<std::string>& libraries);

} // namespace tarvik::test
