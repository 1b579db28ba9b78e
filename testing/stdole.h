// The stdole2 library that the fixtures import, found where widl found it when they were
// compiled, as a registered library would be found.
#pragma once

#include "platform/api/typelib_loader.h"

#include <string>

namespace tarvik::test {

// The stdole2.tlb the fixtures were compiled against; empty when the build found none.
std::string StdoleTypeLibPath();

// Finds stdole2 by its registration; every other library is not registered.
class StdoleLookup : public ITypeLibRegistryLookup {
public:
    std::string FindTypeLibPath(const GUID& libraryId, WORD major, WORD minor, LCID lcid) override;
};

// Load options whose registry lookup is a StdoleLookup.
TypeLibLoadOptions StdoleLoadOptions();

} // namespace tarvik::test
