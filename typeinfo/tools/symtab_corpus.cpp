// symtab-corpus DIR...: lists and reads every type library found in the given folders (files
// ending in .tlb, .olb, .dll, .ocx or .exe) with each load kind, in the views of a 64-bit and
// of a 32-bit process, and maps every type of every table it builds. A file that does not load is
// not a type library and is passed over; a library that loads but does not list or read is an
// error. Prints one summary line per folder and the failures; exits 1 when there was any.
#include "platform/api/run_environment.h"
#include "platform/api/typelib_loader.h"
#include "typeinfo/type_info_reader.h"
#include "typemap/fortran_type.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tarvik;

namespace {

bool HasTypeLibExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".tlb" || ext == ".olb" || ext == ".dll" || ext == ".ocx" || ext == ".exe";
}

// Maps every stored type the way the generator's callers do, so that the mapping meets
// every description the reader built.
std::size_t MapEveryType(const CSymbolTable& table) {
    std::size_t mapped = 0;
    for (const auto& [key, node] : table) {
        if (const auto* fn = node->As<CSymbolTableFunction>()) {
            const FUNCKIND kind = fn->m_funcDesc.funckind;
            CFortranType result(fn->m_funcDesc.elemdescFunc, kind, kResultOptions);
            mapped += !result.m_passMech.empty();
            for (LONG i = 0; i < fn->m_paramCount; ++i) {
                CFortranType param(fn->m_funcDesc.lprgelemdescParam[i], kind,
                                   tarvik::FortranTypeOptions{.rawForm = true});
                mapped += !param.m_passMech.empty();
            }
        } else if (const auto* record = node->As<CSymbolTableRecord>()) {
            for (const VARDESC& field : record->m_fields) {
                CFortranType type(field.elemdescVar, FUNC_STATIC, kStorageOptions);
                mapped += !type.m_passMech.empty();
            }
        } else if (const auto* enumeration = node->As<CSymbolTableEnum>()) {
            for (const VARDESC& member : enumeration->m_members) {
                CFortranType type(member.elemdescVar, FUNC_STATIC, kStorageOptions);
                mapped += !type.m_passMech.empty();
            }
        }
    }
    return mapped;
}

struct Totals {
    int m_libraries = 0;
    int m_passedOver = 0;
    int m_failures = 0;
    int m_unreachableReferences = 0;
    std::size_t m_nodes = 0;
    std::size_t m_mapped = 0;
};

void ReadOne(const std::filesystem::path& path, int pointerSize, Totals& totals) {
    const OleString wide = FromAnsi(path.string());
    TypeLibLoadOptions options;
    options.pointerSize = pointerSize;
    CTypeInfoReader reader(options);
    bool loaded = false;
    for (const TYPEKIND kind : {TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH}) {
        ComponentCatalogue components;
        ComponentCatalogue coclasses;
        ComPtr<ITypeLib> lib;
        const ReaderError listed =
            reader.ListComponents(wide.c_str(), kind, lib, components, coclasses).error;
        if (listed == ReaderError::NotATypeLibrary) {
            if (loaded) {
                std::printf("FAIL %s: kind %d: no longer loads\n", path.string().c_str(), kind);
                ++totals.m_failures;
            }
            break;
        }
        loaded = true;
        if (listed == ReaderError::UnreachableTypeReference) {
            ++totals.m_unreachableReferences;
        } else if (listed != ReaderError::None) {
            std::printf("FAIL %s: kind %d: ListComponents gives %s\n", path.string().c_str(), kind,
                        std::string(ReaderErrorName(listed)).c_str());
            ++totals.m_failures;
        }
        lib.Reset();
        CSymbolTable table;
        const ReaderError read =
            reader.ReadTypeLibFile(wide.c_str(), table, kind, components, coclasses).error;
        if (read != ReaderError::None) {
            std::printf("FAIL %s: kind %d: ReadTypeLibFile gives %s\n", path.string().c_str(), kind,
                        std::string(ReaderErrorName(read)).c_str());
            ++totals.m_failures;
        }
        totals.m_nodes += table.GetCount();
        totals.m_mapped += MapEveryType(table);
        ClearComponents(components);
        ClearComponents(coclasses);
    }
    ++(loaded ? totals.m_libraries : totals.m_passedOver);
    if (!loaded && path.extension() == ".tlb")
        std::printf("note %s: does not load as a type library\n", path.string().c_str());
}

} // namespace

int main(int argc, char** argv) {
    // The registry and the Wine paths of the environment, as the program has them.
    const CPlatformSession platform(ReadRunEnvironment());
    if (argc < 2) {
        std::fprintf(stderr, "usage: symtab-corpus DIR...\n");
        return 2;
    }
    int failures = 0;
    for (int a = 1; a < argc; ++a) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(argv[a], error))
            if (entry.is_regular_file() && HasTypeLibExtension(entry.path()))
                files.push_back(entry.path());
        if (error) {
            std::printf("FAIL %s: %s\n", argv[a], error.message().c_str());
            ++failures;
            continue;
        }
        std::sort(files.begin(), files.end());
        for (const int pointerSize : {8, 4}) {
            Totals totals;
            for (const auto& file : files)
                ReadOne(file, pointerSize, totals);
            std::printf("%s (%d-byte pointers): %d type libraries read with load kinds 2, 3 and 4 "
                        "(%zu nodes, %zu types mapped), %d files without one, %d listings with "
                        "unreachable references, %d failures\n",
                        argv[a], pointerSize, totals.m_libraries, totals.m_nodes, totals.m_mapped,
                        totals.m_passedOver, totals.m_unreachableReferences, totals.m_failures);
            failures += totals.m_failures;
        }
    }
    return failures ? 1 : 0;
}
