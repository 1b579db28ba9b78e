// Small text helpers of the command line: case-blind comparison and C-library-like number
// reading without undefined behaviour on overflow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik {

bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view ending);
bool StartsWithNoCase(std::string_view text, std::string_view start);

// Like atoi: leading blanks, an optional sign, then decimal digits; 0 when there is no
// number. Values beyond the 32-bit range saturate.
std::int32_t ReadDecimal(std::string_view text);
// Like scanning with "%x": leading blanks, an optional "0x", then hexadecimal digits; 0
// when there is no number. Only the low 32 bits are kept.
std::uint32_t ReadHex(std::string_view text);

// The path's file name without directory and extension; "/" and "\" both separate
// directories.
std::string FileBaseName(std::string_view path);
// The path's file name with its extension, without directory.
std::string FileNameOnly(std::string_view path);

// The text with control characters as "?", as a terminal may be shown it.
std::string PrintableText(std::string_view text);

// The output path that names standard output.
inline constexpr char kStandardOutputName[] = "-";

// The typeinfo-name without a trailing "\N" resource number (lib.dll\2 names resource 2).
std::string_view WithoutResourceNumber(std::string_view name);
// The module file's base name: the output file's, or the library's for standard output.
std::string OutputBaseName(const std::string& outputPath, std::string_view library);

} // namespace tarvik
