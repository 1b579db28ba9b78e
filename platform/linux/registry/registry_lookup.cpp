// Connects the type-library reader to the registry: imported libraries are found by their
// registration, and Windows paths given to the reader name files of the Wine prefix.
#include "platform/api/registry_typelib.h"
#include "platform/api/typelib_loader.h"
#include "platform/api/winpath.h"

#include <memory>

namespace {

class RegistryTypeLibLookup final : public ITypeLibRegistryLookup {
public:
    std::string FindTypeLibPath(const GUID& libraryId, WORD major, WORD minor, LCID lcid) override {
        return FindTypeLibFile(libraryId, major, minor, lcid).value_or(std::string());
    }
};

} // namespace

TypeLibLoadOptions RegistryTypeLibLoadOptions() {
    TypeLibLoadOptions options;
    options.registryLookup = std::make_shared<RegistryTypeLibLookup>();
    options.pathResolver = ResolveWindowsPath;
    return options;
}
