// Finding and loading the Qt rendering's module; built into the program, without Qt.
#include "ui/qt/qt_backend_module.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tarvik::dialog {

namespace {

std::vector<std::string> ModuleCandidates() {
    std::vector<std::string> candidates;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        candidates.push_back((self.parent_path() / kQtBackendModule).string());
        // An installation moved as a whole: bin/tarvik beside lib/tarvik/.
        candidates.push_back(
            (self.parent_path().parent_path() / TARVIK_MODULE_LIBDIR / "tarvik" / kQtBackendModule)
                .string());
    }
    candidates.push_back(std::string(TARVIK_INSTALL_MODULEDIR) + "/" + kQtBackendModule);
    return candidates;
}

} // namespace

std::unique_ptr<CDialogBackend> LoadQtDialogBackend() {
    std::string failure;
    for (const std::string& path : ModuleCandidates()) {
        // Never closed: Qt cannot be unloaded once started.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (const char* why = dlerror(); failure.empty() && why)
                failure = why;
            continue;
        }
        using Entry = CDialogBackend* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(module, kQtBackendEntry));
        if (entry)
            return std::unique_ptr<CDialogBackend>(entry());
        failure = path + ": no " + kQtBackendEntry;
    }
    std::fprintf(stderr, "tarvik: warning: the wizard's windows cannot be shown: %s\n",
                 failure.c_str());
    return nullptr;
}

} // namespace tarvik::dialog
