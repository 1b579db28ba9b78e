#include "generator/module_file.h"

#include "generator/f2003/fortran2003_generator.h"
#include "generator/module_generator.h"
#include "generator/output_file.h"
#include "templates/template_writer.h"

#include <cerrno>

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

ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table,
                                 const CSymbolTable* whole) {
    if (request.dialect == OutputDialect::Fortran2003) {
        CFortran2003Generator generator;
        generator.SetWholeLibrary(whole);
        return WriteModuleFile(request, table, generator);
    }
    CModuleGenerator generator(Fortran90());
    return WriteModuleFile(request, table, generator);
}

ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table,
                                 CModuleWriter& generator) {
    generator.SetFixedDate(request.fixedDate);
    generator.SetSysKind(table.GetSysKind());
    CWriteSignalsIgnored writeSignals;
    FileSinkBuffer sinkBuffer; // outlives the stream
    COutputFile output;
    if (!output.Open(request.outputPath))
        return {ModuleFileStatus::NotOpened, output.Error(), false};
    std::FILE* file = output.Stream();
    sinkBuffer.Attach(file);
    generator.SetOutput(FileSink, file);
    errno = 0;
    const int passed = generator.GenerateModule(
        request.moduleName, request.fileBaseName,
        ModuleHeaderLines(request.dialect, request.kind, request.libraryShown), table,
        request.generateProcedures ? 1 : 0);
    const int writeError = std::ferror(file) ? (errno ? errno : EIO) : 0;
    if (const int error = output.Commit(writeError); error != 0)
        return {ModuleFileStatus::NotWritten, error, output.ReplacesTarget()};
    return {passed ? ModuleFileStatus::Written : ModuleFileStatus::Incomplete, 0, false};
}

} // namespace tarvik
