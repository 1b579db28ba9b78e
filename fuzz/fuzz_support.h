// What the fuzz targets share: a scratch folder that lives as long as the process, input
// bytes put into a file there, a throw-away Wine prefix that registers a fixture library,
// and whole program runs whose module goes to /dev/null.
#pragma once

#include "app/tarvik_app.h"
#include "app/user_interface.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::fuzz {

// A folder below the temporary directory, removed with everything in it when the process
// ends normally. Every target makes one on its first input.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::string& Path() const { return m_path; }
    // Writes the bytes to the file name below the folder (folders made as needed) and gives
    // its path; aborts when that fails, since no input can be tried then.
    std::string Write(const std::string& name, std::string_view bytes) const;

private:
    std::string m_path;
};

std::string_view AsText(const std::uint8_t* data, std::size_t size);

// The fixture library of every component kind, as built from fixtures/idl.
std::string FixtureLibrary();

// A Wine prefix below the folder: C: holds the fixture library as C:\srv\shapes.tlb, and
// its system.reg (fuzz/seeds/registry/fixture-system.reg) registers it: the library, its
// classes and ProgIDs. WINEPREFIX names the prefix and TARVIK_REGFILES is cleared, so that
// no registry outside the folder is read, and the platform session starts again.
void MakeFixturePrefix(const ScratchFolder& folder);

// Starts the target's platform session (anew) from the environment as it now is: the registry
// is loaded again on its next use.
void StartPlatformSession();

// Whether TARVIK_FUZZ_VERBOSE is set: program runs then print their arguments, exit status
// and messages on standard error, for looking at what a seed or a finding does.
bool Verbose();

// Drops every message; counts them, so that a target can tell a run that said something.
class QuietInterface : public CUserInterface {
public:
    void ShowMessage(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void ShowHelp(const std::string& text) override;
    std::size_t Messages() const { return m_messages; }

private:
    std::size_t m_messages = 0;
};

// The application with its output always going to /dev/null, whatever file was asked for.
class NullOutputApp : public CTarvikApp {
public:
    using CTarvikApp::CTarvikApp;
    void Generate(const std::string& outputPath, int testFlag) override;
};

// Runs the program on the arguments (the program name is added) and gives its exit code.
int RunProgram(const std::vector<std::string>& args);

} // namespace tarvik::fuzz
