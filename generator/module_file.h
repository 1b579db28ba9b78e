// The one generation driver: a filled symbol table becomes one output file. The command line
// and the wizard (both through CTarvikApp::Generate) generate only through it.
#pragma once

#include "generator/dialect.h"
#include "symtab/symtab.h"

#include <string>

namespace tarvik {

struct ModuleFileRequest {
    std::string outputPath;
    std::string fileBaseName;         // the output file's name without folder and extension
    std::string moduleName;           // empty: fileBaseName
    std::string headerText;           // the lines under the file-name line (HeaderLines)
    bool fixedDate = false;           // test mode: the date line reads "xx/xx/xx"
    bool generateProcedures = false;  // module procedures for DLL routines that take strings
    const Dialect* dialect = nullptr; // null: the Fortran 90 dialect
};

// The text of a pass that stopped goes beside a replaced target under the target's name with
// this appended; the target is left as it was.
inline constexpr char kPartialSuffix[] = ".partial";

enum class ModuleFileStatus {
    Written,    // the whole module
    Incomplete, // the generation pass stopped; the text written ends with the failure note
    NotOpened,  // the output file could not be opened for writing
    NotWritten, // a write, the flush or the close failed; error holds the error number
};

struct ModuleFileResult {
    ModuleFileStatus status = ModuleFileStatus::Written;
    int error = 0;
    bool earlierFileKept = false; // NotWritten, Incomplete: the target was left as it was
    // Incomplete with earlierFileKept: the file that holds the text written up to the failure
    // (error set: the file it could not be put in).
    std::string partialPath;
    int ownerError = 0; // Written: why the replaced file's owner or group could not be kept
};

// Writes the module of table to request.outputPath. A regular file is replaced only by a
// whole module; a pass that stops leaves it as it was, with its text in the partial file
// beside it, and a failure leaves both as they were.
ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table);

} // namespace tarvik
