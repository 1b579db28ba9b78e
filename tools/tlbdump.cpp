// tlbdump [-32] [-records] FILE[\N]: loads a type library with the platform layer's reader and
// prints everything its ITypeLib and ITypeInfo objects show, one fact per line; with -records,
// only the size and field offsets of each record and union (tools/record_layouts.h).
// Exit status: 0 loaded, 2 load failed (the dump says why), 1 usage or output error.
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "platform/api/registry_typelib.h"
#include "platform/api/typelib_loader.h"
#include "tools/record_layouts.h"
#include "tools/typelib_dump.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace tarvik;

namespace {

struct Options {
    bool process32 = false;
    bool records = false;
    const char* path = nullptr;
};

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
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs("usage: tlbdump [-32] [-records] FILE[\\N]\n", stderr);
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
