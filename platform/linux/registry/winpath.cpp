// Windows paths to files of the Wine prefix: the drive through dosdevices, then each
// component matched without regard to case.
#include "platform/api/winpath.h"

#include "platform/api/run_environment.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

// The longest path Windows itself accepts; longer texts are not worth a walk of the disk.
constexpr std::size_t kMaxWindowsPathChars = 32767;

// The casts matter: tolower is undefined for a negative char, which bytes above 127 can be.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// stat follows symlinks, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The leading %name% forms that Windows' own registrations use, with the places Wine gives
// them.
std::string ExpandLeadingVariable(const std::string& path) {
    // The values have no trailing backslash, because the text after the closing percent sign
    // brings its own.
    static constexpr std::pair<std::string_view, std::string_view> kVariables[] = {
        {"SystemRoot", "C:\\windows"},
        {"windir", "C:\\windows"},
        {"SystemDrive", "C:"},
        {"ProgramFiles", "C:\\Program Files"},
        {"CommonProgramFiles", "C:\\Program Files\\Common Files"},
    };
    if (path.size() < 2 || path[0] != '%')
        return path;
    const std::size_t end = path.find('%', 1);
    if (end == std::string::npos)
        return path;
    // For "%windir%\System32" end is 7, so the name is the 6 characters "windir" and the rest,
    // from 8, is "\System32", giving "C:\windows\System32".
    const std::string_view name = std::string_view(path).substr(1, end - 1);
    for (const auto& [variable, value] : kVariables)
        if (EqualsIgnoringCase(name, variable))
            return std::string(value) + path.substr(end + 1);
    // An unknown variable stays in the text, which then fails the drive letter test in
    // ResolveWindowsPath.
    return path;
}

// Wine registers some files under the long-path form \\?\C:\..., which names the same file.
std::string_view WithoutLongPathPrefix(std::string_view path) {
    for (std::string_view prefix : {"\\\\?\\", "\\??\\"})
        if (path.substr(0, prefix.size()) == prefix)
            return path.substr(prefix.size());
    return path;
}

// Follows the drive's link under dosdevices, whose names are in lower case. The result has no
// trailing slash, which ResolveComponents relies on when it appends "/" and a name.
std::string DriveRoot(char letter) {
    const std::string& prefix = CurrentRunEnvironment().winePrefix;
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const std::string device = prefix + "/dosdevices/" + lower + ":";
    char resolved[PATH_MAX];
    if (realpath(device.c_str(), resolved))
        return resolved;
    // C: still works in a prefix without its dosdevices link; other drives have no such fallback.
    if (lower == 'c' && Exists(prefix + "/drive_c"))
        return prefix + "/drive_c";
    // An unmapped drive yields a path that does not resolve, not an error, so callers just find no
    // file there.
    return device;
}

// Both slashes separate, and empty pieces are dropped: "\windows\\a.dll" gives "windows" and
// "a.dll", and an empty text gives no parts.
std::vector<std::string> SplitComponents(std::string_view rest) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = rest.size();
        if (end > start)
            parts.emplace_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The entry of the directory that matches the name without regard to case, if any.
bool FindEntryIgnoringCase(const std::string& directory, const std::string& name,
                           std::string& found) {
    // Also the way out when an earlier component was missing: the folder cannot be opened and the
    // name stays as written.
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return false;
    bool matched = false;
    while (dirent* entry = readdir(dir)) {
        if (EqualsIgnoringCase(entry->d_name, name)) {
            // Copied before closedir, which invalidates the entry. If several names differ only by
            // case, the first one readdir gives wins.
            found = entry->d_name;
            matched = true;
            break;
        }
    }
    closedir(dir);
    return matched;
}

std::string ResolveComponents(std::string current, const std::vector<std::string>& parts,
                              std::size_t count) {
    // Counts the components added below the root, so that ".." never erases part of the root
    // itself.
    std::size_t depth = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::string& part = parts[k];
        if (part == ".")
            continue;
        if (part == "..") {
            if (depth > 0) {
                current.erase(current.rfind('/'));
                --depth;
            }
            continue;
        }
        std::string entry = part;
        // An exact spelling wins and saves reading the directory. Without any match, entry keeps
        // the name as given.
        if (!Exists(current + "/" + part))
            FindEntryIgnoringCase(current, part, entry);
        current += "/" + entry;
        ++depth;
    }
    return current;
}

// At most nine digits, so that atoi cannot overflow an int; "0" and "000" are refused.
bool IsResourceNumber(const std::string& part) {
    return !part.empty() && part.size() <= 9 &&
           part.find_first_not_of("0123456789") == std::string::npos &&
           std::atoi(part.c_str()) != 0;
}

} // namespace

bool IsWindowsPath(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The long-path prefix goes first, since it hides the drive letter or variable behind it. Text
// that does not end up as a drive path is returned as it came in, not in its stripped or expanded
// form.
std::string ResolveWindowsPath(const std::string& path) {
    const std::string expanded = ExpandLeadingVariable(std::string(WithoutLongPathPrefix(path)));
    if (!IsWindowsPath(expanded) || expanded.size() > kMaxWindowsPathChars)
        return path;
    const std::string root = DriveRoot(expanded[0]);
    const std::vector<std::string> parts = SplitComponents(std::string_view(expanded).substr(2));
    const std::string full = ResolveComponents(root, parts, parts.size());
    // A real file or folder named like a number takes precedence over reading the last part as a
    // resource number.
    if (parts.empty() || Exists(full) || !IsResourceNumber(parts.back()))
        return full;
    // For "C:\Windows\System32\acme.dll\2" the path without "2" is resolved again. If it is a
    // regular file, the number is put back after a backslash, which sets it apart from the slashes
    // of the Linux path.
    const std::string file = ResolveComponents(root, parts, parts.size() - 1);
    return IsRegularFile(file) ? file + "\\" + parts.back() : full;
}
