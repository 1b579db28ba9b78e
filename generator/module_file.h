// The one generation driver: a filled symbol table becomes one output file. The command line
// and the wizard (both through CTarvikApp::Generate) generate only through it.
#pragma once

#include "generator/dialect.h"
#include "symtab/symtab.h"

#include <string>
#include <string_view>

namespace tarvik {

class CModuleWriter;

// The language of the generated text; the driver picks the generator for it.
enum class OutputDialect {
    Fortran90,   // the specified text: KFCOM, KFAUTO and the "!KVR$" directives
    Fortran2003, // standard Fortran through ISO_C_BINDING
};

// One generation, read once from the settings dictionary by CTarvikApp::Generate. The reader
// uses library, kind and the component catalogues (held by the application object, beside
// this request); WriteModuleFile uses the rest.
struct ModuleFileRequest {
    // What is read: the type library's path as the user gave it, or the Automation object as
    // "application.object.version".
    std::string library;
    // An Automation object: the three names library is made of.
    std::string objectApplication;
    std::string objectName;
    std::string objectVersion;
    HeaderSubject kind = HeaderSubject::DllRoutines;
    // The library as the header names it: its file name alone in test mode.
    std::string libraryShown;
    OutputDialect dialect = OutputDialect::Fortran90;
    std::string outputPath;
    std::string fileBaseName;        // the output file's name without folder and extension
    std::string moduleName;          // TVMODNAME, else fileBaseName (ModuleNameFor)
    bool fixedDate = false;          // test mode: the date line reads "xx/xx/xx"
    bool generateProcedures = false; // module procedures for DLL routines that take strings
};

// The lines under the file-name line of a module in the dialect; source is the library or
// object as shown.
std::string ModuleHeaderLines(OutputDialect dialect, HeaderSubject subject,
                              std::string_view source);

// The module's name: the name given, or the output file's base name when none was.
std::string ModuleNameFor(const std::string& given, const std::string& fileBaseName);

enum class ModuleFileStatus {
    Written,    // the whole module
    Incomplete, // the generation pass stopped; the file ends with the failure note
    NotOpened,  // the output file could not be opened for writing
    NotWritten, // a write, the flush or the close failed; error holds the error number
};

struct ModuleFileResult {
    ModuleFileStatus status = ModuleFileStatus::Written;
    int error = 0;
    bool earlierFileKept = false; // NotWritten: the target was left as it was
};

// Writes the module of table to request.outputPath, by the generator of the request's
// dialect. A regular file is replaced only by a whole module or one that ends with the failure
// note; a failure leaves it as it was. whole: the table of the whole library when table holds
// a selection of its components, whose names the standard dialect keeps (null for none).
ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table,
                                 const CSymbolTable* whole = nullptr);
// The same with a generator of the caller's (tests); request.dialect chooses only the header
// lines.
ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table,
                                 CModuleWriter& generator);

} // namespace tarvik
