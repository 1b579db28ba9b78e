// A throw-away Wine prefix for registry tests: registry files written by the test, files
// below drive_c, and the environment pointed at them for the test's duration.
#pragma once

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace registry_test {

class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str()))
            m_old = old;
        Set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { Set(m_old ? m_old->c_str() : nullptr); }

private:
    void Set(const char* value) {
        if (value)
            setenv(m_name.c_str(), value, 1);
        else
            unsetenv(m_name.c_str());
    }
    std::string m_name;
    std::optional<std::string> m_old;
};

class TempPrefix {
public:
    TempPrefix()
        : m_root(MakeRoot()), m_prefixEnv("WINEPREFIX", Prefix().c_str()),
          m_regFilesEnv("TARVIK_REGFILES", nullptr) {
        std::filesystem::create_directories(Prefix() + "/drive_c");
        std::filesystem::create_directories(Prefix() + "/dosdevices");
        std::filesystem::create_directory_symlink("../drive_c", Prefix() + "/dosdevices/c:");
        ReloadRegistry();
    }
    TempPrefix(const TempPrefix&) = delete;
    TempPrefix& operator=(const TempPrefix&) = delete;
    ~TempPrefix() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        ReloadRegistry();
    }

    std::string Root() const { return m_root; }
    std::string Prefix() const { return m_root + "/prefix"; }
    std::string DriveC() const { return Prefix() + "/drive_c"; }

    // Wine's format: the header is added; the text holds the sections.
    void WriteSystemReg(const std::string& sections) {
        WriteBytes(Prefix() + "/system.reg", kWineHeader + sections);
    }
    void WriteUserReg(const std::string& sections) {
        WriteBytes(Prefix() + "/user.reg", kWineHeader + sections);
    }
    // Writes a file below the temporary root and gives its path.
    std::string WriteFile(const std::string& relative, const std::string& bytes) {
        const std::string path = m_root + "/" + relative;
        WriteBytes(path, bytes);
        return path;
    }
    // Creates an (empty) file below drive_c and gives its Linux path.
    std::string MakeDriveFile(const std::string& relative, const std::string& bytes = "x") {
        const std::string path = DriveC() + "/" + relative;
        WriteBytes(path, bytes);
        return path;
    }
    void SetRegFiles(const std::string& list) {
        setenv("TARVIK_REGFILES", list.c_str(), 1);
        ReloadRegistry();
    }
    void Reload() { ReloadRegistry(); }

    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    static inline const std::string kWineHeader =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";

    static std::string MakeRoot() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvik-registry-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        return pattern;
    }

    std::string m_root;
    ScopedEnv m_prefixEnv;
    ScopedEnv m_regFilesEnv;
};

// The default value of the key at path below the classes root, or nothing.
inline std::optional<std::string> DefaultValue(const char* path) {
    char buffer[1024];
    LONG size = sizeof buffer;
    if (RegQueryValue(HKEY_CLASSES_ROOT, path, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(buffer);
}

} // namespace registry_test
