// The stages of one generation over a large type library, each on its own, and the whole of
// them: loading the library, listing its components (the catalogues), building the symbol
// table, and generating the module into a sink that only counts. The library is mshtml.tlb of
// Wine unless TARVIK_BENCH_TLB names another file; the argument is the kind (0 COM, 1 AUTO).
#include "generator/module_generator.h"
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "symtab/symtab.h"
#include "templates/template_writer.h"
#include "typeinfo/component_catalogue.h"
#include "typeinfo/type_info_reader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

using namespace tarvik;

namespace {

std::string LibraryPath() {
    if (const char* path = std::getenv("TARVIK_BENCH_TLB"); path && *path)
        return path;
    return "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/mshtml.tlb";
}

// Widens char by char without decoding, so the path is expected to be ASCII.
OleString WidePath() {
    const std::string path = LibraryPath();
    return {path.begin(), path.end()};
}

// Reads the benchmark's first argument, so only benchmarks registered with Arg may call it.
TYPEKIND LoadKind(const benchmark::State& state) {
    return state.range(0) == 0 ? TKIND_INTERFACE : TKIND_DISPATCH;
}

// On false the benchmark is already marked as skipped, and the caller has to return before it does
// any setup.
bool Usable(benchmark::State& state) {
    if (std::filesystem::is_regular_file(LibraryPath()))
        return true;
    state.SkipWithError(("no such type library: " + LibraryPath()).c_str());
    return false;
}

// Counts what the generator writes and keeps none of it.
struct CountingSink {
    std::size_t bytes = 0;
    std::size_t lines = 0;

    static int Take(CTemplate*, const char* piece, void* context) {
        auto* self = static_cast<CountingSink*>(context);
        const std::size_t length = std::strlen(piece);
        self->bytes += length;
        // Counts pieces that end in a newline, not the newlines inside them: "a\nb\n" in one piece
        // adds 1. The length test keeps an empty piece from being read before its start.
        self->lines += length > 0 && piece[length - 1] == '\n';
        return 1;
    }
};

// Owns both component lists of one listing. The destructor clears them, so the early returns after
// a failure need no cleanup of their own.
struct Catalogues {
    ComponentCatalogue components;
    ComponentCatalogue coclasses;

    ~Catalogues() {
        ClearComponents(components);
        ClearComponents(coclasses);
    }
};

// Fills the catalogues that Read and CollectComponents take afterwards. The library pointer is
// local and is released on return; only the catalogues go back to the caller.
bool List(const OleString& path, TYPEKIND kind, Catalogues& catalogues) {
    ComPtr<ITypeLib> lib;
    return CTypeInfoReader()
               .ListComponents(path.c_str(), kind, lib, catalogues.components, catalogues.coclasses)
               .error == ReaderError::None;
}

// Needs the catalogues of an earlier List over the same path and kind.
bool Read(const OleString& path, TYPEKIND kind, const Catalogues& catalogues,
          CSymbolTable& table) {
    return CTypeInfoReader()
               .ReadTypeLibFile(path.c_str(), table, kind, catalogues.components,
                                catalogues.coclasses)
               .error == ReaderError::None;
}

// Takes a table that has already been filled, because the system kind comes from it. A new
// generator for each call keeps generator state from carrying over between iterations. The cast is
// there because GenerateModule takes a non-const table.
void Generate(const CSymbolTable& table, CountingSink& sink) {
    tarvik::CModuleGenerator generator(tarvik::Fortran90());
    generator.SetFixedDate(true);
    generator.SetSysKind(table.GetSysKind());
    generator.SetOutput(&CountingSink::Take, &sink);
    generator.GenerateModule("MSHTML", "mshtml", "! bench\n", const_cast<CSymbolTable&>(table),
                             1);
}

void Load(benchmark::State& state) {
    if (!Usable(state))
        return;
    const OleString path = WidePath();
    // The pointer lives inside the loop, so releasing the library is timed along with loading it.
    for (auto _ : state) {
        ComPtr<ITypeLib> lib;
        // SkipWithError does not leave the loop by itself; the return does.
        if (FAILED(LoadTypeLib(path.c_str(), lib.Put())))
            return state.SkipWithError("LoadTypeLib failed");
        benchmark::DoNotOptimize(lib.Get());
    }
}

void Collection(benchmark::State& state) {
    if (!Usable(state))
        return;
    const OleString path = WidePath();
    for (auto _ : state) {
        // Built and cleared in each iteration, so the time includes freeing the lists.
        Catalogues catalogues;
        if (!List(path, LoadKind(state), catalogues))
            return state.SkipWithError("ListComponents failed");
        benchmark::DoNotOptimize(catalogues.components.size());
    }
}

void SymbolTable(benchmark::State& state) {
    if (!Usable(state))
        return;
    const OleString path = WidePath();
    // The catalogues and the loaded library are made once, outside the timed loop. What is
    // measured is CollectComponents together with the construction and destruction of the table.
    Catalogues catalogues;
    if (!List(path, LoadKind(state), catalogues))
        return state.SkipWithError("ListComponents failed");
    ComPtr<ITypeLib> lib;
    if (FAILED(LoadTypeLib(path.c_str(), lib.Put())))
        return state.SkipWithError("LoadTypeLib failed");
    for (auto _ : state) {
        CSymbolTable table;
        CTypeInfoReader().CollectComponents(lib.Get(), table, LoadKind(state),
                                            catalogues.components, catalogues.coclasses);
        benchmark::DoNotOptimize(table.GetSysKind());
    }
}

void Generation(benchmark::State& state) {
    if (!Usable(state))
        return;
    const OleString path = WidePath();
    Catalogues catalogues;
    CSymbolTable table;
    // Listing and reading stay outside the loop, so only Generate is timed; the same table serves
    // every iteration.
    if (!List(path, LoadKind(state), catalogues) || !Read(path, LoadKind(state), catalogues, table))
        return state.SkipWithError("the library cannot be read");
    CountingSink sink;
    for (auto _ : state) {
        // Starting from zero leaves the totals of a single run in the sink. Without this, the line
        // counter would grow with the number of iterations.
        sink = {};
        Generate(table, sink);
    }
    state.counters["lines"] = static_cast<double>(sink.lines);
    // The bytes of the last run stand for each run: 1,000 bytes over 3 iterations are reported as
    // 3,000.
    state.SetBytesProcessed(static_cast<std::int64_t>(sink.bytes) * state.iterations());
}

void WholeRun(benchmark::State& state) {
    if (!Usable(state))
        return;
    const OleString path = WidePath();
    CountingSink sink;
    for (auto _ : state) {
        // Unlike in Generation, the catalogues and the table are new in each iteration, so
        // listing, reading, generating and freeing are all timed. The table is declared last and
        // so is destroyed before the catalogues it was read with.
        Catalogues catalogues;
        CSymbolTable table;
        if (!List(path, LoadKind(state), catalogues) ||
            !Read(path, LoadKind(state), catalogues, table))
            return state.SkipWithError("the library cannot be read");
        sink = {};
        Generate(table, sink);
    }
    state.counters["lines"] = static_cast<double>(sink.lines);
}

} // namespace

// Has no argument, since loading does not depend on the kind; Load must therefore not call
// LoadKind.
BENCHMARK(Load)->Unit(benchmark::kMillisecond);
// Each Arg makes a run of its own, told apart in the results as auto:0 and auto:1.
BENCHMARK(Collection)->ArgName("auto")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SymbolTable)->ArgName("auto")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Generation)->ArgName("auto")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeRun)->ArgName("auto")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
