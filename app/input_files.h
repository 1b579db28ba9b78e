// The files a run reads, so that the output file is never one of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct RunEnvironment;
struct TypeLibDamage;

namespace tarvik {

// The .reg files the registry reads: those of TARVIK_REGFILES and the Wine prefix's.
std::vector<std::string> RegistryInputFiles(const RunEnvironment& environment);

// The first of inputs that is the file output names, or the partial file beside it (the same
// file once links are followed, so hard and symbolic links count); empty when none is, or
// neither is there.
std::string InputNamedByOutput(const std::string& output, const std::vector<std::string>& inputs);

// Why the type library named by pathText (as given: a Windows path, a "\N" resource number)
// could not be read, as a text to follow the message: not found, a folder that may not be
// searched, a folder, too large, permission denied, a program file without that resource
// (with the ones it holds), a resource number 0, damaged (where, when the reader told it), or
// not a library at all.
std::string TypeLibFileReason(const std::string& pathText,
                              const std::optional<TypeLibDamage>& damage);

} // namespace tarvik
