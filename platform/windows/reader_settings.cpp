// The reader's load options and the path and registry helpers of platform/api/, for the real
// services: the system loads libraries in the view of this process, never registers them
// here (LoadTypeLibEx with REGKIND_NONE; plain LoadTypeLib registers every library it loads),
// finds imported libraries through its own registry and takes Windows paths as they are.
#include "platform/api/registry.h"
#include "platform/api/registry_typelib.h"
#include "platform/api/run_environment.h"
#include "platform/api/typelib_loader.h"
#include "platform/api/winpath.h"

#include <cctype>
#include <cstdlib>

// The system does not say where a library is damaged.
HRESULT LoadTypeLibWithOptions(LPCOLESTR szFile, const TypeLibLoadOptions&, ITypeLib** pptlib,
                               std::optional<TypeLibDamage>* damage) {
    if (damage)
        damage->reset();
    if (!pptlib)
        return E_INVALIDARG;
    *pptlib = nullptr;
    if (!szFile)
        return E_INVALIDARG;
    return LoadTypeLibEx(szFile, REGKIND_NONE, pptlib);
}

std::vector<std::string> DefaultTypeLibSystemDirectories(const TypeLibLoadOptions&) {
    char folder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
        return {};
    return {std::string(folder, length)};
}

TypeLibLoadOptions RegistryTypeLibLoadOptions() {
    TypeLibLoadOptions options;
    options.pointerSize = static_cast<int>(sizeof(void*));
    return options;
}

// The system's registry, locale and folders answer on Windows: only the date that build
// tools set is read here.
RunEnvironment ReadRunEnvironment() {
    RunEnvironment environment;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"))
        environment.sourceDateEpoch = epoch;
    return environment;
}

bool IsWindowsPath(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) &&
           path[1] == ':';
}

std::string ResolveWindowsPath(const std::string& path) {
    return path;
}

// The system does not tell which import failed to load: the reference is named by what it is.
std::string MissingImportOfReference(ITypeInfo* info, HREFTYPE href) {
    if (!info)
        return {};
    ITypeInfo* referenced = nullptr;
    const HRESULT hr = info->GetRefTypeInfo(href, &referenced);
    if (referenced)
        referenced->Release();
    return hr == TYPE_E_CANTLOADLIBRARY ? "an imported library" : std::string();
}
