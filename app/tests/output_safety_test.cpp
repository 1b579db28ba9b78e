// Whole runs that must not destroy what was on disk: the output is never one of the run's
// inputs, a failed or stopped run leaves the earlier file as it was, concurrent runs each leave
// a whole module, and a reader that goes away is a write failure.
#include "app/exit_status.h"
#include "app/tests/app_test_support.h"
#include "platform/api/oleauto.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <thread>

using app_test::CClassPrefix;
using app_test::FixtureLibrary;
using namespace tarvik;

namespace {

namespace fs = std::filesystem;

constexpr char kLargeLibrary[] = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/mshtml.tlb";
const char kPrevious[] = "the previous module\n";

// ".NAME.tarvik-PID-RANDOM", RANDOM six letters or digits.
bool IsTemporaryName(const std::string& name) {
    const std::size_t mark = name.rfind(".tarvik-");
    if (!name.starts_with(".") || mark == std::string::npos || mark == 0 ||
        name.size() < mark + 8 + 8)
        return false;
    const std::size_t randomDash = name.size() - 7;
    return name[randomDash] == '-' &&
           std::all_of(name.begin() + mark + 8, name.begin() + randomDash,
                       [](unsigned char c) { return std::isdigit(c) != 0; }) &&
           std::all_of(name.begin() + randomDash + 1, name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

struct Child {
    pid_t pid = -1;
    int status = 0; // as waitpid gives it
    std::string err;
};

class OutputSafetyTest : public ::testing::Test {
protected:
    // Starts the program in the prefix's root with standard output on outFd (or /dev/null);
    // prepare runs in the child before the program.
    pid_t Start(std::vector<std::string> args, int outFd = -1,
                const std::function<void()>& prepare = {}, const std::string& errName = ".err") {
        args.insert(args.begin(), TARVIK_EXECUTABLE);
        const std::string errPath = InRoot(errName);
        const pid_t pid = fork();
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            m_prefix.ExportToChild();
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            const int out = outFd >= 0 ? outFd : open("/dev/null", O_WRONLY);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
                chdir(m_prefix.Root().c_str()) != 0)
                _exit(127);
            if (prepare)
                prepare();
            execv(TARVIK_EXECUTABLE, argv.data());
            _exit(127);
        }
        return pid;
    }

    Child Wait(pid_t pid, const std::string& errName = ".err") {
        Child child{pid};
        waitpid(pid, &child.status, 0);
        child.err = test::ReadFile(InRoot(errName));
        return child;
    }

    Child Run(std::vector<std::string> args, int outFd = -1,
              const std::function<void()>& prepare = {}) {
        return Wait(Start(std::move(args), outFd, prepare));
    }

    std::string InRoot(const std::string& name) const { return m_prefix.Root() + "/" + name; }

    std::string Previous(const std::string& name) {
        std::ofstream(InRoot(name), std::ios::binary) << kPrevious;
        return InRoot(name);
    }

    // Names in the root that a run could have left: its temporary files.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_prefix.Root())) {
            const std::string name = entry.path().filename().string();
            if (IsTemporaryName(name))
                names.push_back(name);
        }
        return names;
    }

    CClassPrefix m_prefix;
};

int ExitStatus(const Child& child) {
    return WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
}

const char kRefusal[] = "The output file is also read by this run; choose another output file - ";

