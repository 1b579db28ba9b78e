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

// The system does not tell which file it found for an import that did not load.
std::string UnloadableImportOfReference(ITypeInfo*, HREFTYPE) {
    return {};
}

// Nor which files a library and its imports were read from.
std::vector<std::string> TypeLibFilesRead(ITypeLib*) {
    return {};
}

namespace {

BOOL CALLBACK AddResourceNumber(HMODULE, LPCSTR, LPSTR name, LONG_PTR numbers) {
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<unsigned>*>(numbers)->push_back(
            static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

} // namespace

std::optional<std::vector<unsigned>> TypeLibResourcesOfFile(const std::string& path) {
    const HMODULE image = LoadLibraryExA(path.c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image)
        return std::nullopt;
    std::vector<unsigned> numbers;
    EnumResourceNamesA(image, "TYPELIB", AddResourceNumber, reinterpret_cast<LONG_PTR>(&numbers));
    FreeLibrary(image);
    return numbers;
}
