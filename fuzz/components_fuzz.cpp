// libFuzzer target: arbitrary bytes as the component file of a command-line run over the
// fixture library of every component kind, in each of the three kinds: the file is read,
// its entries matched against the catalogue, and the module of what they kept generated
// (into /dev/null).
#include "fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvik::fuzz;
    static const ScratchFolder folder;
    const std::string components = folder.Write("components.txt", AsText(data, size));
    for (const char* kind : {"/KIND:COM", "/KIND:AUTO", "/KIND:DLL"})
        RunProgram({"/TEST", kind, "/COMPONENTS:" + components, "/SOURCE:shapes.f90",
                    FixtureLibrary()});
    return 0;
}
