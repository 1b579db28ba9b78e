#include "testing/wine_prefix.h"

#include "platform/api/registry.h"

#include <filesystem>

namespace tarvik::test {

namespace {

const char kWineHeader[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";

} // namespace

TempPrefix::TempPrefix()
    : m_root("tarvik-registry"), m_prefixEnv("WINEPREFIX", Prefix().c_str()),
      m_regFilesEnv("TARVIK_REGFILES", nullptr) {
    std::filesystem::create_directories(Prefix() + "/drive_c");
    std::filesystem::create_directories(Prefix() + "/dosdevices");
#ifndef _WIN32 // the Windows build reads the system's registry and paths, not a prefix's
    std::filesystem::create_directory_symlink("../drive_c", Prefix() + "/dosdevices/c:");
#endif
    ReloadRegistry();
}

// The registry is loaded again while the environment still names the removed prefix, so
// that nothing of this test's registry stays loaded after it.
TempPrefix::~TempPrefix() {
    m_root.Remove();
    ReloadRegistry();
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
    SetOrUnsetEnv("TARVIK_REGFILES", list.c_str());
    ReloadRegistry();
}

void TempPrefix::Reload() {
    ReloadRegistry();
}

std::optional<std::string> DefaultValue(const char* path) {
    char buffer[1024];
    LONG size = sizeof buffer;
    if (RegQueryValue(HKEY_CLASSES_ROOT, path, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(buffer);
}

} // namespace tarvik::test
