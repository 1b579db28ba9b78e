// Member lookups of the type-information objects, and whole command-line runs, over
// synthetic libraries that grow (made with widl at build time by bench/synthetic-idl): one
// interface of 2,000 to 32,000 methods, one enumeration of 2,500 to 30,000 members, 31 to
// 500 interfaces of 64 methods each, and one interface of 16,000 to 64,000 methods whose
// names differ only in case or whose member ids are all the same. The items counted are
// members; when every lookup takes the same time whatever the library's size, items per
// second stay the same across the sizes of one shape. RepeatedTypeLoad loads a library whose
// one large type the type-offset table lists 250 to 1,000 times (bench/repeat-type) and
// tells the heap bytes the loaded library holds.
#include "app/tarvik_app.h"
#include "app/user_interface.h"
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "platform/api/run_environment.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <malloc.h>
#include <string>
#include <vector>

#ifndef TARVIK_SYNTHETIC_DIR
#define TARVIK_SYNTHETIC_DIR "bench/synthetic"
#endif

using namespace tarvik;

namespace {

constexpr const char* kShapes[] = {"methods", "enum", "interfaces", "casenames", "sharedid"};
constexpr const char* kKinds[] = {"/KIND:COM", "/KIND:AUTO", "/KIND:DLL"};

std::string SyntheticLibrary(std::int64_t shape, std::int64_t count) {
    return std::string(TARVIK_SYNTHETIC_DIR) + "/" + kShapes[shape] + "-" +
           std::to_string(count) + ".tlb";
}

bool Usable(benchmark::State& state, const std::string& path) {
    if (std::filesystem::is_regular_file(path))
        return true;
    state.SkipWithError(("no such type library: " + path).c_str());
    return false;
}

// What the reader asks of one member: its name and documentation, its names with the
// parameters', and its id back from its name.
void LookUpMember(ITypeInfo* info, MEMBERID memid) {
    BSTR name = nullptr;
    BSTR doc = nullptr;
    info->GetDocumentation(memid, &name, &doc, nullptr, nullptr);
    BSTR names[8] = {};
    UINT count = 0;
    info->GetNames(memid, names, 8, &count);
    for (UINT k = 0; k < count; ++k)
        SysFreeString(names[k]);
    MEMBERID found = MEMBERID_NIL;
    if (name)
        info->GetIDsOfNames(&name, 1, &found);
    benchmark::DoNotOptimize(found);
    SysFreeString(name);
    SysFreeString(doc);
}

// Looks up every member of every type; gives the number of members.
std::int64_t LookUpEveryMember(ITypeLib* lib) {
    std::int64_t members = 0;
    for (UINT t = 0; t < lib->GetTypeInfoCount(); ++t) {
        ComPtr<ITypeInfo> info;
        TYPEATTR* attr = nullptr;
        if (FAILED(lib->GetTypeInfo(t, info.Put())) || FAILED(info->GetTypeAttr(&attr)))
            continue;
        for (UINT i = 0; i < attr->cFuncs; ++i) {
            FUNCDESC* func = nullptr;
            if (FAILED(info->GetFuncDesc(i, &func)))
                continue;
            LookUpMember(info.Get(), func->memid);
            info->ReleaseFuncDesc(func);
            ++members;
        }
        for (UINT i = 0; i < attr->cVars; ++i) {
            VARDESC* var = nullptr;
            if (FAILED(info->GetVarDesc(i, &var)))
                continue;
            LookUpMember(info.Get(), var->memid);
            info->ReleaseVarDesc(var);
            ++members;
        }
        info->ReleaseTypeAttr(attr);
    }
    return members;
}

void MemberLookups(benchmark::State& state) {
    const std::string path = SyntheticLibrary(state.range(0), state.range(1));
    if (!Usable(state, path))
        return;
    const OleString wide(path.begin(), path.end());
    ComPtr<ITypeLib> lib;
    if (FAILED(LoadTypeLib(wide.c_str(), lib.Put()))) {
        state.SkipWithError("LoadTypeLib failed");
        return;
    }
    std::int64_t members = 0;
    for (auto _ : state)
        members = LookUpEveryMember(lib.Get());
    state.SetItemsProcessed(members * static_cast<std::int64_t>(state.iterations()));
    state.SetLabel(kShapes[state.range(0)]);
}

class QuietInterface : public CUserInterface {
public:
    void ShowMessage(const std::string&) override { ++m_messages; }
    void ShowInformation(const std::string&) override {}
    void ShowHelp(const std::string&) override {}
    int m_messages = 0;
};

// One run of the program, the module going to /dev/null.
void CommandLineRun(benchmark::State& state) {
    const std::string path = SyntheticLibrary(state.range(0), state.range(1));
    if (!Usable(state, path))
        return;
    const std::vector<const char*> args{"tarvik", "/TEST", kKinds[state.range(2)],
                                        "/SOURCE:/dev/null", "/MODULE:synthetic", path.c_str()};
    const CPlatformSession platform(ReadRunEnvironment()); // as the program's main has it
    for (auto _ : state) {
        QuietInterface ui;
        CTarvikApp app(ui, platform.Environment());
        app.InitInstance(static_cast<int>(args.size()), args.data());
        if (app.ExitCode() != kExitSuccess) {
            state.SkipWithError("the run failed");
            return;
        }
    }
    state.SetItemsProcessed(state.range(1) * static_cast<std::int64_t>(state.iterations()));
    state.SetLabel(std::string(kShapes[state.range(0)]) + " " + (kKinds[state.range(2)] + 6));
}

void Sizes(benchmark::internal::Benchmark* b, bool withKinds) {
    const std::vector<std::int64_t> sizes[] = {{2000, 4000, 8000, 16000, 32000},
                                               {2500, 5000, 10000, 20000, 30000},
                                               {2000, 4000, 8000, 16000, 32000},
                                               {16000, 32000, 64000},
                                               {16000, 32000, 64000}};
    for (std::int64_t shape = 0; shape < 5; ++shape)
        for (std::int64_t count : sizes[shape]) {
            if (!withKinds) {
                b->Args({shape, count});
                continue;
            }
            // The enumeration reaches the module in every kind; the interfaces, which derive
            // from IUnknown, only the COM one.
            for (std::int64_t kind = 0; kind < 3; ++kind)
                if (shape == 1 || kind == 0)
                    b->Args({shape, count, kind});
        }
}

std::size_t HeapBytesInUse() {
    return mallinfo2().uordblks;
}

// The library loaded and held: its heap bytes against the file's size.
void RepeatedTypeLoad(benchmark::State& state) {
    const std::string path = std::string(TARVIK_SYNTHETIC_DIR) + "/repeated-" +
                             std::to_string(state.range(0)) + ".tlb";
    if (!Usable(state, path))
        return;
    const OleString wide(path.begin(), path.end());
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = HeapBytesInUse();
        ComPtr<ITypeLib> lib;
        if (FAILED(LoadTypeLib(wide.c_str(), lib.Put()))) {
            state.SkipWithError("LoadTypeLib failed");
            return;
        }
        held = HeapBytesInUse() - before;
    }
    const auto fileBytes = static_cast<double>(std::filesystem::file_size(path));
    state.counters["held_bytes"] = static_cast<double>(held);
    state.counters["per_file_byte"] = static_cast<double>(held) / fileBytes;
}

} // namespace

BENCHMARK(RepeatedTypeLoad)->Arg(250)->Arg(500)->Arg(1000)->ArgNames({"times"})->Unit(
    benchmark::kMillisecond);
BENCHMARK(MemberLookups)
    ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, false); })
    ->ArgNames({"shape", "members"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CommandLineRun)
    ->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, true); })
    ->ArgNames({"shape", "members", "kind"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
