// The generation driver: one filled dictionary becomes one output file.
#include "app/tarvik_app.h"

#include "app/reader_messages.h"
#include "app/text_util.h"
#include "generator/module_generator.h"
#include "platform/api/winpath.h"
#include "resources/string_table.h"
#include "templates/template_writer.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

std::string ValueOr(const std::optional<std::string>& value, std::string fallback = {}) {
    return value ? *value : fallback;
}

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

// Loads the type information that the dictionary names into table and gives the header
// text for it; false after a failure has been shown.
bool CTarvikApp::LoadTypeInformation(const std::string& encapType, CSymbolTable& table,
                                     int testFlag, std::string& header) {
    if (encapType == kEncapAppObj) {
        const std::string appName = ValueOr(Lookup(kAppName));
        if (appName == m_notSpecified) {
            ReportFailure(LoadStringResource(IDS_NO_APPLICATION_NAME), kExitSource);
            return false;
        }
        const std::string objName = ValueOr(Lookup(kObjName));
        const std::string version = ValueOr(Lookup(kObjVersion));
        const ReaderError result = m_reader.ReadAutomationObject(
            FromAnsi(appName).c_str(), FromAnsi(objName).c_str(), FromAnsi(version).c_str(), table);
        const std::string object = appName + "." + objName + "." + version;
        if (result != ReaderError::None) {
            ReportFailure(object + ": " + ReaderMessageText(result), kExitSource);
            return false;
        }
        header = tarvik::Fortran90().HeaderLines(tarvik::HeaderSubject::AutomationObject, object);
        return true;
    }

    const std::string path = ValueOr(Lookup(kFilName));
    if (path == m_notSpecified) {
        ReportFailure(LoadStringResource(IDS_NO_TYPEINFO_FILE), kExitSource);
        return false;
    }
    const std::string displayName = testFlag ? FileNameOnly(path) : path;
    TYPEKIND loadKind = TKIND_MODULE;
    auto subject = tarvik::HeaderSubject::DllRoutines;
    if (encapType == kEncapTlbDisp) {
        loadKind = TKIND_DISPATCH;
        subject = tarvik::HeaderSubject::AutomationInterfaces;
    } else if (encapType == kEncapTlbCom) {
        loadKind = TKIND_INTERFACE;
        subject = tarvik::HeaderSubject::ComInterfaces;
    }
    header = tarvik::Fortran90().HeaderLines(subject, displayName);

    const std::u16string widePath = FromAnsi(ResolveWindowsPath(path));
    const ReaderError result =
        m_reader.ReadTypeLibFile(widePath.c_str(), table, loadKind, m_components, m_coclasses);
    if (result != ReaderError::None) {
        ReportFailure(path + ReaderMessageText(result), kExitSource);
        return false;
    }
    return true;
}

void CTarvikApp::Generate(const std::string& outputPath, int testFlag) {
    const std::string encapType = ValueOr(Lookup(kEncapType));
    std::string moduleName = ValueOr(Lookup(kModName));
    CSymbolTable table;
    std::string header;
    if (!LoadTypeInformation(encapType, table, testFlag, header))
        return;
    const BOOL generateProcedures = Lookup(kGenProcs).has_value();

    tarvik::CModuleGenerator generator;
    generator.SetFixedDate(testFlag != 0);
    generator.SetSysKind(table.GetSysKind());
    FileSinkBuffer sinkBuffer; // outlives the stream
    UniqueFile file(std::fopen(outputPath.c_str(), "w"));
    if (!file) {
        ReportFailure(outputPath + LoadStringResource(IDS_CANT_OPEN_OUTPUT), kExitOutput);
        return;
    }
    sinkBuffer.Attach(file.get());
    generator.SetOutput(FileSink, file.get());
    const std::string fileBaseName = FileBaseName(outputPath);
    if (moduleName.empty())
        moduleName = fileBaseName;
    errno = 0;
    const int passed =
        generator.GenerateModule(moduleName, fileBaseName, header, table, generateProcedures);
    const int writeError = std::ferror(file.get()) ? (errno ? errno : EIO) : 0;
    if (const int error = CloseOutput(std::move(file), writeError); error != 0) {
        ReportFailure(FormatMessageText(LoadStringResource(IDS_OUTPUT_WRITE_FAILED),
                                        {outputPath, std::strerror(error)}),
                      kExitOutput);
        return;
    }
    if (!passed)
        ReportFailure(
            FormatMessageText(LoadStringResource(IDS_GENERATION_INCOMPLETE), {outputPath}),
            kExitGeneration);
}
