// Finding the bytes of a TYPELIB resource in a PE32 or PE32+ image.
#pragma once

#include "format/byte_reader.h"

#include <optional>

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

} // namespace tarvik::typelib
