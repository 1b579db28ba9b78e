// The replacement file on Linux: a new file made exclusively beside the target, named by the
// target, the program, the process and a random part, with the target's mode and owner; a stream that
// starts each buffer's way to disk, fsync and rename. Everything is done relative to the
// target's opened folder, so that no path longer than the system takes is ever formed. The
// signals that end the process remove the temporary file first; a run killed outright leaves
// one that the next run to the same target removes.
#include "platform/api/replacement_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvik {

namespace {

constexpr int kMaxLinks = 40;
constexpr std::size_t kRandomLength = 6;
constexpr int kNameAttempts = 100;

// The signals whose default action ends the process (the real-time ones are added at run
// time): while a temporary file exists, their handler removes it first.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

template <typename Action>
void ForEachEndingSignal(Action action) {
    for (const int signalNumber : kEndingSignals)
        action(signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        action(signalNumber);
}

// What the handler needs, prepared before it can run (it may only call async-signal-safe
// functions): the temporary files of the modules being written (one, or a set written
// together), each in a slot of its own.
constexpr std::size_t kMaxPending = 32;
struct PendingSlot {
    int folder = -1;
    char name[NAME_MAX + 1] = {};
    volatile std::sig_atomic_t used = 0;
};
struct PendingTemporary {
    PendingSlot slots[kMaxPending];
    std::size_t armed = 0;
    char note[PATH_MAX + 64] = {};
    std::size_t noteLength = 0;
    struct sigaction previous[_NSIG] = {};
    bool installed[_NSIG] = {};
};
PendingTemporary g_pending;

extern "C" void RemoveTemporaryAndStop(int signalNumber, siginfo_t* info, void*) {
    bool removed = false;
    for (PendingSlot& slot : g_pending.slots) {
        if (slot.used) {
            slot.used = 0;
            unlinkat(slot.folder, slot.name, 0);
            removed = true;
        }
    }
    if (removed) {
        [[maybe_unused]] const ssize_t ignored =
            write(STDERR_FILENO, g_pending.note, g_pending.noteLength);
    }
    // The signal again, with the default action, so that the process ends by it. A fault that
    // the system raised goes to the handler that was there before (a sanitizer's report).
    if (info && info->si_code > 0 && g_pending.installed[signalNumber])
        sigaction(signalNumber, &g_pending.previous[signalNumber], nullptr);
    else
        signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void InstallEndingSignalHandlers() {
    ForEachEndingSignal([](int signalNumber) {
        struct sigaction previous {};
        sigaction(signalNumber, nullptr, &previous);
        // A signal that the caller ignores (nohup) stays ignored.
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)
            return;
        struct sigaction action {};
        action.sa_sigaction = RemoveTemporaryAndStop;
        action.sa_flags = SA_SIGINFO;
        sigfillset(&action.sa_mask);
        sigaction(signalNumber, &action, &g_pending.previous[signalNumber]);
        g_pending.installed[signalNumber] = true;
    });
}

// The slot of the temporary file, or -1 when every slot is taken.
int ArmSignalCleanup(int folder, const std::string& tempName, const std::string& target) {
    std::size_t slot = 0;
    while (slot < kMaxPending && g_pending.slots[slot].used)
        ++slot;
    if (slot == kMaxPending)
        return -1;
    PendingSlot& pending = g_pending.slots[slot];
    pending.folder = folder;
    std::memcpy(pending.name, tempName.c_str(), tempName.size() + 1);
    const std::string note = "Tarvik stopped by a signal; " + target + " was left as it was\n";
    g_pending.noteLength = std::min(note.size(), sizeof g_pending.note);
    std::memcpy(g_pending.note, note.data(), g_pending.noteLength);
    pending.used = 1;
    if (g_pending.armed++ == 0)
        InstallEndingSignalHandlers();
    return static_cast<int>(slot);
}

void DisarmSignalCleanup(int slot) {
    g_pending.slots[slot].used = 0;
    if (--g_pending.armed != 0)
        return;
    ForEachEndingSignal([](int signalNumber) {
        if (g_pending.installed[signalNumber]) {
            sigaction(signalNumber, &g_pending.previous[signalNumber], nullptr);
            g_pending.installed[signalNumber] = false;
        }
    });
}

// Holds the ending signals back while the temporary file and the handler's record of it
// change together (creating and arming, renaming and disarming), so that a signal never finds
// one without the other; a held signal is delivered when this ends.
class CEndingSignalsHeld {
public:
    CEndingSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        ForEachEndingSignal([&held](int signalNumber) { sigaddset(&held, signalNumber); });
        sigprocmask(SIG_BLOCK, &held, &m_previous);
    }
    CEndingSignalsHeld(const CEndingSignalsHeld&) = delete;
    CEndingSignalsHeld& operator=(const CEndingSignalsHeld&) = delete;
    ~CEndingSignalsHeld() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }

private:
    sigset_t m_previous{};
};

