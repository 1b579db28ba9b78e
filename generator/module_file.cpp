#include "generator/module_file.h"

#include "generator/module_generator.h"
#include "generator/output_file.h"
#include "templates/template_writer.h"

#include <cerrno>

namespace tarvik {

ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table) {
    CModuleGenerator generator(request.dialect ? *request.dialect : Fortran90());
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
    const std::string& moduleName =
        request.moduleName.empty() ? request.fileBaseName : request.moduleName;
    errno = 0;
    const int passed =
        generator.GenerateModule(moduleName, request.fileBaseName, request.headerText, table,
                                 request.generateProcedures ? 1 : 0);
    const int writeError = std::ferror(file) ? (errno ? errno : EIO) : 0;
    if (!passed && output.ReplacesTarget()) {
        // A complete module the user had is not given for a partial one.
        const std::string partialPath = output.TargetPath() + kPartialSuffix;
        const int error = output.Commit(writeError, kPartialSuffix);
        return {ModuleFileStatus::Incomplete, error, true, partialPath};
    }
    if (const int error = output.Commit(writeError); error != 0)
        return {ModuleFileStatus::NotWritten, error, output.ReplacesTarget()};
    if (!passed)
        return {ModuleFileStatus::Incomplete, 0, false};
    return {ModuleFileStatus::Written, 0, false, {}, output.OwnerError()};
}

} // namespace tarvik
