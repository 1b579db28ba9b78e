// A throw-away Wine prefix for the tests that read the registry: registry files written by
// the test, files below drive_c, and the environment pointed at them for the test's duration.
#pragma once

#include "testing/environment.h"
#include "testing/temp_folder.h"

#include <optional>
#include <string>

namespace tarvik::test {

class TempPrefix {
public:
    TempPrefix();
    ~TempPrefix();
    TempPrefix(const TempPrefix&) = delete;
    TempPrefix& operator=(const TempPrefix&) = delete;

    std::string Root() const { return m_root.Path(); }
    std::string Prefix() const { return Root() + "/prefix"; }
    std::string DriveC() const { return Prefix() + "/drive_c"; }

    // Wine's format: the header is added; the text holds the sections.
    void WriteSystemReg(const std::string& sections);
    void WriteUserReg(const std::string& sections);
    // Writes a file below the temporary root and gives its path.
    std::string WriteFile(const std::string& relative, const std::string& bytes);
    // Creates a file below drive_c and gives its path on this system.
    std::string MakeDriveFile(const std::string& relative, const std::string& bytes = "x");
    // Names the .reg files read beside the prefix's own, and loads the registry again.
    void SetRegFiles(const std::string& list);
    void Reload();

private:
    TempFolder m_root;
    ScopedEnv m_prefixEnv;
    ScopedEnv m_regFilesEnv;
};

// The default value of the key at path below the classes root, or nothing.
std::optional<std::string> DefaultValue(const char* path);

} // namespace tarvik::test