class CDescriptor {
public:
    explicit CDescriptor(int fd = -1) : m_fd(fd) {}
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    ~CDescriptor() { Reset(); }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd = -1) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

int OpenFolder(int base, const std::string& folder) {
    return openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The folder and the name of the file that path names, symbolic links of the last part
// followed (a dangling one names the file it would create), and a path of it for messages;
// 0 or the error number.
int ResolvePlace(const std::string& path, CDescriptor& folder, std::string& name,
                 std::string& shown) {
    shown = path;
    folder.Reset(OpenFolder(AT_FDCWD, FolderOf(path)));
    if (folder.Get() < 0)
        return errno;
    name = NameOf(path);
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode))
            break;
        char target[PATH_MAX + 1];
        const ssize_t length = readlinkat(folder.Get(), name.c_str(), target, PATH_MAX);
        if (length <= 0)
            break;
        const std::string link(target, static_cast<std::size_t>(length));
        if (link.find('/') != std::string::npos) {
            const int next = OpenFolder(folder.Get(), FolderOf(link));
            if (next < 0)
                return errno;
            folder.Reset(next);
        }
        name = NameOf(link);
        shown = link.front() == '/' ? link : FolderOf(shown) + "/" + link;
    }
    if (name.empty())
        return EISDIR;
    return name.size() > NAME_MAX ? ENAMETOOLONG : 0;
}

// The temporary files of one target are named ".STEM.tarvik-PID-RANDOM": STEM is the
// target's name, cut so that the whole fits the longest name the system takes. The mark
// keeps a user's own hidden files out of the pattern.
constexpr std::string_view kMark = ".tarvik-";

std::string TemporaryStem(const std::string& name, std::size_t pidLength) {
    const std::size_t fixed = 1 + kMark.size() + pidLength + 1 + kRandomLength;
    return name.substr(0, NAME_MAX - fixed);
}

std::string TemporaryPrefix(const std::string& name, pid_t pid) {
    const std::string pidText = std::to_string(pid);
    return "." + TemporaryStem(name, pidText.size()) + std::string(kMark) + pidText + "-";
}

