// A throw-away Wine prefix for the tests that read the registry: registry files written by
// the test, files below drive_c, and a platform session whose environment names them for the
// test's duration (the rest of the environment is the enclosing session's).
#pragma once

#include "platform/api/run_environment.h"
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
    // Names the .reg files read beside the prefix's own (':'-separated), and loads the
    // registry again.
    void SetRegFiles(const std::string& list);
    void Reload();
    // Points the run at another prefix (which need not exist), and loads the registry again.
    void SetWinePrefix(const std::string& prefix);
    const RunEnvironment& Environment() const { return m_environment; }
    // Names the prefix and the .reg files in this process's environment, for a program that
    // the test starts (called in the child, before it runs the program).
    void ExportToChild() const;

private:
    TempFolder m_root;
    RunEnvironment m_environment;
    std::optional<CPlatformSession> m_session;
};

// The default value of the key at path below the classes root, or nothing.
std::optional<std::string> DefaultValue(const char* path);

} // namespace tarvik::test