// Each way of naming an input as the output is refused before anything is written.
TEST_F(OutputSafetyTest, OutputThatIsAnInputIsRefused) {
    const std::string library = InRoot("lib.tlb");
    fs::copy_file(FixtureLibrary(), library);
    fs::copy_file(FixtureLibrary(), InRoot("x.f90"));
    fs::create_symlink("lib.tlb", InRoot("link.f90"));
    fs::create_hard_link(library, InRoot("hard.f90"));
    fs::copy_file(FixtureLibrary(), InRoot("y.f90.partial")); // where a stopped pass writes
    const std::string components = m_prefix.WriteFile("parts.txt", "IShape\n");
    const std::string regFile = m_prefix.WriteFile("classes.reg", "REGEDIT4\r\n");
    m_prefix.SetRegFiles(regFile);
    const std::string libraryBytes = test::ReadFile(library);
    const struct {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"/SOURCE:lib.tlb", "lib.tlb"}, "lib.tlb"},
        {{"x.f90"}, "x.f90"}, // the default name is the library's own
        {{"/SOURCE:link.f90", "lib.tlb"}, "link.f90"},
        {{"/SOURCE:hard.f90", library}, "hard.f90"},
        {{"/COMPONENTS:parts.txt", "/SOURCE:parts.txt", "lib.tlb"}, "parts.txt"},
        {{"/SOURCE:" + regFile, "lib.tlb"}, regFile},
        {{"/SOURCE:y.f90", "y.f90.partial"}, "y.f90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Child r = Run(c.args);
        EXPECT_EQ(ExitStatus(r), kExitUsage);
        EXPECT_EQ(r.err, kRefusal + c.output + "\n");
    }
    EXPECT_EQ(test::ReadFile(library), libraryBytes);
    EXPECT_EQ(test::ReadFile(InRoot("x.f90")), libraryBytes);
    EXPECT_EQ(test::ReadFile(components), "IShape\n");
    EXPECT_EQ(test::ReadFile(regFile), "REGEDIT4\r\n");
    EXPECT_TRUE(fs::is_symlink(InRoot("link.f90")));
    EXPECT_TRUE(Leftovers().empty());
}

