// The dump of real type libraries (the widl-built fixtures) through the platform's reader,
// and the tlbdump program's exit statuses.
#include "platform/api/comptr.h"
#include "platform/api/registry_typelib.h"
#include "platform/api/typelib_loader.h"
#include "tools/record_layouts.h"
#include "tools/typelib_dump.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tarvik::tlbdump;

// Collects the .tlb files of both widths. A directory that is absent is skipped, so the result may
// be empty and callers check that before using front(). The order within a directory is whatever
// the iterator gives, so no test may count on a particular file being first.
std::vector<fs::path> Fixtures() {
    std::vector<fs::path> files;
    for (const char* arch : {"win32", "win64"}) {
        fs::path dir = fs::path(TARVIK_FIXTURE_DIR) / arch;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".tlb")
                files.push_back(entry.path());
    }
    return files;
}

// Changes only the pointer size; the other options keep their defaults, unlike the registry-based
// views used to compare with the program.
TypeLibLoadOptions ProcessView(int pointerSize) {
    TypeLibLoadOptions options;
    options.pointerSize = pointerSize;
    return options;
}

// Dumps one file into memory. A failed load is not a test failure here: status and the returned
// text both report it, which lets the missing-file test use the same path.
std::string DumpFile(const fs::path& file, int& status,
                     const TypeLibLoadOptions& options = TypeLibLoadOptions{}) {
    std::string narrow = file.string();
    OleString wide(narrow.begin(), narrow.end());
    ComPtr<ITypeLib> lib;
    HRESULT hr = LoadTypeLibWithOptions(wide.c_str(), options, lib.Put());
    DumpOutput out(DumpOutput::Mode::Memory);
    status = DumpLoadResult(hr, lib.Get(), out);
    return out.Text();
}

// Each file is read in both views whatever its directory, so a win32 library is also dumped with
// 8-byte pointers and the reverse.
TEST(TlbdumpFixtures, EveryFixtureDumpsCompletelyInBothProcessViews) {
    std::vector<fs::path> files = Fixtures();
    ASSERT_FALSE(files.empty()) << "no fixtures in " << TARVIK_FIXTURE_DIR;
    for (int pointerSize : {8, 4}) {
        const TypeLibLoadOptions view = ProcessView(pointerSize);
        // The size of PARAMDESCEX: a 4-byte count, 4 bytes of padding and a VARIANT, which is 24
        // bytes with 8-byte pointers and 16 with 4-byte ones, giving 32 and 24.
        const std::string cb = pointerSize == 8 ? "cb=32" : "cb=24";
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string() + " pointer size " + std::to_string(pointerSize));
            int status = -1;
            std::string text = DumpFile(file, status, view);
            EXPECT_EQ(status, kExitLoaded);
            EXPECT_EQ(text.rfind("tlbdump 1\nlib attr guid=", 0), 0u);
            // Stops the test before size() - 5 could wrap below zero and make substr throw.
            ASSERT_GE(text.size(), 5u);
            EXPECT_EQ(text.substr(text.size() - 5), "\nend\n");
            EXPECT_EQ(text.find("CRASHED("), std::string::npos);
            // Checks the text line by line. Stepping to end + 1 depends on each line ending in a
            // newline, as EndLine writes it.
            std::size_t start = 0;
            while (start < text.size()) {
                std::size_t end = text.find('\n', start);
                std::string line = text.substr(start, end - start);
                EXPECT_TRUE(!line.empty() && line.front() != ' ' && line.back() != ' ')
                    << "[" << line << "]";
                // The cb value closes a parameter line, so the rest of the line from there must
                // equal cb exactly. The "=" in the search keeps cbSizeInstance and cbAlignment
                // from matching.
                if (std::size_t at = line.find(" cb="); at != std::string::npos) {
                    EXPECT_EQ(line.substr(at + 1), cb) << line;
                }
                start = end + 1;
            }
        }
    }
}

TEST(TlbdumpFixtures, MissingFileIsAFailedLoad) {
    int status = -1;
    std::string text = DumpFile(fs::path(TARVIK_FIXTURE_DIR) / "no-such.tlb", status);
    EXPECT_EQ(status, kExitLoadFailed);
    EXPECT_EQ(text, "tlbdump 1\nload FAILED(0x80029C4A)\nend\n");
}

// A status of -1 means the program gave no exit status: the pipe did not open or the process did
// not exit normally.
struct ProgramRun {
    int status = -1;
    std::string out;
};

// Runs the program through the shell, so args is shell text and callers quote paths themselves.
// Standard error is dropped; out holds standard output alone.
ProgramRun RunTlbdump(const std::string& args) {
    ProgramRun run;
    std::string command = std::string(TLBDUMP_PATH) + " " + args + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    // Reads to the end before pclose, so the program can write more than a pipe holds without
    // being cut off.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.out.append(buffer.data(), n);
    int raw = pclose(pipe);
    // pclose returns a wait status, not the exit code; a program ended by a signal has no code to
    // extract.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(TlbdumpProgram, ExitStatusesAndOutputMatchTheInProcessDump) {
    // No file and two files both fail the rule that exactly one argument follows the options.
    EXPECT_EQ(RunTlbdump("").status, kExitUsage);
    EXPECT_EQ(RunTlbdump("a.tlb b.tlb").status, kExitUsage);
    ProgramRun help = RunTlbdump("--help");
    EXPECT_EQ(help.status, kExitLoaded);
    EXPECT_EQ(help.out.rfind("usage: tlbdump [-32] [-records] FILE[\\N]\n", 0), 0u);
    ProgramRun missing = RunTlbdump("/nonexistent/x.tlb");
    EXPECT_EQ(missing.status, kExitLoadFailed);
    EXPECT_EQ(missing.out.rfind("tlbdump 1\nload FAILED(", 0), 0u);

    std::vector<fs::path> files = Fixtures();
    ASSERT_FALSE(files.empty());
    int status = -1;
    for (bool process32 : {false, true}) {
        // Imports resolve in the program through the registry; so they must here.
        TypeLibLoadOptions view = RegistryTypeLibLoadOptions();
        // Must match the -32 switch passed below, or the two dumps would describe different views.
        view.pointerSize = process32 ? 4 : 8;
        std::string expected = DumpFile(files.front(), status, view);
        ProgramRun run = RunTlbdump((process32 ? "-32 '" : "'") + files.front().string() + "'");
        EXPECT_EQ(run.status, kExitLoaded);
        EXPECT_EQ(run.out, expected);
    }
    ComPtr<ITypeLib> lib;
    const std::string narrow = files.front().string();
    OleString wide(narrow.begin(), narrow.end());
    // The pointer size is left as RegistryTypeLibLoadOptions gives it; the comparison below needs
    // it to yield the same layouts as the 8 that main sets without -32.
    TypeLibLoadOptions view = RegistryTypeLibLoadOptions();
    HRESULT hr = LoadTypeLibWithOptions(wide.c_str(), view, lib.Put());
    DumpOutput layouts(DumpOutput::Mode::Memory);
    EXPECT_EQ(DumpLoadResultWith("layouts 1", DumpRecordLayouts, hr, lib.Get(), layouts),
              kExitLoaded);
    ProgramRun records = RunTlbdump("-records '" + narrow + "'");
    EXPECT_EQ(records.status, kExitLoaded);
    EXPECT_EQ(records.out, layouts.Text());
}

} // namespace
