// Loading a large type library and walking every description it has, as tlbdump does.
// The library is mshtml.tlb of Wine unless TARVIK_BENCH_TLB names another file.
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "tools/typelib_dump.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string LibraryPath() {
    // A variable that is set but empty counts as unset, so the default path is returned for it
    // too.
    if (const char* path = std::getenv("TARVIK_BENCH_TLB"); path && *path)
        return path;
    return "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/mshtml.tlb";
}

// Converts each char by itself, with no decoding, which suits ASCII paths.
OleString WidePath(const std::string& path) {
    return {path.begin(), path.end()};
}

bool Usable(benchmark::State& state, const std::string& path) {
    if (std::filesystem::is_regular_file(path))
        return true;
    // Marks the run as failed with a reason; the caller must then return without entering its
    // timed loop.
    state.SkipWithError(("no such type library: " + path).c_str());
    return false;
}

void LoadOnly(benchmark::State& state) {
    std::string path = LibraryPath();
    if (!Usable(state, path))
        return;
    OleString wide = WidePath(path);
    for (auto _ : state) {
        // Scoped to one iteration, so each load fills a new pointer and its destruction is part of
        // the measured time.
        ComPtr<ITypeLib> lib;
        HRESULT hr = LoadTypeLib(wide.c_str(), lib.Put());
        if (FAILED(hr)) {
            state.SkipWithError("LoadTypeLib failed");
            return;
        }
        benchmark::DoNotOptimize(lib.Get());
    }
}

void LoadAndWalk(benchmark::State& state) {
    std::string path = LibraryPath();
    if (!Usable(state, path))
        return;
    OleString wide = WidePath(path);
    std::size_t lines = 0;
    for (auto _ : state) {
        ComPtr<ITypeLib> lib;
        HRESULT hr = LoadTypeLib(wide.c_str(), lib.Put());
        tarvik::tlbdump::DumpOutput out(tarvik::tlbdump::DumpOutput::Mode::Discard);
        // The load result is not tested here first: DumpLoadResult takes failures too, and only
        // kExitLoaded lets the run go on.
        if (tarvik::tlbdump::DumpLoadResult(hr, lib.Get(), out) != tarvik::tlbdump::kExitLoaded) {
            state.SkipWithError("LoadTypeLib failed");
            return;
        }
        lines = out.LinesWritten();
    }
    // Set once after the loop from the last iteration's count, so the number does not grow with
    // the iterations.
    state.counters["lines"] = static_cast<double>(lines);
}

} // namespace

BENCHMARK(LoadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndWalk)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
