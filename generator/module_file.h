// The one generation driver: a filled symbol table becomes one output file. The command line
// and the wizard (both through CTarvikApp::Generate) generate only through it.
#pragma once

#include "generator/dialect.h"
#include "symtab/symtab.h"

#include <string>
#include <string_view>
#include <vector>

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
    std::string date;                // else the date line's date when not empty; else today's
    bool toStandardOutput = false;   // written to standard output, not to outputPath
    bool generateProcedures = false; // module procedures for DLL routines that take strings
    // The standard dialect: one file per module beside outputPath (which holds the module
    // named moduleName), replaced all together or not at all. The Fortran 90 text is one file.
    bool split = false;
};

// The lines under the file-name line of a module in the dialect; source is the library or
// object as shown.
std::string ModuleHeaderLines(OutputDialect dialect, HeaderSubject subject,
                              std::string_view source);

// The module's name: the name given, or the output file's base name when none was.
std::string ModuleNameFor(const std::string& given, const std::string& fileBaseName);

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
    // The standard dialect: the modules written, in the order to compile them; with split,
    // the files that hold them (the output's own last).
    std::vector<std::string> moduleOrder;
    std::vector<std::string> files;
};

// Writes the module of table to request.outputPath, by the generator of the request's
// dialect. A regular file is replaced only by a whole module; a pass that stops leaves it as
// it was, with its text in the partial file beside it, and a failure leaves both as they were.
// whole: the table of the whole library when table holds a selection of its components, whose
// names the standard dialect keeps (null for none).
ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table,
                                 const CSymbolTable* whole = nullptr);
// The same with a generator of the caller's (tests); request.dialect chooses only the header
// lines.
ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table,
                                 CModuleWriter& generator);

} // namespace tarvik