bool IsRandomPart(std::string_view part) {
    return part.size() == kRandomLength && std::all_of(part.begin(), part.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

// The process that made entry, when entry is a temporary file of the target name.
bool TemporaryOwner(std::string_view entry, const std::string& name, pid_t& pid) {
    if (entry.size() < 1 + kMark.size() + 2 + kRandomLength || entry.front() != '.')
        return false;
    const std::size_t randomDash = entry.size() - kRandomLength - 1;
    if (entry[randomDash] != '-' || !IsRandomPart(entry.substr(randomDash + 1)))
        return false;
    const std::size_t mark = entry.rfind(kMark, randomDash);
    if (mark == std::string_view::npos || mark == 0)
        return false;
    const std::size_t pidStart = mark + kMark.size();
    const std::string_view pidText = entry.substr(pidStart, randomDash - pidStart);
    const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    if (pidText.empty() || error != std::errc{} || end != pidText.data() + pidText.size() ||
        pid <= 0)
        return false;
    return entry.substr(1, mark - 1) == TemporaryStem(name, pidText.size());
}

// A killed run (SIGKILL, a power cut) could not remove its temporary file. One is removed
// only when its owner is provably gone: no process has its number, and no one holds the lock
// that its owner takes while it writes. A concurrent run's file is never touched.
void RemoveStaleTemporaries(int folder, const std::string& name) {
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return;
    DIR* entries = fdopendir(listed);
    if (!entries) {
        close(listed);
        return;
    }
    const pid_t own = getpid();
    while (const dirent* entry = readdir(entries)) {
        pid_t pid = 0;
        if (!TemporaryOwner(entry->d_name, name, pid) || pid == own)
            continue;
        if (kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const CDescriptor file(
            openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        struct stat named {};
        if (file.Get() < 0 || fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(entries);
}

// Makes a new temporary file of name in folder, exclusively; its descriptor, or -1 with
// errno set.
int MakeTemporary(int folder, const std::string& name, std::string& tempName) {
    static constexpr char kLetters[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string prefix = TemporaryPrefix(name, getpid());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        unsigned char random[kRandomLength];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        tempName = prefix;
        for (const unsigned char byte : random)
            tempName += kLetters[byte % (sizeof kLetters - 1)];
        const int fd = openat(folder, tempName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the new file the target's owner and group, or as much of it as the system allows
// (a user may give a file to a group of theirs); 0 or the error number.
int KeepOwner(int fd, const struct stat& target) {
    struct stat own {};
    if (fstat(fd, &own) != 0)
        return errno;
    if (own.st_uid == target.st_uid && own.st_gid == target.st_gid)
        return 0;
    if (fchown(fd, target.st_uid, target.st_gid) == 0)
        return 0;
    const int error = errno;
    if (own.st_gid != target.st_gid && fchown(fd, static_cast<uid_t>(-1), target.st_gid) == 0 &&
        own.st_uid == target.st_uid)
        return 0;
    return error;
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

// The descriptor that a name of one of the process's own streams gives: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N with this process's
// number; -1 for any other name.
int NamedDescriptor(std::string_view path) {
    if (path == "/dev/stdin")
        return STDIN_FILENO;
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    const std::string ownFolder = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string_view folder :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
          std::string_view("/proc/thread-self/fd/"), std::string_view(ownFolder)}) {
        if (!path.starts_with(folder))
            continue;
        const std::string_view number = path.substr(folder.size());
        int fd = -1;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
        return error == std::errc{} && end == number.data() + number.size() ? fd : -1;
    }
    return -1;
}

// The open descriptor of this process that path names, its links followed one by one (a
// link to /dev/stdout counts); -1 when path names none. The file the name leads to must be
// the descriptor's own.
int OpenStreamOf(const std::string& path, const struct stat& file) {
    std::string name = path;
    for (int i = 0; i <= kMaxLinks; ++i) {
        if (const int fd = NamedDescriptor(name); fd >= 0) {
            struct stat open {};
            if (fstat(fd, &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
                return fd;
            return -1;
        }
        char target[PATH_MAX + 1];
        const ssize_t length = readlink(name.c_str(), target, PATH_MAX);
        if (length <= 0)
            return -1;
        const std::string link(target, static_cast<std::size_t>(length));
        name = link.front() == '/' ? link : FolderOf(name) + "/" + link;
    }
    return -1;
}

} // namespace

OutputPlan PlanOutput(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        // A stream the process has open (standard output redirected to a file) is written
        // where it stands, as a device is: replacing its file would lose what is before.
        if (const int fd = OpenStreamOf(path, st); fd >= 0)
            return {OutputWay::Directly, path, 0, fd};
        if (!S_ISREG(st.st_mode))
            return {OutputWay::Directly, path, 0};
        // Refuse what the target refuses: an unwritable file is not replaced.
        if (access(path.c_str(), W_OK) != 0)
            return {OutputWay::Refused, {}, errno};
        return {OutputWay::ThroughReplacement, path, 0};
    }
    if (errno != ENOENT)
        return {OutputWay::Refused, {}, errno};
    return {OutputWay::ThroughReplacement, path, 0};
}

std::FILE* OpenDirectly(const OutputPlan& plan) {
    if (plan.descriptor < 0)
        return std::fopen(plan.target.c_str(), "wb");
    // A copy of the descriptor shares its position and its append mode; fdopen truncates
    // nothing.
    const int fd = fcntl(plan.descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

int CReplacementFile::Create(const std::string& target) {
    CDescriptor folder;
    std::string name;
    if (const int error = ResolvePlace(target, folder, name, m_shownPath); error != 0)
        return error;
    struct stat existing {};
    const bool exists = fstatat(folder.Get(), name.c_str(), &existing, 0) == 0;
    RemoveStaleTemporaries(folder.Get(), name);
    const CEndingSignalsHeld held;
    std::string tempName;
    const int fd = MakeTemporary(folder.Get(), name, tempName);
    if (fd < 0)
        return errno;
    // The lock tells a later run that this file's owner still lives; it goes with the process.
    flock(fd, LOCK_EX | LOCK_NB);
    m_folder = folder.Release();
    m_name = name;
    m_tempName = tempName;
    m_descriptor = fd;
    m_pendingSlot = ArmSignalCleanup(m_folder, m_tempName, target);
    if (m_pendingSlot < 0) {
        close(fd);
        m_descriptor = -1;
        Remove();
        return EMFILE;
    }
    // The owner first: a change of owner clears the set-user and set-group bits.
    m_ownerError = exists ? KeepOwner(fd, existing) : 0;
    const mode_t mode = exists ? existing.st_mode & 07777 : NewFileMode();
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

int CReplacementFile::Install(const std::string& suffix) {
    if (m_tempName.empty())
        return ENOENT;
    int error = 0;
    {
        const CEndingSignalsHeld held;
        const std::string placeName = m_name + suffix;
        if (placeName.size() > NAME_MAX)
            error = ENAMETOOLONG;
        else if (renameat(m_folder, m_tempName.c_str(), m_folder, placeName.c_str()) != 0)
            error = errno;
        else
            m_tempName.clear();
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
    {
        const CEndingSignalsHeld held;
        if (!m_tempName.empty()) {
            unlinkat(m_folder, m_tempName.c_str(), 0);
            m_tempName.clear();
        }
        if (m_pendingSlot >= 0)
            DisarmSignalCleanup(std::exchange(m_pendingSlot, -1));
    }
    if (m_folder >= 0) {
        close(m_folder);
        m_folder = -1;
    }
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
