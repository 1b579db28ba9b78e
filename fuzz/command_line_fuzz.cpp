// libFuzzer target: arbitrary bytes as the program's arguments, separated by NUL bytes, and
// the whole program run on them as from a shell: the grammar, the typeinfo-name resolved
// (files, Windows paths through a Wine prefix that registers the fixture library, class ids
// and ProgIDs), the component file read, the module generated. Whatever file the arguments
// name for the output, the module goes to /dev/null.
#include "fuzz/fuzz_support.h"

#include <string>
#include <vector>

namespace tarvik::fuzz {
namespace {

std::vector<std::string> SplitArguments(std::string_view bytes) {
    std::vector<std::string> args;
    while (true) {
        const std::size_t end = bytes.find('\0');
        args.emplace_back(bytes.substr(0, end));
        if (end == std::string_view::npos)
            return args;
        bytes.remove_prefix(end + 1);
    }
}

} // namespace
} // namespace tarvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvik::fuzz;
    static const ScratchFolder folder;
    static const bool prefixMade = (MakeFixturePrefix(folder), true);
    (void)prefixMade;
    RunProgram(SplitArguments(AsText(data, size)));
    return 0;
}
