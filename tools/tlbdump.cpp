// tlbdump [-32] [-records] FILE[\N]: loads a type library with the platform layer's reader and
// prints everything its ITypeLib and ITypeInfo objects show, one fact per line; with -records,
// only the size and field offsets of each record and union (tools/record_layouts.h).
// Exit status: 0 loaded (or --help shown), 2 load failed (the dump says why), 1 usage or
// output error. A development tool: it is not installed with the program.
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "platform/api/registry_typelib.h"
#include "platform/api/run_environment.h"
#include "platform/api/typelib_loader.h"
#include "tools/record_layouts.h"
#include "tools/typelib_dump.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace tarvik;

namespace {

constexpr const char* kUsage =
    "usage: tlbdump [-32] [-records] FILE[\\N]\n"
    "Loads the type library FILE (or resource N of a .dll, .ocx or .exe) and prints what its\n"
    "ITypeLib and ITypeInfo objects show, one fact per line.\n"
    "  -32       in the view of a 32-bit process (pointers of 4 bytes)\n"
    "  -records  only the size and field offsets of each record and union\n"
    "  --help    show this help\n"
    "Exit status: 0 loaded, 1 usage or output error, 2 the load failed (the dump says why).\n";

struct Options {
    bool process32 = false;
    bool records = false;
    const char* path = nullptr;
};

bool IsHelpRequest(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

bool ParseOptions(int argc, char** argv, Options& options) {
    int a = 1;
    for (; a < argc; ++a) {
        if (std::strcmp(argv[a], "-32") == 0)
            options.process32 = true;
        else if (std::strcmp(argv[a], "-records") == 0)
            options.records = true;
        else
            break;
    }
    if (a + 1 != argc)
        return false;
    options.path = argv[a];
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (IsHelpRequest(argc, argv))
        return std::fputs(kUsage, stdout) >= 0 && std::fflush(stdout) == 0 ? tlbdump::kExitLoaded
                                                                          : tlbdump::kExitUsage;
    // The registry and the Wine paths of the environment, as the program has them.
    const CPlatformSession platform(ReadRunEnvironment());
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return tlbdump::kExitUsage;
    }
    // Imports resolve as in a client process: through the registry, then by file name.
    TypeLibLoadOptions loadOptions = RegistryTypeLibLoadOptions();
    loadOptions.pointerSize = options.process32 ? 4 : 8;
    OleString path = FromAnsi(options.path);
    int status = tlbdump::kExitLoadFailed;
    {
        ComPtr<ITypeLib> lib;
        HRESULT hr = LoadTypeLibWithOptions(path.c_str(), loadOptions, lib.Put());
        tlbdump::DumpOutput out(stdout);
        status = options.records ? tlbdump::DumpLoadResultWith("layouts 1",
                                                                tlbdump::DumpRecordLayouts, hr,
                                                                lib.Get(), out)
                                 : tlbdump::DumpLoadResult(hr, lib.Get(), out);
        if (!out.Flush()) {
            std::fputs("tlbdump: could not write the dump\n", stderr);
            return tlbdump::kExitUsage;
        }
    }
    return status;
}
