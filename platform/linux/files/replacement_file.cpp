// The replacement file on Linux: mkostemp beside the target, the target's mode, a stream that
// starts each buffer's way to disk, fsync and rename; the stop signals remove the temporary
// file first.
#include "platform/api/replacement_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik {

namespace {

// The signals that end a run from outside; their handler removes the temporary file first.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kMaxLinks = 40;

// What the handler needs, prepared before it can run (it may only call async-signal-safe
// functions): the temporary files of the modules being written (one, or a set written
// together), each in a slot of its own.
constexpr std::size_t kMaxPending = 32;
struct PendingTemporary {
    char paths[kMaxPending][PATH_MAX + 1] = {};
    volatile std::sig_atomic_t used[kMaxPending] = {};
    std::size_t armed = 0;
    char note[PATH_MAX + 64] = {};
    std::size_t noteLength = 0;
    struct sigaction previous[std::size(kStopSignals)] = {};
    bool installed[std::size(kStopSignals)] = {};
};
PendingTemporary g_pending;

extern "C" void RemoveTemporaryAndStop(int signalNumber) {
    bool removed = false;
    for (std::size_t slot = 0; slot < kMaxPending; ++slot) {
        if (g_pending.used[slot]) {
            unlink(g_pending.paths[slot]);
            removed = true;
        }
    }
    if (removed) {
        [[maybe_unused]] const ssize_t ignored =
            write(STDERR_FILENO, g_pending.note, g_pending.noteLength);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void InstallStopHandlers() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        struct sigaction previous {};
        sigaction(kStopSignals[i], nullptr, &previous);
        // A signal that the caller ignores (nohup) stays ignored.
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryAndStop;
        sigemptyset(&action.sa_mask);
        for (int other : kStopSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(kStopSignals[i], &action, &g_pending.previous[i]);
        g_pending.installed[i] = true;
    }
}

// The slot of the temporary file, or -1 when every slot is taken.
int ArmSignalCleanup(const std::string& tempPath, const std::string& target) {
    std::size_t slot = 0;
    while (slot < kMaxPending && g_pending.used[slot])
        ++slot;
    if (slot == kMaxPending)
        return -1;
    std::memcpy(g_pending.paths[slot], tempPath.c_str(), tempPath.size() + 1);
    const std::string note = "Tarvik stopped by a signal; " + target + " was left as it was\n";
    g_pending.noteLength = std::min(note.size(), sizeof g_pending.note);
    std::memcpy(g_pending.note, note.data(), g_pending.noteLength);
    g_pending.used[slot] = 1;
    if (g_pending.armed++ == 0)
        InstallStopHandlers();
    return static_cast<int>(slot);
}

void DisarmSignalCleanup(int slot) {
    g_pending.used[slot] = 0;
    if (--g_pending.armed != 0)
        return;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        if (g_pending.installed[i]) {
            sigaction(kStopSignals[i], &g_pending.previous[i], nullptr);
            g_pending.installed[i] = false;
        }
}

// Holds the stop signals back while the temporary file and the handler's record of it change
// together (creating and arming, renaming and disarming), so that a signal never finds one
// without the other; a held signal is delivered when this ends.
class CStopSignalsHeld {
public:
    CStopSignalsHeld() {
        sigset_t stop;
        sigemptyset(&stop);
        for (int signalNumber : kStopSignals)
            sigaddset(&stop, signalNumber);
        sigprocmask(SIG_BLOCK, &stop, &m_previous);
    }
    CStopSignalsHeld(const CStopSignalsHeld&) = delete;
    CStopSignalsHeld& operator=(const CStopSignalsHeld&) = delete;
    ~CStopSignalsHeld() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }

private:
    sigset_t m_previous{};
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that a path not there yet names: a dangling symbolic link names its target.
std::string FollowDanglingLinks(std::string path) {
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char target[PATH_MAX + 1];
        const ssize_t length = readlink(path.c_str(), target, PATH_MAX);
        if (length <= 0)
            return path;
        const std::string link(target, static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    return path;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The mode the replacement takes: the target's, or a new file's.
mode_t ReplacementMode(const std::string& target) {
    struct stat st {};
    return stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : NewFileMode();
}

// The temporary file's stream: each buffer that goes out is handed to the system, which is
// asked at once, without waiting, to begin putting it on disk. Writing to disk then runs
// beside the generation, and the flush before the replacement finds little left to do.
ssize_t WriteAndStartWriteBack(void* cookie, const char* bytes, std::size_t size) {
    const int fd = *static_cast<const int*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0; // stdio's mark of a failed write; errno tells why
        done += static_cast<std::size_t>(n);
    }
    // Only a hint: where the system cannot, the flush before the replacement does it all.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return static_cast<ssize_t>(done);
}

int CloseDescriptor(void* cookie) {
    return close(*static_cast<const int*>(cookie));
}

std::FILE* OpenWriteBackStream(int& fd) {
    return fopencookie(&fd, "wb",
                       cookie_io_functions_t{nullptr, &WriteAndStartWriteBack, nullptr,
                                             &CloseDescriptor});
}

} // namespace

OutputPlan PlanOutput(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return {OutputWay::Directly, path, 0};
        // Refuse what the target refuses: an unwritable file is not replaced.
        if (access(path.c_str(), W_OK) != 0)
            return {OutputWay::Refused, {}, errno};
        char resolved[PATH_MAX + 1];
        if (!realpath(path.c_str(), resolved))
            return {OutputWay::Refused, {}, errno};
        return {OutputWay::ThroughReplacement, resolved, 0};
    }
    if (errno != ENOENT)
        return {OutputWay::Refused, {}, errno};
    return {OutputWay::ThroughReplacement, FollowDanglingLinks(path), 0};
}

std::FILE* OpenDirectly(const std::string& path) {
    return std::fopen(path.c_str(), "wb");
}

int CReplacementFile::Create(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string name = target.substr(target.rfind('/') + 1);
    std::string pattern = folder + "/." + name + ".XXXXXX";
    if (pattern.size() > PATH_MAX || name.size() + 8 > NAME_MAX)
        return ENAMETOOLONG;
    const mode_t mode = ReplacementMode(target);
    const CStopSignalsHeld held;
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    m_target = target;
    m_tempPath = pattern;
    m_pendingSlot = ArmSignalCleanup(m_tempPath, m_target);
    if (m_pendingSlot < 0) {
        close(fd);
        Remove();
        return EMFILE;
    }
    m_descriptor = fd;
    if (fchmod(fd, mode) != 0 || !(m_stream = OpenWriteBackStream(m_descriptor))) {
        const int error = errno;
        close(fd);
        m_descriptor = -1;
        Remove();
        return error;
    }
    return 0;
}

int CReplacementFile::Finish(int earlierError) {
    int error = earlierError;
    if (error == 0 && fsync(m_descriptor) != 0)
        error = errno;
    if (std::fclose(m_stream) != 0 && error == 0)
        error = errno ? errno : EIO;
    m_stream = nullptr;
    m_descriptor = -1;
    if (error != 0)
        Remove();
    return error;
}

int CReplacementFile::Install() {
    if (m_tempPath.empty())
        return ENOENT;
    int error = 0;
    {
        const CStopSignalsHeld held;
        if (std::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
            error = errno;
        else
            m_tempPath.clear();
    }
    Remove();
    return error;
}

void CReplacementFile::Remove() {
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
        m_descriptor = -1;
    }
    const CStopSignalsHeld held;
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    if (m_pendingSlot >= 0)
        DisarmSignalCleanup(std::exchange(m_pendingSlot, -1));
}

CWriteSignalsIgnored::CWriteSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &m_pipe);
    sigaction(SIGXFSZ, &ignore, &m_fileSize);
}

CWriteSignalsIgnored::~CWriteSignalsIgnored() {
    sigaction(SIGPIPE, &m_pipe, nullptr);
    sigaction(SIGXFSZ, &m_fileSize, nullptr);
}

} // namespace tarvik
