// The one generation driver: a filled symbol table becomes one output file. The command line
// and the wizard (both through CTarvikApp::Generate) generate only through it.
#pragma once

#include "generator/dialect.h"
#include "symtab/symtab.h"

#include <string>
#include <string_view>

namespace tarvik {

class CModuleWriter;

// The language of the module: the specified Fortran 90 text, or standard Fortran 2003 with
// ISO_C_BINDING (/FORTRAN:2003).
enum class FortranDialect { Fortran90, Fortran2003 };

// The lines under the file-name line of a module in the dialect; source is the library or
// object as shown.
std::string ModuleHeaderLines(FortranDialect dialect, HeaderSubject subject,
                              std::string_view source);

struct ModuleFileRequest {
    std::string outputPath;
    std::string fileBaseName;         // the output file's name without folder and extension
    std::string moduleName;           // empty: fileBaseName
    std::string headerText;           // the lines under the file-name line (HeaderLines)
    bool fixedDate = false;           // test mode: the date line reads "xx/xx/xx"
    bool generateProcedures = false;  // module procedures for DLL routines that take strings
    FortranDialect dialect = FortranDialect::Fortran90;
};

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

// Writes the module of table to request.outputPath. A regular file is replaced only by a
// whole module or one that ends with the failure note; a failure leaves it as it was.
// The dialect's generator writes it.
ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table);
// The same with a generator of the caller's (request.dialect is not looked at).
ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table,
                                 CModuleWriter& generator);

} // namespace tarvik
