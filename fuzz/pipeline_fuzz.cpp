// libFuzzer target: arbitrary bytes as the file a command-line run is given (a type library
// or a PE file carrying some), through the whole program in each of the three kinds: the
// library loaded, its components listed and collected into the symbol table, the module
// generated (into /dev/null).
#include "fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvik::fuzz;
    static const ScratchFolder folder;
    const std::string library = folder.Write("input.tlb", AsText(data, size));
    for (const char* kind : {"/KIND:COM", "/KIND:AUTO", "/KIND:DLL"})
        RunProgram({"/TEST", kind, "/SOURCE:input.f90", library});
    return 0;
}
