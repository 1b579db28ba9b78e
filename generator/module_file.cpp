#include "generator/module_file.h"

#include "generator/f2003/fortran2003_dialect.h"
#include "generator/f90/fortran90_dialect.h"
#include "generator/module_generator.h"
#include "generator/output_file.h"
#include "templates/template_writer.h"

#include <cerrno>

namespace tarvik {

namespace {

const Dialect& DialectFor(OutputDialect dialect) {
    switch (dialect) {
    case OutputDialect::Fortran2003:
        return Fortran2003();
    case OutputDialect::Fortran90:
        break;
    }
    return Fortran90();
}

} // namespace

std::string ModuleNameFor(const std::string& given, const std::string& fileBaseName) {
    return given.empty() ? fileBaseName : given;
}

ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table) {
    return WriteModuleFile(request, table, DialectFor(request.dialect));
}

ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table,
                                 const Dialect& dialect) {
    CModuleGenerator generator(dialect);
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
    errno = 0;
    const int passed =
        generator.GenerateModule(request.moduleName, request.fileBaseName,
                                 dialect.HeaderLines(request.kind, request.libraryShown), table,
                                 request.generateProcedures ? 1 : 0);
    const int writeError = std::ferror(file) ? (errno ? errno : EIO) : 0;
    if (const int error = output.Commit(writeError); error != 0)
        return {ModuleFileStatus::NotWritten, error, output.ReplacesTarget()};
    return {passed ? ModuleFileStatus::Written : ModuleFileStatus::Incomplete, 0, false};
}

} // namespace tarvik
