/*
 * Takes a filled symbol table and a request, picks the generator for the request's dialect, runs
 * one generation pass and turns the outcome into a ModuleFileResult. The generator gets its
 * settings before GenerateModule runs, and Commit afterwards settles what becomes of the target. A
 * stopped pass and a failed write are kept apart, so the caller can tell Incomplete from
 * NotWritten. The split path works the same way over a set of files, which the generator asks for
 * one at a time through a callback.
 */
#include "generator/module_file.h"

#include "generator/f2003/fortran2003_generator.h"
#include "generator/module_generator.h"
#include "generator/output_file.h"
#include "templates/template_writer.h"

#include <cerrno>
#include <deque>

namespace tarvik {

std::string ModuleHeaderLines(OutputDialect dialect, HeaderSubject subject,
                              std::string_view source) {
    if (dialect == OutputDialect::Fortran2003)
        return Fortran2003HeaderLines(subject, source);
    return Fortran90().HeaderLines(subject, source);
}

std::string ModuleNameFor(const std::string& given, const std::string& fileBaseName) {
    return given.empty() ? fileBaseName : given;
}

namespace {

// The folder part of a path with its separator ("" for none), and the extension of its name.
std::string FolderPart(const std::string& path) {
    // Either separator counts: in out/gen\tv.f90 the last one is at index 7, so the first 8
    // characters, out/gen\, are kept.
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string ExtensionPart(const std::string& path) {
    // The folder is cut off first so that a dot in it is not taken for an extension: out.d/tv
    // gives none, tv.a.f90 gives .f90, and a bare .f90 gives none because its dot is at index 0.
    const std::string name = path.substr(FolderPart(path).size());
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// The standard dialect's modules, one file each beside the output, replaced together.
ModuleFileResult WriteSplitModuleFiles(const ModuleFileRequest& request, CSymbolTable& table,
                                       CFortran2003Generator& generator) {
    generator.SetFixedDate(request.fixedDate);
    generator.SetDate(request.date);
    generator.SetSysKind(table.GetSysKind());
    CWriteSignalsIgnored writeSignals;
    // A deque's emplace_back leaves the existing elements where they are, so a buffer attached to
    // an open stream does not move when the next file adds one. Declared before output, the
    // buffers are also destroyed after it.
    std::deque<FileSinkBuffer> sinkBuffers; // outlive the streams
    COutputFileSet output;
    ModuleFileResult result;
    const std::string folder = FolderPart(request.outputPath);
    const std::string extension = ExtensionPart(request.outputPath);
    int openError = 0;
    generator.SetPartFiles({[&](const std::string& module, bool main) {
                                // With outputPath gen/tv.f90, a part module TV_TYPES goes to
                                // gen/TV_TYPES.f90, while the main module takes outputPath exactly
                                // as given.
                                const std::string path =
                                    main ? request.outputPath : folder + module + extension;
                                if (!output.Open(path)) {
                                    // Kept outside the callback because GenerateModule's result
                                    // carries no error number; the code after the pass needs it to
                                    // return NotOpened with its cause.
                                    openError = output.Error();
                                    return false;
                                }
                                std::FILE* file = output.Stream(output.Size() - 1);
                                sinkBuffers.emplace_back().Attach(file);
                                generator.SetOutput(FileSink, file);
                                result.files.push_back(path);
                                return true;
                            },
                            extension});
    errno = 0;
    const int passed = generator.GenerateModule(
        request.moduleName, request.fileBaseName,
        ModuleHeaderLines(request.dialect, request.kind, request.libraryShown), table,
        request.generateProcedures ? 1 : 0);
    // The callback captures locals of this function by reference, but the generator belongs to the
    // caller, so the callback is taken out before those locals end.
    generator.SetPartFiles({});
    result.moduleOrder = generator.ModuleOrder();
    // Tested before passed, so that a file that could not be opened is not reported as merely
    // Incomplete.
    if (openError != 0) {
        output.Commit(openError);
        return {ModuleFileStatus::NotOpened, openError, true, {}, 0, result.moduleOrder, {}};
    }
    // A set that the pass did not finish replaces nothing.
    if (!passed) {
        output.Commit(ECANCELED);
        return {ModuleFileStatus::Incomplete, 0, true, {}, 0, result.moduleOrder, {}};
    }
    if (const int error = output.Commit(0); error != 0)
        return {ModuleFileStatus::NotWritten, error, true, {}, 0, result.moduleOrder, {}};
    return result;
}

} // namespace

ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table,
                                 const CSymbolTable* whole) {
    if (request.dialect == OutputDialect::Fortran2003) {
        CFortran2003Generator generator;
        generator.SetWholeLibrary(whole);
        if (request.split)
            return WriteSplitModuleFiles(request, table, generator);
        ModuleFileResult result = WriteModuleFile(request, table, generator);
        // The overload called above leaves moduleOrder empty in its result.
        result.moduleOrder = generator.ModuleOrder();
        return result;
    }
    CModuleGenerator generator(Fortran90());
    return WriteModuleFile(request, table, generator);
}

ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table,
                                 CModuleWriter& generator) {
    generator.SetFixedDate(request.fixedDate);
    generator.SetDate(request.date);
    generator.SetSysKind(table.GetSysKind());
    CWriteSignalsIgnored writeSignals;
    FileSinkBuffer sinkBuffer; // outlives the stream
    COutputFile output;
    if (request.toStandardOutput)
        output.OpenStandardOutput();
    else if (!output.Open(request.outputPath))
        return {ModuleFileStatus::NotOpened, output.Error(), false};
    std::FILE* file = output.Stream();
    sinkBuffer.Attach(file);
    generator.SetOutput(FileSink, file);
    // Cleared so that a number left by an earlier call is not reported as the cause of a write
    // failure in this pass.
    errno = 0;
    const int passed = generator.GenerateModule(
        request.moduleName, request.fileBaseName,
        ModuleHeaderLines(request.dialect, request.kind, request.libraryShown), table,
        request.generateProcedures ? 1 : 0);
    // A stream error with errno still 0 becomes EIO, because 0 would tell Commit and the caller
    // that nothing failed.
    const int writeError = std::ferror(file) ? (errno ? errno : EIO) : 0;
    if (!passed && output.ReplacesTarget()) {
        // A complete module the user had is not given for a partial one.
        const std::string partialPath = output.TargetPath() + kPartialSuffix;
        const int error = output.Commit(writeError, kPartialSuffix);
        return {ModuleFileStatus::Incomplete, error, true, partialPath};
    }
    // A stopped pass whose output replaces no target also comes through here, so a commit error
    // takes precedence over Incomplete.
    if (const int error = output.Commit(writeError); error != 0)
        return {ModuleFileStatus::NotWritten, error, output.ReplacesTarget()};
    if (!passed)
        return {ModuleFileStatus::Incomplete, 0, false};
    return {ModuleFileStatus::Written, 0, false, {}, output.OwnerError()};
}

} // namespace tarvik
