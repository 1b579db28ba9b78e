// A throw-away Wine prefix for registry tests: registry files written by the test, files
// below drive_c, and the environment pointed at them for the test's duration.
#pragma once

#include "platform/api/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#endif

namespace registry_test {

// Sets (value not null) or removes an environment variable of this process.
inline void SetEnvironmentVariable(const std::string& name, const char* value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value : "");
#else
    if (value)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
#endif
}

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
    void Set(const char* value) { SetEnvironmentVariable(m_name, value); }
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
#ifndef _WIN32 // the Windows build reads the system's registry and paths, not a prefix's
        std::filesystem::create_directory_symlink("../drive_c", Prefix() + "/dosdevices/c:");
#endif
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
        SetEnvironmentVariable("TARVIK_REGFILES", list.c_str());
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
#ifdef _WIN32
        // A new folder named after the process and a counter.
        static int counter = 0;
        for (;;) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() /
                ("tarvik-registry-" + std::to_string(_getpid()) + "-" + std::to_string(++counter));
            if (std::filesystem::create_directory(candidate))
                return candidate.generic_string();
        }
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvik-registry-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        return pattern;
#endif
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

// The classes of fixtures/idl/registry_classes.idl, and a few registered without a library.
namespace classes {
inline const char* const kCanvas = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E11}";
inline const char* const kBrush = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E12}";
inline const char* const kPlain = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E13}";
inline const char* const kNoLibrary = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E14}";
inline const char* const kServerGone = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E15}";
inline const char* const kNoServer = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E16}";
inline const char* const kUnknown = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E99}";
inline const char* const kLibrary = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E01}";
} // namespace classes

// Puts the fixture library and the server files of the classes below drive_c.
inline void InstallClassesFixture(TempPrefix& prefix) {
    std::ifstream in(std::string(TARVIK_FIXTURE_DIR) + "/win64/registry_classes.tlb",
                     std::ios::binary);
    const std::string library((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_FALSE(library.empty()) << "fixture registry_classes.tlb missing";
    prefix.MakeDriveFile("libs/registry_classes.tlb", library);
    prefix.MakeDriveFile("libs/canvas.dll");
    prefix.MakeDriveFile("Program Files/Brush/brush.exe");
}

// A .reg file registering the classes (ProgIDs Tarvik.Canvas[.1], Tarvik.Brush, Tarvik.Plain,
// Tarvik.Bare, Tarvik.Gone), with the library under the one locale key given.
inline std::string ClassesRegFile(const std::string& libraryLocale) {
    using namespace classes;
    auto classKey = [](const char* clsid, const std::string& rest) {
        return std::string("[HKEY_CLASSES_ROOT\\CLSID\\") + clsid + rest + "]\n";
    };
    auto progId = [](const std::string& name, const char* clsid) {
        return "[HKEY_CLASSES_ROOT\\" + name + "\\CLSID]\n@=\"" + clsid + "\"\n";
    };
    std::string reg = "REGEDIT4\n\n"
                      "[HKEY_CLASSES_ROOT\\Tarvik.Canvas\\CurVer]\n@=\"Tarvik.Canvas.1\"\n";
    reg += progId("Tarvik.Canvas.1", kCanvas) + progId("Tarvik.Brush", kBrush) +
           progId("Tarvik.Plain", kPlain) + progId("Tarvik.Bare", kNoLibrary) +
           progId("Tarvik.Gone", kServerGone);
    reg += classKey(kCanvas, "\\InprocServer32") + "@=\"\\\"C:\\\\LIBS\\\\Canvas.dll\\\"\"\n";
    reg += classKey(kCanvas, "\\ProgID") + "@=\"Tarvik.Canvas.1\"\n";
    reg += classKey(kCanvas, "\\TypeLib") + "@=\"" + kLibrary + "\"\n";
    reg += classKey(kCanvas, "\\Version") + "@=\"2.c\"\n";
    reg += classKey(kBrush, "\\LocalServer32") +
           "@=\"C:\\\\Program Files\\\\Brush\\\\brush.exe /Automation\"\n";
    reg += classKey(kBrush, "\\TypeLib") + "@=\"" + kLibrary + "\"\n";
    reg += classKey(kPlain, "\\InprocServer32") + "@=\"C:\\\\libs\\\\canvas.dll\"\n";
    reg += classKey(kPlain, "\\TypeLib") + "@=\"" + kLibrary + "\"\n";
    reg += classKey(kNoLibrary, "\\InprocServer32") + "@=\"C:\\\\libs\\\\canvas.dll\"\n";
    reg += classKey(kServerGone, "\\InprocServer32") + "@=\"C:\\\\libs\\\\gone.dll\"\n";
    reg += classKey(kNoServer, "") + "@=\"registered without a server\"\n";
    reg += std::string("[HKEY_CLASSES_ROOT\\TypeLib\\") + kLibrary + "\\2.c\\" + libraryLocale +
           "\\win64]\n@=\"C:\\\\libs\\\\registry_classes.tlb\"\n";
    return reg;
}

} // namespace registry_test
