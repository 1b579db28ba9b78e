// Generates one module from a type library, for checking the generator on real libraries:
//   modgen KIND LIBRARY OUTPUT.f90 [MODULE]
// KIND is the load kind: 2 (DLL routines), 3 (COM interfaces) or 4 (Automation). Every
// component of the library is generated, with procedures, in test mode (fixed date).
// Exit status: 0 written, 1 the generation pass failed, 2 usage, load or output error.
#include "app/reader_messages.h"
#include "generator/module_generator.h"
#include "platform/api/comptr.h"
#include "platform/api/registry_typelib.h"
#include "templates/template_writer.h"
#include "typeinfo/type_info_reader.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The text ends inside an open comment line ("! "), so the caller must append the library's name
// and a newline before anything else follows. The default branch serves kind 2, the only other
// value main lets through.
const char* HeaderLead(TYPEKIND kind) {
    switch (kind) {
    case TKIND_DISPATCH:
        return "! This module contains the Automation interfaces of the objects defined in \n! ";
    case TKIND_INTERFACE:
        return "! This module contains the COM interfaces of the objects defined in \n! ";
    default:
        return "! This module contains the APIs of the DLL defined in \n! ";
    }
}

std::string FileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder is cut off first, so a dot in a folder name is not taken for the start of an
// extension: "out.d/mod" gives "mod". Only the last extension goes: "a.b.f90" gives "a.b".
std::string BaseName(const std::string& path) {
    const std::string name = FileName(path);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: modgen 2|3|4 LIBRARY OUTPUT.f90 [MODULE]\n");
        return 2;
    }
    // atoi gives 0 for text that does not start with a number; 0 is TKIND_ENUM, which the check
    // below turns away.
    const auto kind = static_cast<TYPEKIND>(std::atoi(argv[1]));
    if (kind != TKIND_MODULE && kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) {
        std::fprintf(stderr, "modgen: kind must be 2, 3 or 4\n");
        return 2;
    }
    const std::string library = argv[2];
    const std::string output = argv[3];
    const std::string baseName = BaseName(output);
    const std::string moduleName = argc == 5 ? argv[4] : baseName;

    OleInitialize(nullptr);
    InstallRegistryTypeLibLookup();
    CTypeInfoReader reader;
    ComponentCatalogue components;
    ComponentCatalogue coclasses;
    CSymbolTable table;
    const std::u16string widePath = FromAnsi(library);
    ComPtr<ITypeLib> typeLib;
    ReaderError result =
        reader.ListComponents(widePath.c_str(), kind, typeLib, components, coclasses);
    // Released here because the holder's own destructor runs only when main returns, after
    // OleUninitialize. The second read takes the path, not this pointer.
    typeLib.Reset();
    if (result == ReaderError::None)
        result = reader.ReadTypeLibFile(widePath.c_str(), table, kind, components, coclasses);
    // Done before the result is examined, so the catalogues are cleared on success and failure
    // alike.
    ClearComponents(components);
    ClearComponents(coclasses);
    if (result != ReaderError::None) {
        std::fprintf(stderr, "modgen: %s: reader message %u\n", library.c_str(),
                     static_cast<unsigned>(ReaderMessageId(result)));
        OleUninitialize();
        return 2;
    }

    int passed = 0;
    {
        FileSinkBuffer sinkBuffer; // outlives the stream
        // Leaving this block destroys its locals in reverse order: the generator, then the file,
        // which is closed while sinkBuffer still exists, all before the final OleUninitialize.
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(output.c_str(), "w"));
        if (!file) {
            std::fprintf(stderr, "modgen: %s cannot be written\n", output.c_str());
            OleUninitialize();
            return 2;
        }
        sinkBuffer.Attach(file.get());
        tarvik::CModuleGenerator generator;
        generator.SetFixedDate(true);
        generator.SetSysKind(table.GetSysKind());
        generator.SetOutput(FileSink, file.get());
        passed = generator.GenerateModule(moduleName, baseName,
                                          HeaderLead(kind) + FileName(library) + "\n", table, 1);
    }
    OleUninitialize();
    return passed ? 0 : 1;
}
