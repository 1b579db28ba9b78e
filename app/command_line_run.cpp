// A command-line run: turns the parsed command line into the dictionary entries, the
// component catalogues and the output path that the wizard's pages would have produced.
#include "app/command_line_info.h"

#include "app/input_files.h"
#include "app/reader_messages.h"
#include "app/tarvik_app.h"
#include "app/text_util.h"
#include "platform/api/registry.h"
#include "platform/api/service_fault_guard.h"
#include "platform/api/typelib_loader.h"
#include "platform/api/winpath.h"
#include "resources/string_table.h"
#include "typeinfo/typelib_registry.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace tarvik {

namespace {

// A stored value longer than this makes the query fail, and ReadDefaultValue then gives nothing
// instead of a cut-off path.
constexpr DWORD kRegistryValueBytes = 520;
constexpr std::string_view kAutomationSwitch = " /Automation";

// The default value of subKey below key, or nothing when it cannot be read.
std::optional<std::string> ReadDefaultValue(HKEY key, const char* subKey) {
    UniqueHKey sub;
    if (RegOpenKeyEx(key, subKey, 0, KEY_QUERY_VALUE, sub.Put()) != ERROR_SUCCESS)
        return std::nullopt;
    char buffer[kRegistryValueBytes];
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    if (RegQueryValueEx(sub.Get(), nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer),
                        &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    // Registry strings may be stored without a closing zero, so the search for one is bounded by
    // the size read. Where the zero is present, size counts it and strnlen leaves it out.
    return std::string(buffer, strnlen(buffer, std::min<DWORD>(size, sizeof buffer)));
}

std::string Unquoted(std::string value) {
    // The size test keeps a lone quote, which is both front and back, from being cut.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// The type library named in the class's TYPELIB key: the newest registered version that
// matches the asked version and locale, or "" when none does.
std::string RegisteredTypeLibPath(const std::string& libraryId, DWORD major, DWORD minor,
                                  LCID lcid) {
    CLSID id{};
    const OleString wide = FromAnsi(libraryId);
    // A TYPELIB value that cannot be read as an id gives the same empty path as a library that is
    // not registered, and RunCommandLine reports both alike.
    if (FAILED(CLSIDFromString(wide.c_str(), &id)))
        return {};
    const TypeLibVersionList versions = FindRegisteredTypeLib(id, major, minor, lcid);
    return versions.empty() ? std::string() : versions.front()->m_path;
}

// The Wine prefix that holds the registry and the Windows drives, when it is missing: its
// name, "~/.wine" when none is set. Windows has no prefix to miss.
std::optional<std::string> MissingWinePrefix(const RunEnvironment& environment) {
    if (!environment.registryInPrefix)
        return std::nullopt;
    const std::string& prefix = environment.winePrefix;
    struct stat st {};
    if (!prefix.empty() && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::nullopt;
    return prefix.empty() ? std::string("~/.wine") : prefix;
}

// A name the registry does not know, with the reason when there is no prefix to ask: the
// .reg files, when there are some, were asked in vain.
std::string WithPrefixNote(const std::string& name, const RunEnvironment& environment) {
    const std::optional<std::string> missing = MissingWinePrefix(environment);
    if (!missing)
        return name;
    std::string regFiles;
    for (const std::string& file : environment.regFiles)
        regFiles += (regFiles.empty() ? "" : ", ") + file;
    return FormatMessageText(LoadStringResource(regFiles.empty() ? IDS_WINE_PREFIX_MISSING
                                                                 : IDS_NOT_IN_REG_FILES_NOR_PREFIX),
                             {name, *missing, regFiles});
}

// A resource number after a plain type library names nothing; the library is read whole, as
// the system's services do, and the user is told.
void WarnOfResourceNumberOfPlainLibrary(CTarvikApp& app, const std::string& path) {
    const std::string_view file = WithoutResourceNumber(path);
    if (file.size() == path.size() || TypeLibResourcesOfFile(ResolveWindowsPath(std::string(file))))
        return;
    app.UserInterface().ShowMessage(
        FormatMessageText(LoadStringResource(IDS_TYPELIB_HAS_NO_RESOURCES),
                          {std::string(file), path.substr(file.size() + 1)}));
}

// An IDL source given where a type library is wanted.
bool IsIdlSource(std::string_view path) {
    return EndsWithNoCase(path, ".idl") || EndsWithNoCase(path, ".odl");
}

} // namespace

// The server or type library path that the class key names; "" when there is none.
std::string CTarvikCommandLineInfo::ClassTypeLibPath(const CTarvikApp& app,
                                                     const std::string& typedName) {
    UniqueHKey clsidKey;
    UniqueHKey classKey;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_QUERY_VALUE, clsidKey.Put()) !=
            ERROR_SUCCESS ||
        RegOpenKeyEx(clsidKey.Get(), m_typeInfoName.c_str(), 0, KEY_QUERY_VALUE, classKey.Put()) !=
            ERROR_SUCCESS) {
        RecordError(IDS_CLASS_NOT_REGISTERED, WithPrefixNote(typedName, app.Environment()));
        return {};
    }
    if (const auto libraryId = ReadDefaultValue(classKey.Get(), "TYPELIB"))
        return RegisteredTypeLibPath(*libraryId, static_cast<DWORD>(m_versionMajor),
                                     static_cast<DWORD>(m_versionMinor), m_lcid);
    if (const auto server = ReadDefaultValue(classKey.Get(), "InprocServer32"))
        return Unquoted(*server);
    if (auto server = ReadDefaultValue(classKey.Get(), "LocalServer32")) {
        if (server->size() > 12 && EndsWithNoCase(*server, kAutomationSwitch))
            server->erase(server->size() - kAutomationSwitch.size());
        return Unquoted(*server);
    }
    return {};
}

void CTarvikCommandLineInfo::RunCommandLine(CTarvikApp& app, std::string& outputPath) {
    const char* encapType = kEncapTlbCom;
    TYPEKIND loadKind = TKIND_INTERFACE;
    if (m_kind == kKindAuto) {
        encapType = kEncapTlbDisp;
        loadKind = TKIND_DISPATCH;
    } else if (m_kind == kKindDll) {
        encapType = kEncapTlbDll;
        loadKind = TKIND_MODULE;
    }
    app.SetAt(kEncapType, encapType);
    app.SetAt(kModName, m_module);
    app.SetAt(kGenProcs, "TRUE");
    if (!m_fortran.empty())
        app.SetAt(kFortran, m_fortran);
    if (m_splitFlag)
        app.SetAt(kSplit, "TRUE");

    const std::string typedName = m_typeInfoName;
    if (m_progIdFlag) {
        CLSID clsid{};
        const OleString progId = FromAnsi(m_typeInfoName);
        if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid))) {
            RecordError(IDS_PROGID_NOT_REGISTERED,
                        WithPrefixNote(m_typeInfoName, app.Environment()));
            return;
        }
        UniqueTaskMem text;
        if (FAILED(StringFromCLSID(clsid, text.PutString()))) {
            RecordError(IDS_PROGID_NOT_REGISTERED,
                        WithPrefixNote(m_typeInfoName, app.Environment()));
            return;
        }
        m_typeInfoName = ToAnsi(text.As<OLECHAR>());
    }

    if (!m_classIdFlag && !m_progIdFlag) {
        if (CheckTypeLibFile(m_typeInfoName))
            LoadTypeLibraryComponents(app, m_typeInfoName, loadKind);
        else
            RecordFileError(app, IDS_FILE_NOT_TYPELIB, m_typeInfoName, std::nullopt);
    } else {
        CLSID clsid{};
        const OleString wide = FromAnsi(m_typeInfoName);
        if (FAILED(CLSIDFromString(wide.c_str(), &clsid))) {
            RecordError(IDS_INVALID_CLSID, m_typeInfoName);
            return;
        }
        const std::string path = ClassTypeLibPath(app, typedName);
        if (!m_errorFlag) {
            if (path.empty()) {
                RecordError(IDS_TYPELIB_NOT_REGISTERED, typedName);
            } else {
                m_typeInfoName = path;
                if (CheckTypeLibFile(path))
                    LoadTypeLibraryComponents(app, path, loadKind);
                else
                    RecordFileError(app, IDS_FILE_NOT_TYPELIB, path, std::nullopt);
            }
        }
    }

    if (!m_source.empty())
        outputPath = m_source;
    else
        outputPath = FileBaseName(WithoutResourceNumber(m_typeInfoName)) + ".f90";
    // A listing writes no module.
    if (m_listFlag)
        return;

    if (!m_errorFlag && outputPath != kStandardOutputName) {
        std::vector<std::string> inputs = RegistryInputFiles(app.Environment());
        inputs.push_back(ResolveWindowsPath(std::string(WithoutResourceNumber(m_typeInfoName))));
        inputs.push_back(m_components);
        if (!InputNamedByOutput(outputPath, inputs).empty())
            RecordError(IDS_OUTPUT_IS_INPUT, outputPath);
    }

    // The wizard refuses a module name that Fortran does not accept; so does the command
    // line, for the name given or the one taken from the output file (or, on standard output,
    // from the library).
    const std::string moduleName =
        ModuleNameFor(m_module, OutputBaseName(outputPath, m_typeInfoName));
    if (!m_errorFlag && app.CheckModuleName(moduleName) != 0)
        RecordError(IDS_INVALID_MODULE_NAME, moduleName);
}

