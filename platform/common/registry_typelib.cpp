// Reading the Typelib keys: version key names, per-locale paths and the lookup of one
// library's file by identifier and version.
#include "platform/api/registry_typelib.h"
#include "platform/api/comptr.h"
#include "platform/api/winpath.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace {

// Takes hex digits from the front and stops at the first other character, so "1f" gives 31, "2x"
// gives 2 and text with no leading digit gives 0. The limit of eight digits keeps the value within
// a DWORD.
DWORD LeadingHex(std::string_view text) {
    DWORD value = 0;
    for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        value = value * 16 + static_cast<DWORD>(digit);
    }
    return value;
}

// Anything that stat reaches counts, a folder included; links are followed, so a dangling one does
// not.
bool PathExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The buffer holds the 38 characters of a braced GUID and the terminating null.
std::string LibraryKeyPath(const GUID& libraryId) {
    OLECHAR text[39] = {};
    StringFromGUID2(libraryId, text, 39);
    return "Typelib\\" + ToAnsi(text);
}

struct Candidate {
    std::string keyName;
    TypeLibVersionNumber version;
};

// The library's versions that fit the version asked for (see FindTypeLibFileForLocales).
std::vector<Candidate> MatchingVersions(HKEY libraryKey,
                                        std::optional<TypeLibVersionNumber> wanted) {
    std::vector<Candidate> found;
    char name[256];
    for (DWORD index = 0; RegEnumKey(libraryKey, index, name, sizeof name) == ERROR_SUCCESS;
         ++index) {
        // The key's own spelling is kept beside the parsed numbers, because the caller reopens the
        // key by that name.
        const TypeLibVersionNumber version = ParseTypeLibVersionKey(name);
        // A request for 2.1 accepts 2.1 and 2.5, but neither 2.0 nor 3.0; without a request every
        // version fits.
        if (!wanted || (version.major == wanted->major && version.minor >= wanted->minor))
            found.push_back({name, version});
    }
    // Newest first, by major and then minor. Keys that parse to the same version, such as "1.0"
    // and "1.00", stay in the order the registry listed them.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.version.major != b.version.major ? a.version.major > b.version.major
                                                  : a.version.minor > b.version.minor;
    });
    return found;
}

} // namespace

// Both parts are hexadecimal: "1.a" is major 1, minor 10. With no dot the whole name is read as
// the major and the minor keeps its default.
TypeLibVersionNumber ParseTypeLibVersionKey(const std::string& name) {
    const std::size_t dot = name.find('.');
    TypeLibVersionNumber version;
    version.major = static_cast<WORD>(LeadingHex(std::string_view(name).substr(0, dot)));
    if (dot != std::string::npos)
        version.minor = static_cast<WORD>(LeadingHex(std::string_view(name).substr(dot + 1)));
    return version;
}

std::string TypeLibVersionKeyName(DWORD major, DWORD minor) {
    char name[32];
    std::snprintf(name, sizeof name, "%lx.%lx", static_cast<unsigned long>(major),
                  static_cast<unsigned long>(minor));
    return name;
}

// Tries win32 before win64 under the locale's key, which is named in hexadecimal (1033 becomes
// "409"). Only a missing key leads on to win64; any other error is returned at once. path changes
// only on success.
LONG QueryTypeLibLocalePath(HKEY versionKey, LCID lcid, std::string& path, DWORD maxChars) {
    std::vector<char> buffer(maxChars + 1);
    LONG result = ERROR_FILE_NOT_FOUND;
    for (const char* platform : {"win32", "win64"}) {
        char subkey[32];
        std::snprintf(subkey, sizeof subkey, "%lX\\%s", static_cast<unsigned long>(lcid), platform);
        LONG size = static_cast<LONG>(buffer.size());
        result = RegQueryValue(versionKey, subkey, buffer.data(), &size);
        if (result == ERROR_SUCCESS) {
            path = buffer.data();
            return result;
        }
        if (result != ERROR_FILE_NOT_FOUND)
            return result;
    }
    return result;
}

// The whole path is tried first, then the path without a trailing "\N": for "lib.dll\2" the file
// lib.dll is enough. A suffix that does not start with a nonzero number is not taken as a
// resource.
bool TypeLibFileExists(const std::string& path) {
    const std::string resolved = ResolveWindowsPath(path);
    if (PathExists(resolved))
        return true;
    const std::size_t slash = resolved.rfind('\\');
    if (slash == std::string::npos || std::atoi(resolved.c_str() + slash + 1) == 0)
        return false;
    return PathExists(resolved.substr(0, slash));
}

// Version outranks locale: each version, newest first, is tried with all locales in the caller's
// order before an older one. An entry whose file is gone is passed over, so a stale registration
// does not hide a usable one.
std::optional<std::string> FindTypeLibFileForLocales(const GUID& libraryId,
                                                     std::optional<TypeLibVersionNumber> version,
                                                     const std::vector<LCID>& locales) {
    UniqueHKey libraryKey;
    if (RegOpenKey(HKEY_CLASSES_ROOT, LibraryKeyPath(libraryId).c_str(), libraryKey.Put()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    for (const Candidate& candidate : MatchingVersions(libraryKey.Get(), version)) {
        UniqueHKey versionKey;
        if (RegOpenKey(libraryKey.Get(), candidate.keyName.c_str(), versionKey.Put()) !=
            ERROR_SUCCESS)
            continue;
        for (LCID locale : locales) {
            std::string path;
            if (QueryTypeLibLocalePath(versionKey.Get(), locale, path) == ERROR_SUCCESS &&
                TypeLibFileExists(path))
                return ResolveWindowsPath(path);
        }
    }
    return std::nullopt;
}

std::optional<std::string> FindTypeLibFile(const GUID& libraryId, WORD major, WORD minor,
                                           LCID lcid) {
    std::vector<LCID> locales{lcid};
    // The exact locale comes first, then its primary language, then neutral: 0x409 gives 0x409,
    // 0x9, 0. Repeats are dropped, so 0 is tried once.
    for (LCID other : {LCID{lcid & 0x3FFu}, LCID{0}})
        if (std::find(locales.begin(), locales.end(), other) == locales.end())
            locales.push_back(other);
    return FindTypeLibFileForLocales(libraryId, TypeLibVersionNumber{major, minor}, locales);
}
