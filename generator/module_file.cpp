#include "generator/module_file.h"

#include "generator/module_generator.h"
#include "templates/template_writer.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace tarvik {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Flushes and closes the stream; gives 0, or the error number of the first failure.
int CloseOutput(UniqueFile file, int earlierError) {
    int error = earlierError;
    if (std::fflush(file.get()) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (std::ferror(file.get()) && error == 0)
        error = EIO;
    if (std::fclose(file.release()) != 0 && error == 0)
        error = errno ? errno : EIO;
    return error;
}

} // namespace

ModuleFileResult WriteModuleFile(const ModuleFileRequest& request, CSymbolTable& table) {
    CModuleGenerator generator(request.dialect ? *request.dialect : Fortran90());
    generator.SetFixedDate(request.fixedDate);
    generator.SetSysKind(table.GetSysKind());
    FileSinkBuffer sinkBuffer; // outlives the stream
    UniqueFile file(std::fopen(request.outputPath.c_str(), "w"));
    if (!file)
        return {ModuleFileStatus::NotOpened, errno};
    sinkBuffer.Attach(file.get());
    generator.SetOutput(FileSink, file.get());
    const std::string& moduleName =
        request.moduleName.empty() ? request.fileBaseName : request.moduleName;
    errno = 0;
    const int passed =
        generator.GenerateModule(moduleName, request.fileBaseName, request.headerText, table,
                                 request.generateProcedures ? 1 : 0);
    const int writeError = std::ferror(file.get()) ? (errno ? errno : EIO) : 0;
    if (const int error = CloseOutput(std::move(file), writeError); error != 0)
        return {ModuleFileStatus::NotWritten, error};
    return {passed ? ModuleFileStatus::Written : ModuleFileStatus::Incomplete, 0};
}

} // namespace tarvik
