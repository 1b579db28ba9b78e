/*
 * Answers type library lookups for stdole2 alone, with the path fixed at build time.
 */
#include "testing/stdole.h"

#include <memory>

namespace tarvik::test {

std::string StdoleTypeLibPath() {
    return TARVIK_STDOLE2_TLB;
}

// Version and locale are ignored, so any request for the stdole2 GUID matches; other GUIDs get an
// empty path.
std::string StdoleLookup::FindTypeLibPath(const GUID& libraryId, WORD, WORD, LCID) {
    static const GUID stdole = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    return libraryId == stdole ? StdoleTypeLibPath() : std::string();
}

TypeLibLoadOptions StdoleLoadOptions() {
    TypeLibLoadOptions options;
    options.registryLookup = std::make_shared<StdoleLookup>();
    return options;
}

} // namespace tarvik::test
