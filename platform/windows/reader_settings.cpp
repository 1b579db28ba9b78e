// The type-library reader's settings and the path and registry helpers of the portable
// layer, for the real services: the system finds imported libraries through its own
// registry, reads libraries in the view of this process and takes Windows paths as they are.
#include "platform/api/registry.h"
#include "platform/api/registry_typelib.h"
#include "platform/api/typelib_loader.h"
#include "platform/api/winpath.h"

#include <cctype>

void SetTypeLibRegistryLookup(ITypeLibRegistryLookup*) {}

void SetTypeLibPointerSize(int) {}

int TypeLibPointerSize() {
    return static_cast<int>(sizeof(void*));
}

void SetTypeLibPathResolver(TypeLibPathResolver) {}

void SetTypeLibSystemDirectories(std::optional<std::vector<std::string>>) {}

std::vector<std::string> TypeLibSystemDirectories() {
    char folder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
        return {};
    return {std::string(folder, length)};
}

void InstallRegistryTypeLibLookup() {}

void ReloadRegistry() {}

std::string WinePrefixDirectory() {
    return {};
}

bool IsWindowsPath(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) &&
           path[1] == ':';
}

std::string ResolveWindowsPath(const std::string& path) {
    return path;
}
