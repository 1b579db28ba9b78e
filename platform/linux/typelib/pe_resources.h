// Finding the bytes of a TYPELIB resource in a PE32 or PE32+ image.
#pragma once

#include "format/byte_reader.h"

#include <optional>
#include <vector>

namespace tarvik::typelib {

enum class PeResourceResult {
    NotAnImage, // no PE signature: the caller treats the file as a plain type library
    Found,
    Missing, // a PE image without that resource, or with a damaged resource directory
};

struct PeResource {
    PeResourceResult result = PeResourceResult::NotAnImage;
    ByteView bytes;
};

// The TYPELIB resource with the given number (its id at the name level of the directory).
PeResource FindTypeLibResource(const ByteView& image, unsigned number);

// The numbers of the TYPELIB resources of a PE image, in directory order (none when its
// resource directory is damaged); nothing when image is not a PE image.
std::optional<std::vector<unsigned>> TypeLibResourceNumbers(const ByteView& image);

} // namespace tarvik::typelib
