/*
 * Puts fuzz input and fixture files on disk and runs the whole application on an argument list
 * within the process. A target can write its bytes through a ScratchFolder and pass the resulting
 * path to RunProgram, which builds a new interface and application for each run. MakeFixturePrefix
 * fills such a folder and sets the environment before it restarts the platform session, because
 * the session is built from that environment. The session and the verbosity setting are function
 * statics, so they carry over from one input to the next.
 */
#include "fuzz/fuzz_support.h"

#include "app/text_util.h"
#include "platform/api/run_environment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#ifndef TARVIK_FIXTURE_DIR
#define TARVIK_FIXTURE_DIR "fixtures"
#endif
#ifndef TARVIK_FUZZ_DIR
#define TARVIK_FUZZ_DIR "fuzz"
#endif

namespace tarvik::fuzz {
namespace {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also yields no bytes, so missing and empty files both end here.
    if (bytes.empty())
        std::abort(); // the fixtures are built with the targets, the seeds are in the sources
    return bytes;
}

std::string TemporaryDirectory() {
    // With an error code the lookup reports failure instead of throwing, and /tmp is used.
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : dir.string();
}

} // namespace

ScratchFolder::ScratchFolder() {
    std::string pattern = TemporaryDirectory() + "/tarvik-fuzz.XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        std::abort();
    m_path = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchFolder::Write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path path = std::filesystem::path(m_path) / name;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the test below also catches a write that fails only
    // then.
    out.close();
    if (!out)
        std::abort();
    return path.string();
}

// Copies nothing: the view is valid only as long as data is, and NUL bytes stay part of it.
std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

std::string FixtureLibrary() {
    return TARVIK_FIXTURE_DIR "/win64/app_shapes.tlb";
}

void MakeFixturePrefix(const ScratchFolder& folder) {
    const std::string prefix = folder.Path() + "/prefix";
    folder.Write("prefix/drive_c/srv/shapes.tlb", ReadWholeFile(FixtureLibrary()));
    folder.Write("prefix/drive_c/windows/system32/.keep", "");
    folder.Write("prefix/system.reg",
                 ReadWholeFile(TARVIK_FUZZ_DIR "/seeds/registry/fixture-system.reg"));
    std::error_code ec;
    std::filesystem::create_directories(prefix + "/dosdevices", ec);
    // The relative target is resolved from dosdevices, so it leads to this prefix's own drive_c.
    std::filesystem::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:", ec);
    setenv("WINEPREFIX", prefix.c_str(), 1);
    unsetenv("TARVIK_REGFILES");
    StartPlatformSession();
}

void StartPlatformSession() {
    static std::optional<CPlatformSession> session;
    // Ends the old session before ReadRunEnvironment runs; emplace alone would evaluate its
    // argument first.
    session.reset();
    session.emplace(ReadRunEnvironment());
}

bool Verbose() {
    // Looked up once per process; even an empty value turns it on.
    static const bool verbose = std::getenv("TARVIK_FUZZ_VERBOSE") != nullptr;
    return verbose;
}

void QuietInterface::ShowMessage(const std::string& text) {
    ++m_messages;
    if (Verbose())
        std::fprintf(stderr, "  message: %s\n", text.c_str());
}
void QuietInterface::ShowInformation(const std::string&) {
    ++m_messages;
}
void QuietInterface::ShowHelp(const std::string&) {
    ++m_messages;
}

void NullOutputApp::Generate(const std::string& outputPath, int testFlag) {
    // The module is named after the file that was asked for, as in a real run.
    if (Lookup(kModName).value_or("").empty())
        SetAt(kModName, FileBaseName(outputPath));
    // The requested path goes no further than the module name set above.
    CTarvikApp::Generate("/dev/null", testFlag);
}

int RunProgram(const std::vector<std::string>& args) {
    // Holds pointers into args, which must stay unchanged during the run. Three arguments give a
    // count of four.
    std::vector<const char*> argv{"tarvik"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    QuietInterface ui;
    NullOutputApp app(ui);
    app.InitInstance(static_cast<int>(argv.size()), argv.data());
    if (Verbose()) {
        std::fprintf(stderr, "  status %d:", app.ExitCode());
        for (const std::string& arg : args)
            std::fprintf(stderr, " [%s]", arg.c_str());
        std::fprintf(stderr, "\n");
    }
    return app.ExitCode();
}

} // namespace tarvik::fuzz
