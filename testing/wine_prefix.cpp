/*
 * Makes a Wine prefix on disk and runs a platform session over it. The setters change
 * m_environment and then call Reload, which replaces the session with one started from that
 * environment. Writing system.reg or user.reg does not reload, so a test calls Reload itself
 * afterwards. ExportToChild passes the same settings to another program through environment
 * variables.
 */
#include "testing/wine_prefix.h"

#include "platform/api/registry.h"
#include "testing/environment.h"

#include <filesystem>

namespace tarvik::test {

namespace {

const char kWineHeader[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";

} // namespace

// The environment is copied from the enclosing run before this object starts its own session.
TempPrefix::TempPrefix() : m_root("tarvik-registry"), m_environment(CurrentRunEnvironment()) {
    m_environment.winePrefix = Prefix();
    // Drops the enclosing run's .reg files, which would otherwise be read into this test's
    // registry.
    m_environment.regFiles.clear();
    std::filesystem::create_directories(Prefix() + "/drive_c");
    std::filesystem::create_directories(Prefix() + "/dosdevices");
#ifndef _WIN32 // the Windows build reads the system's registry and paths, not a prefix's
    // The target is relative to the link's own folder, dosdevices, so it leads to this prefix's
    // drive_c.
    std::filesystem::create_directory_symlink("../drive_c", Prefix() + "/dosdevices/c:");
#endif
    Reload();
}

// The session and its registry end before the prefix's files go.
TempPrefix::~TempPrefix() {
    m_session.reset();
    m_root.Remove();
}

void TempPrefix::WriteSystemReg(const std::string& sections) {
    m_root.Write("prefix/system.reg", kWineHeader + sections);
}

void TempPrefix::WriteUserReg(const std::string& sections) {
    m_root.Write("prefix/user.reg", kWineHeader + sections);
}

std::string TempPrefix::WriteFile(const std::string& relative, const std::string& bytes) {
    return m_root.Write(relative, bytes);
}

std::string TempPrefix::MakeDriveFile(const std::string& relative, const std::string& bytes) {
    return m_root.Write("prefix/drive_c/" + relative, bytes);
}

void TempPrefix::SetRegFiles(const std::string& list) {
    m_environment.regFiles = SplitPathList(list);
    Reload();
}

void TempPrefix::SetWinePrefix(const std::string& prefix) {
    m_environment.winePrefix = prefix;
    Reload();
}

void TempPrefix::ExportToChild() const {
    std::string regFiles;
    // Joins the files in the form SetRegFiles takes: two files a and b give a:b.
    for (const std::string& file : m_environment.regFiles)
        regFiles += (regFiles.empty() ? "" : ":") + file;
    SetOrUnsetEnv("WINEPREFIX", m_environment.winePrefix.c_str());
    // With no files the variable is removed, so the child does not inherit an outer value.
    SetOrUnsetEnv("TARVIK_REGFILES", regFiles.empty() ? nullptr : regFiles.c_str());
}

void TempPrefix::Reload() {
    m_session.reset();
    m_session.emplace(m_environment);
}

std::optional<std::string> DefaultValue(const char* path) {
    char buffer[1024];
    LONG size = sizeof buffer;
    // Any status but success gives nothing, not just that of a missing key.
    if (RegQueryValue(HKEY_CLASSES_ROOT, path, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(buffer);
}

} // namespace tarvik::test