// The new module takes the old file's place: same permissions, links still point at it.
TEST_F(OutputSafetyTest, ReplacedFileKeepsItsModeAndLinks) {
    const std::string target = Previous("out.f90");
    chmod(target.c_str(), 0640);
    fs::create_symlink("out.f90", InRoot("link.f90"));
    const Child r = Run({"/SOURCE:link.f90", FixtureLibrary()});
    EXPECT_EQ(ExitStatus(r), kExitSuccess) << r.err;
    EXPECT_TRUE(fs::is_symlink(InRoot("link.f90")));
    EXPECT_EQ(fs::read_symlink(InRoot("link.f90")), "out.f90");
    EXPECT_NE(test::ReadFile(target).find("END MODULE"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(Leftovers().empty());

    // A link to a file not there yet creates that file.
    fs::create_symlink("new.f90", InRoot("dangling.f90"));
    EXPECT_EQ(ExitStatus(Run({"/SOURCE:dangling.f90", FixtureLibrary()})), kExitSuccess);
    EXPECT_TRUE(fs::is_symlink(InRoot("dangling.f90")));
    EXPECT_NE(test::ReadFile(InRoot("new.f90")).find("END MODULE"), std::string::npos);
}

// A write that fails (here beyond the file-size limit, as on a full disk) leaves the earlier
// module and no temporary file.
TEST_F(OutputSafetyTest, FailedWriteLeavesTheEarlierFile) {
    const std::string target = Previous("out.f90");
    const Child r = Run({"/SOURCE:out.f90", FixtureLibrary()}, -1, [] {
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(ExitStatus(r), kExitOutput) << r.status;
    EXPECT_EQ(r.err, "out.f90 could not be written completely: File too large; the file that "
                     "was there is left as it was\n");
    EXPECT_EQ(test::ReadFile(target), kPrevious);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(OutputSafetyTest, OpeningFailuresNameTheReason) {
    fs::create_directory(InRoot("folder"));
    fs::create_directory(InRoot("locked"));
    const std::string locked = Previous("locked/out.f90");
    chmod(InRoot("locked").c_str(), 0500);
    const std::string longName(300, 'n');
    const struct {
        std::string output;
        std::string reason;
    } cases[] = {
        {"no/dir/x.f90", "No such file or directory"},
        {"folder", "Is a directory"},
        {longName + ".f90", "File name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Child r = Run({"/MODULE:M", "/SOURCE:" + c.output, FixtureLibrary()});
        EXPECT_EQ(ExitStatus(r), kExitOutput);
        EXPECT_EQ(r.err, c.output + " can't be opened: " + c.reason + "\n");
    }
    if (geteuid() != 0) { // root writes anywhere
        const Child r = Run({"/SOURCE:locked/out.f90", FixtureLibrary()});
        EXPECT_EQ(r.err, "locked/out.f90 can't be opened: Permission denied\n");
    }
    chmod(InRoot("locked").c_str(), 0700);
    EXPECT_EQ(test::ReadFile(locked), kPrevious);
}

// A reader that goes away before the module is written is a write failure, not death by
// SIGPIPE.
TEST_F(OutputSafetyTest, ClosedReaderIsAWriteFailure) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const Child r = Run({"/SOURCE:/dev/stdout", FixtureLibrary()}, fds[1]);
    close(fds[1]);
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), kExitOutput);
    EXPECT_EQ(r.err, "/dev/stdout could not be written completely: Broken pipe\n");
}

// Two runs at once on one target: each leaves a whole module; the later rename wins.
TEST_F(OutputSafetyTest, ConcurrentRunsLeaveAWholeModule) {
    const bool large = fs::exists(kLargeLibrary);
    const std::string library = large ? kLargeLibrary : FixtureLibrary();
    const pid_t first = Start({"/KIND:AUTO", "/SOURCE:out.f90", library}, -1, {}, ".err1");
    const pid_t second = Start({"/KIND:AUTO", "/SOURCE:out.f90", library}, -1, {}, ".err2");
    EXPECT_EQ(ExitStatus(Wait(first, ".err1")), kExitSuccess);
    EXPECT_EQ(ExitStatus(Wait(second, ".err2")), kExitSuccess);
    const std::string text = test::ReadFile(InRoot("out.f90"));
    EXPECT_EQ(text.find('\0'), std::string::npos);
    std::size_t ends = 0;
    for (std::size_t at = text.find("END MODULE"); at != std::string::npos;
         at = text.find("END MODULE", at + 1))
        ++ends;
    EXPECT_EQ(ends, 1u);
    EXPECT_TRUE(Leftovers().empty());
}

// No core file for the signals that would write one.
void NoCoreFile() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// A run stopped by any signal that ends the process, while it writes, removes its temporary
// file, leaves the earlier module and dies by that signal.
TEST_F(OutputSafetyTest, SignalDuringWriteLeavesTheEarlierFile) {
    if (!fs::exists(kLargeLibrary))
        GTEST_SKIP() << "a library large enough to be caught while it is written is missing";
    for (const int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGXCPU, SIGABRT, SIGSEGV, SIGRTMIN}) {
        SCOPED_TRACE(signalNumber);
        const std::string target = Previous("out.f90");
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            const pid_t pid =
                Start({"/KIND:AUTO", "/SOURCE:out.f90", kLargeLibrary}, -1, NoCoreFile);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (Leftovers().empty() && std::chrono::steady_clock::now() < deadline &&
                   waitpid(pid, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            caught = !Leftovers().empty() && kill(pid, signalNumber) == 0;
            const Child r = Wait(pid);
            // A signal that comes after the new module was put in place is too late to test
            // what a stopped write leaves: the run is tried again.
            const bool stoppedWhileWriting =
                r.err.find("out.f90 was left as it was") != std::string::npos;
            if (!caught || !WIFSIGNALED(r.status) || !stoppedWhileWriting) {
                caught = false;
                Previous("out.f90");
                continue;
            }
            EXPECT_EQ(WTERMSIG(r.status), signalNumber);
            EXPECT_EQ(test::ReadFile(target), kPrevious);
            EXPECT_TRUE(Leftovers().empty());
        }
        if (!caught)
            GTEST_SKIP() << "every run ended before it could be stopped";
    }
}

// The bytes of a fixture library in which the name text has no characters: its record in
// the name table keeps its place, with a length of 0.
std::string LibraryWithEmptyName(const char* fixture, const std::string& text) {
    using namespace tarvik::typelib::msft;
    app_test::FixtureBytes library(fixture);
    for (std::int64_t at = library.SegmentStart(kNameSegment);
         at + NameRecord::kText < static_cast<std::int64_t>(library.bytes.size());) {
        const std::size_t length =
            static_cast<unsigned char>(library.bytes.at(at + NameRecord::kLength));
        if (library.bytes.compare(at + NameRecord::kText, length, text) == 0 &&
            length == text.size()) {
            library.bytes.at(at + NameRecord::kLength) = 0;
            return library.bytes;
        }
        at += NameRecord::kText + ((length + 3) & ~std::size_t{3});
    }
    ADD_FAILURE() << text << " is not in the name table of " << fixture;
    return library.bytes;
}

// An empty name is damage that the reader places (type, member), like any other: status 2
// before anything is written, not a generation that stops in the middle.
TEST_F(OutputSafetyTest, EmptyNameIsDamageThatLeavesTheEarlierFile) {
    const struct {
        const char* name;
        const char* kind;
        const char* damage;
    } cases[] = {
        {"any", "/KIND:COM", "the name of variable 12 of type 6 (Everything)"},
        {"palRed", "/KIND:DLL", "the name of variable 0 of type 0 (Palette)"},
        {"Palette", "/KIND:COM", "the name of type 0"},
        {"IShapeDual", "/KIND:AUTO", "the name of type 10"},
        {"Area", "/KIND:COM", "the name of function 0 of type 10 (IShapeDual)"},
        {"a", "/KIND:COM", "the name of a parameter of function 0 of type 9 (IShapeCalls)"},
        {"Shape", "/KIND:COM", "the name of type 14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prefix.WriteFile("empty.tlb", LibraryWithEmptyName("reader_shapes", c.name));
        const std::string target = Previous("out.f90");
        const Child r = Run({"/TEST", c.kind, "/SOURCE:out.f90", "empty.tlb"});
        EXPECT_EQ(ExitStatus(r), kExitSource);
        EXPECT_EQ(r.err, std::string("empty.tlb cannot be opened, or is not a Type Library (a "
                                     "damaged type library: ") +
                             c.damage + " is empty)\n");
        EXPECT_EQ(test::ReadFile(target), kPrevious);
        EXPECT_FALSE(fs::exists(target + ".partial"));
        EXPECT_TRUE(Leftovers().empty());
    }
}

// Memory that runs out (an address-space limit, as with ulimit -v) ends the run with the
// message and status 6 and leaves the earlier file as it was, with no temporary file. The
// limits tried go up until one lets the whole module through: the first ones stop the run
// at different points of reading and writing.
TEST_F(OutputSafetyTest, OutOfMemoryLeavesTheEarlierFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory cannot be mapped under a limit";
#else
    if (!fs::exists(kLargeLibrary))
        GTEST_SKIP() << "a library large enough to need much memory is missing";
    int stopped = 0;
    bool written = false;
    for (rlim_t megabytes = 8; megabytes <= 4096 && !written; megabytes += megabytes / 4) {
        SCOPED_TRACE(std::to_string(megabytes) + " MiB");
        const std::string target = Previous("out.f90");
        const Child r = Run({"/KIND:AUTO", "/SOURCE:out.f90", kLargeLibrary}, -1, [megabytes] {
            const rlimit limit{megabytes << 20, megabytes << 20};
            setrlimit(RLIMIT_AS, &limit);
        });
        // Under the smallest limits the program cannot even be started.
        if (ExitStatus(r) != kExitSuccess && ExitStatus(r) != kExitInternal)
            continue;
        EXPECT_TRUE(Leftovers().empty());
        if (ExitStatus(r) == kExitSuccess) {
            written = true;
            EXPECT_NE(test::ReadFile(target).find("END MODULE"), std::string::npos);
            continue;
        }
        ++stopped;
        EXPECT_EQ(r.err, "Tarvik stopped: out of memory\n");
        EXPECT_EQ(test::ReadFile(target), kPrevious);
    }
    EXPECT_TRUE(written);
    EXPECT_GT(stopped, 0);
#endif
}

// A name of one of the run's own open streams (standard output or error, a descriptor, a link
// to one) is written where the stream stands: what is before it in the file stays.
TEST_F(OutputSafetyTest, OpenStreamIsWrittenWhereItStands) {
    fs::create_symlink("/dev/stdout", InRoot("link.f90"));
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "link.f90"}) {
        SCOPED_TRACE(name);
        // tarvik ... >> log.txt
        const std::string log = Previous("log.txt");
        const int appending = open(log.c_str(), O_WRONLY | O_APPEND);
        const Child appended =
            Run({"/MODULE:M", "/SOURCE:" + std::string(name), FixtureLibrary()}, appending);
        close(appending);
        EXPECT_EQ(ExitStatus(appended), kExitSuccess) << appended.err;
        std::string text = test::ReadFile(log);
        EXPECT_TRUE(text.starts_with(kPrevious)) << text.substr(0, 40);
        EXPECT_NE(text.find("END MODULE"), std::string::npos);

        // { echo header; tarvik ...; echo footer; } > f.txt
        const int grouped = open(InRoot("f.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(write(grouped, "header\n", 7), 7);
        const Child between =
            Run({"/MODULE:M", "/SOURCE:" + std::string(name), FixtureLibrary()}, grouped);
        ASSERT_EQ(write(grouped, "footer\n", 7), 7);
        close(grouped);
        EXPECT_EQ(ExitStatus(between), kExitSuccess) << between.err;
        text = test::ReadFile(InRoot("f.txt"));
        EXPECT_TRUE(text.starts_with("header\n! ")) << text.substr(0, 40);
        EXPECT_TRUE(text.ends_with("END MODULE\r\nfooter\n") ||
                    text.ends_with("END MODULE\nfooter\n"))
            << text.substr(text.size() > 40 ? text.size() - 40 : 0);
        EXPECT_TRUE(Leftovers().empty());
    }
    // tarvik /SOURCE:/dev/stderr ... 2>> build.log
    const std::string buildLog = Previous("build.log");
    const Child r = Run({"/SOURCE:/dev/stderr", FixtureLibrary()}, -1, [&buildLog] {
        const int fd = open(buildLog.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
            _exit(127);
    });
    EXPECT_EQ(ExitStatus(r), kExitSuccess);
    const std::string text = test::ReadFile(buildLog);
    EXPECT_TRUE(text.starts_with(kPrevious)) << text.substr(0, 40);
    EXPECT_NE(text.find("END MODULE"), std::string::npos);
}

// The longest names the system takes are replaced again and again: the temporary file's name
// is cut to fit.
TEST_F(OutputSafetyTest, LongestNamesAreReplacedAgain) {
    for (const std::size_t length : {248u, 251u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".f90";
        for (int run = 0; run < 2; ++run) {
            const Child r = Run({"/SOURCE:" + name, FixtureLibrary()});
            EXPECT_EQ(ExitStatus(r), kExitSuccess) << r.err;
            EXPECT_NE(test::ReadFile(InRoot(name)).find("END MODULE"), std::string::npos);
            EXPECT_TRUE(Leftovers().empty());
        }
        fs::remove(InRoot(name));
    }
}

// Folders nested deeper than the longest path the system takes, made and removed through
// descriptors, as no path names them.
class DeepFolder {
public:
    DeepFolder(const std::string& root, int levels) : m_levels(levels) {
        m_fds.push_back(open(root.c_str(), O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < levels && m_fds.back() >= 0; ++i) {
            mkdirat(m_fds.back(), kLevel.c_str(), 0755);
            m_fds.push_back(openat(m_fds.back(), kLevel.c_str(), O_DIRECTORY | O_CLOEXEC));
        }
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;
    ~DeepFolder() {
        for (int i = static_cast<int>(m_fds.size()) - 1; i >= 0; --i) {
            if (m_fds[i] < 0)
                continue;
            if (std::size_t(i) + 1 == m_fds.size())
                for (const char* name : {"out.f90"})
                    unlinkat(m_fds[i], name, 0);
            if (std::size_t(i) + 1 < m_fds.size())
                unlinkat(m_fds[i], kLevel.c_str(), AT_REMOVEDIR);
            close(m_fds[i]);
        }
    }
    bool Made() const {
        return static_cast<int>(m_fds.size()) == m_levels + 1 && m_fds.back() >= 0;
    }
    // Run in the child: goes down to the deepest folder.
    void Enter() const {
        for (int i = 0; i < m_levels; ++i)
            if (chdir(kLevel.c_str()) != 0)
                _exit(127);
    }
    std::string Read(const char* name) const {
        const int fd = openat(m_fds.back(), name, O_RDONLY | O_CLOEXEC);
        std::string text;
        char buffer[65536];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        if (fd >= 0)
            close(fd);
        return text;
    }

private:
    inline static const std::string kLevel = std::string(200, 'd');
    int m_levels;
    std::vector<int> m_fds;
};

// A folder whose path is longer than the system takes: the module is written, and replaced
// the next time, relative to the opened folder.
TEST_F(OutputSafetyTest, FolderDeeperThanTheLongestPathIsWrittenAgain) {
    const DeepFolder deep(m_prefix.Root(), 25); // 25 * 201 bytes, beyond PATH_MAX
    ASSERT_TRUE(deep.Made());
    const std::string library = fs::absolute(FixtureLibrary()).string();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Child r = Run({"/SOURCE:out.f90", library}, -1, [&deep] { deep.Enter(); });
        EXPECT_EQ(ExitStatus(r), kExitSuccess) << r.err;
        EXPECT_NE(deep.Read("out.f90").find("END MODULE"), std::string::npos);
    }
}

// Root regenerating another user's module gives it back to that user and group; a user who
// may not give files away is told, and the module is written.
TEST_F(OutputSafetyTest, ReplacedFileKeepsItsOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root gives a file to another user";
    const std::string target = Previous("out.f90");
    ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
    const Child r = Run({"/SOURCE:out.f90", FixtureLibrary()});
    EXPECT_EQ(ExitStatus(r), kExitSuccess) << r.err;
    EXPECT_EQ(r.err, "");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_NE(test::ReadFile(target).find("END MODULE"), std::string::npos);

    // The same file, writable by all in a folder writable by all, regenerated by a user.
    fs::create_directory(InRoot("shared"));
    chmod(m_prefix.Root().c_str(), 0755);
    chmod(InRoot("shared").c_str(), 0777);
    const std::string shared = Previous("shared/out.f90");
    chmod(shared.c_str(), 0666);
    const std::string library = InRoot("lib.tlb");
    fs::copy_file(FixtureLibrary(), library);
    const Child user = Run({"/SOURCE:shared/out.f90", library}, -1, [] {
        if (setgid(4322) != 0 || setuid(4321) != 0)
            _exit(127);
    });
    EXPECT_EQ(ExitStatus(user), kExitSuccess) << user.err;
    EXPECT_EQ(user.err, "Warning: shared/out.f90 was written, but its owner and group could not "
                        "be kept: Operation not permitted\n");
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_NE(test::ReadFile(shared).find("END MODULE"), std::string::npos);
}

// The temporary file of a run killed outright (SIGKILL) is removed by the next run to the
// same target; one whose owner may still be writing (its process is there, or its lock is
// held) and another target's are not.
TEST_F(OutputSafetyTest, TemporaryOfAKilledRunIsRemovedByTheNext) {
    Previous("out.f90");
    std::vector<std::string> stale;
    if (fs::exists(kLargeLibrary)) {
        for (int attempt = 0; attempt < 5 && stale.empty(); ++attempt) {
            const pid_t pid = Start({"/KIND:AUTO", "/SOURCE:out.f90", kLargeLibrary});
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (Leftovers().empty() && std::chrono::steady_clock::now() < deadline &&
                   waitpid(pid, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            kill(pid, SIGKILL);
            const Child r = Wait(pid);
            if (WIFSIGNALED(r.status))
                stale = Leftovers();
        }
    }
    // A process that is gone, for the names of its own.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string goneText = std::to_string(gone);
    const std::string unlocked = ".out.f90.tarvik-" + goneText + "-Gone00";
    const std::string locked = ".out.f90.tarvik-" + goneText + "-Locked";
    const std::string living = ".out.f90.tarvik-" + std::to_string(getpid()) + "-Living";
    const std::string another = ".other.f90.tarvik-" + goneText + "-Others";
    const std::string usersOwn = ".out.f90." + goneText + ".backup"; // not of the pattern
    for (const std::string& name : {unlocked, locked, living, another, usersOwn})
        m_prefix.WriteFile(name, "part of a module");
    const int lock = open(InRoot(locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    const Child r = Run({"/SOURCE:out.f90", FixtureLibrary()});
    close(lock);
    EXPECT_EQ(ExitStatus(r), kExitSuccess) << r.err;
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(InRoot(name))) << name;
    EXPECT_FALSE(fs::exists(InRoot(unlocked)));
    EXPECT_TRUE(fs::exists(InRoot(locked)));
    EXPECT_TRUE(fs::exists(InRoot(living)));
    EXPECT_TRUE(fs::exists(InRoot(another)));
    EXPECT_TRUE(fs::exists(InRoot(usersOwn)));
    if (stale.empty())
        GTEST_SKIP() << "no run could be killed while it wrote";
}

} // namespace
