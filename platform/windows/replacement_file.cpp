// The replacement file on Windows: a new file beside the target, created exclusively under a
// random name with the target's attributes, flushed to disk and moved over the target in one
// step (MoveFileExW, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). Windows has no stop
// signals; Ctrl+C and Ctrl+Break remove the temporary file before the process ends. Narrow
// paths are in the ANSI code page, as the command line and the services give them.
#include "platform/api/replacement_file.h"
#include "platform/windows/windows_services.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace tarvik {

namespace {

// The error number of a system error code, for the messages that name the reason.
int ErrorNumber(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

int LastErrorNumber() {
    return ErrorNumber(GetLastError());
}

class CFileHandle {
public:
    explicit CFileHandle(HANDLE handle) : m_handle(handle) {}
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    ~CFileHandle() {
        if (Valid())
            CloseHandle(m_handle);
    }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    HANDLE Release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }

private:
    HANDLE m_handle;
};

std::wstring Wide(const std::string& path) {
    return windows::WideFromAnsi(path);
}

// What the Ctrl+C handler needs: the temporary files being written (one, or a set written
// together). It runs on a thread of its own, so the record is locked.
struct PendingTemporary {
    std::mutex lock;
    std::vector<std::wstring> paths;
    std::string note;
    bool installed = false;
};
PendingTemporary g_pending;

BOOL WINAPI RemoveTemporaryOnStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    const std::lock_guard held(g_pending.lock);
    if (!g_pending.paths.empty()) {
        // The file is open with FILE_SHARE_DELETE: it goes when the process closes it.
        for (const std::wstring& path : g_pending.paths)
            DeleteFileW(path.c_str());
        g_pending.paths.clear();
        std::fwrite(g_pending.note.data(), 1, g_pending.note.size(), stderr);
        std::fflush(stderr);
    }
    return FALSE; // the default handler ends the process
}

void ArmStopCleanup(const std::wstring& tempPath, const std::string& target) {
    const std::lock_guard held(g_pending.lock);
    g_pending.paths.push_back(tempPath);
    g_pending.note = "Tarvik stopped; " + target + " was left as it was\n";
    if (!g_pending.installed)
        g_pending.installed = SetConsoleCtrlHandler(RemoveTemporaryOnStop, TRUE) != 0;
}

void DisarmStopCleanup(const std::wstring& tempPath) {
    const std::lock_guard held(g_pending.lock);
    std::erase(g_pending.paths, tempPath);
}

std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    return path.substr(0, separator + 1);
}

std::string NameOf(const std::string& path) {
    std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos && path.size() >= 2 && path[1] == ':')
        separator = 1;
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string JoinedName(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/' || folder.back() == ':')
        return folder + name;
    return folder + "\\" + name;
}

// The attributes a replacement keeps of its target; a read-only target is refused earlier.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD ReplacementAttributes(const std::string& target) {
    const DWORD attributes = GetFileAttributesW(Wide(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FILE_ATTRIBUTE_NORMAL;
    const DWORD kept = attributes & kKeptAttributes;
    return kept ? kept : FILE_ATTRIBUTE_NORMAL;
}

// The file an existing path names, a symbolic link followed; the path itself when the system
// cannot say.
std::string FinalPath(HANDLE file, const std::string& path) {
    wchar_t buffer[MAX_PATH * 4] = {};
    const DWORD length = GetFinalPathNameByHandleW(file, buffer, std::size(buffer),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= std::size(buffer))
        return path;
    std::wstring wide(buffer, length);
    // The \\?\ prefix: the ANSI calls that open the file later do not take it.
    if (wide.starts_with(L"\\\\?\\") && wide.size() > 6 && wide[5] == L':')
        wide.erase(0, 4);
    else
        return path;
    const std::string narrow = windows::NarrowAnsi(wide.data(), wide.size());
    // A name that the ANSI code page cannot spell is kept as it was written.
    return windows::WideFromAnsi(narrow) == wide ? narrow : path;
}

// The part of the target's name in its temporary file's name ".STEM.RANDOM": cut so that the
// whole fits the 255 characters a name may have.
std::string TemporaryStem(const std::string& name) {
    constexpr std::size_t kLongestName = 255;
    constexpr std::size_t kFixed = 2 + 6; // the two dots and the random part
    const std::wstring wide = Wide(name);
    if (wide.size() + kFixed <= kLongestName)
        return name;
    return windows::NarrowAnsi(wide.data(), kLongestName - kFixed);
}

} // namespace

OutputPlan PlanOutput(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (wide.empty())
        return {OutputWay::Refused, {}, ENOENT};
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return {OutputWay::ThroughReplacement, path, 0};
        // A device name (CON, NUL) has no attributes to some systems: it is opened directly.
        if (code != ERROR_PATH_NOT_FOUND)
            return {OutputWay::Directly, path, 0};
        return {OutputWay::Refused, {}, ErrorNumber(code)};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {OutputWay::Directly, path, 0}; // opening it names the reason
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return {OutputWay::Refused, {}, EACCES};
    const CFileHandle file(CreateFileW(
        wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid())
        return {OutputWay::Refused, {}, LastErrorNumber()};
    if (GetFileType(file.Get()) != FILE_TYPE_DISK)
        return {OutputWay::Directly, path, 0};
    return {OutputWay::ThroughReplacement, FinalPath(file.Get(), path), 0};
}

std::FILE* OpenDirectly(const OutputPlan& plan) {
    return std::fopen(plan.target.c_str(), "wb");
}

int CReplacementFile::Create(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string name = TemporaryStem(NameOf(target));
    const DWORD attributes = ReplacementAttributes(target);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(random() & 0xFFFFFF));
        const std::string tempPath = JoinedName(folder, "." + name + "." + suffix);
        const std::wstring wideTemp = Wide(tempPath);
        if (wideTemp.empty())
            return ENOENT;
        CFileHandle file(CreateFileW(wideTemp.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     attributes, nullptr));
        if (!file.Valid()) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            return ErrorNumber(code);
        }
        m_target = target;
        m_shownPath = target;
        m_tempPath = tempPath;
        ArmStopCleanup(wideTemp, target);
        const int fd =
            _open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            Remove();
            return EMFILE;
        }
        file.Release();
        m_stream = _fdopen(fd, "wb");
        if (!m_stream) {
            const int error = errno ? errno : EMFILE;
            _close(fd);
            Remove();
            return error;
        }
        return 0;
    }
    return EEXIST;
}

int CReplacementFile::Finish(int earlierError) {
    int error = earlierError;
    if (error == 0 && _commit(_fileno(m_stream)) != 0)
        error = errno ? errno : EIO;
    if (std::fclose(m_stream) != 0 && error == 0)
        error = errno ? errno : EIO;
    m_stream = nullptr;
    if (error != 0)
        Remove();
    return error;
}

int CReplacementFile::Install(const std::string& suffix) {
    if (m_tempPath.empty())
        return ENOENT;
    int error = 0;
    const std::wstring temp = Wide(m_tempPath);
    if (!MoveFileExW(temp.c_str(), Wide(m_target + suffix).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = LastErrorNumber();
    } else {
        DisarmStopCleanup(temp);
        m_tempPath.clear();
    }
    Remove();
    return error;
}

void CReplacementFile::Remove() {
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_tempPath.empty()) {
        const std::wstring path = Wide(m_tempPath);
        DeleteFileW(path.c_str());
        DisarmStopCleanup(path);
        m_tempPath.clear();
    }
}

CWriteSignalsIgnored::CWriteSignalsIgnored() = default;
CWriteSignalsIgnored::~CWriteSignalsIgnored() = default;

} // namespace tarvik
