// The fixture libraries compiled by the build, and whole files read back.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::test {

// The type library compiled from fixtures/idl/<name>.idl for arch ("win32" or "win64"), or
// from fixtures/imports/<name>.idl for "imports".
std::string FixtureLibraryPath(std::string_view arch, std::string_view name);

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

} // namespace tarvik::test