void CTarvikCommandLineInfo::RecordFileError(const CTarvikApp& app, std::uint32_t messageId,
                                             const std::string& path,
                                             const std::optional<TypeLibDamage>& damage) {
    RecordError(messageId, path);
    const std::string file = ResolveWindowsPath(std::string(WithoutResourceNumber(path)));
    struct stat st {};
    const bool exists = stat(file.c_str(), &st) == 0;
    // A Windows path is found through the Wine prefix: without one, that is the reason.
    if (const auto missing = MissingWinePrefix(app.Environment());
        missing && !exists && IsWindowsPath(path)) {
        m_messageNote =
            FormatMessageText(LoadStringResource(IDS_WINE_PREFIX_MISSING), {"", *missing});
        return;
    }
    // An IDL file is the source of a type library, which widl compiles.
    if (exists && S_ISREG(st.st_mode) && IsIdlSource(file) && !damage) {
        const std::string idl = FileNameOnly(file);
        m_messageNote = FormatMessageText(LoadStringResource(IDS_IDL_SOURCE_NOTE),
                                          {FileBaseName(idl) + ".tlb", idl});
        return;
    }
    m_messageNote = TypeLibFileReason(path, damage);
}

void CTarvikCommandLineInfo::LoadTypeLibraryComponents(CTarvikApp& app, const std::string& path,
                                                       std::int32_t loadKind) {
    app.SetAt(kFilName, path);
    const ReadResult result = app.ListLibraryComponents(path, static_cast<TYPEKIND>(loadKind));
    if (!result.Succeeded()) {
        if (result.error == ReaderError::NotATypeLibrary)
            RecordFileError(app, ReaderMessageId(result.error), path, result.damage);
        else
            RecordError(ReaderMessageId(result.error), path);
        return;
    }
    WarnOfResourceNumberOfPlainLibrary(app, path);
    if (!m_components.empty())
        ApplyComponentFile(app);
}

} // namespace tarvik
