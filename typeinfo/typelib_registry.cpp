// The registered versions of a type library, read from HKEY_CLASSES_ROOT\Typelib.
#include "typeinfo/typelib_registry.h"
#include "platform/api/comptr.h"
#include "platform/api/registry_typelib.h"
#include "platform/api/winpath.h"

#include <algorithm>

namespace tarvik {

namespace {

// Paths and descriptions are read into buffers of this many bytes, terminator included.
constexpr DWORD kValueBufferSize = 260;

std::string LibraryKeyName(const GUID& libraryId) {
    // A GUID in braces takes 38 characters, and the terminator makes 39.
    OLECHAR text[39] = {};
    StringFromGUID2(libraryId, text, 39);
    return ToAnsi(text);
}

void InsertInOrder(TypeLibVersionList& list, std::unique_ptr<CTypeLibVersion> entry) {
    auto before = std::find_if(list.begin(), list.end(), [&](const auto& e) {
        return entry->m_major > e->m_major ||
               (entry->m_major == e->m_major && entry->m_minor >= e->m_minor);
    });
    list.insert(before, std::move(entry));
}

} // namespace

CTypeLibVersion::CTypeLibVersion(int major, int minor, std::string path, std::string description)
    : m_major(major), m_minor(minor), m_path(std::move(path)),
      m_description(std::move(description)) {}

CTypeLibVersion::~CTypeLibVersion() = default;

TypeLibVersionList FindRegisteredTypeLib(const GUID& libraryId, DWORD major, DWORD minor,
                                         LCID lcid) {
    TypeLibVersionList list;
    UniqueHKey typelibKey;
    if (RegOpenKey(HKEY_CLASSES_ROOT, "Typelib", typelibKey.Put()) != ERROR_SUCCESS)
        return list;
    UniqueHKey libraryKey;
    if (RegOpenKey(typelibKey.Get(), LibraryKeyName(libraryId).c_str(), libraryKey.Put()) !=
        ERROR_SUCCESS)
        return list;
    if (major == 0 && minor == 0) {
        char name[256];
        // Subkeys are numbered from 0 and the first failing call ends the loop. The index advances
        // even when AddTypeLibVersion leaves a version out, so one unusable entry does not hide
        // those after it.
        for (DWORD index = 0;
             RegEnumKey(libraryKey.Get(), index, name, sizeof name) == ERROR_SUCCESS; ++index)
            AddTypeLibVersion(list, libraryKey.Get(), name, lcid);
    } else {
        AddTypeLibVersion(list, libraryKey.Get(), TypeLibVersionKeyName(major, minor).c_str(),
                          lcid);
    }
    return list;
}

void AddTypeLibVersion(TypeLibVersionList& list, HKEY libraryKey, const char* versionKeyName,
                       LCID lcid) {
    UniqueHKey versionKey;
    if (RegOpenKey(libraryKey, versionKeyName, versionKey.Put()) != ERROR_SUCCESS)
        return;
    std::string path;
    // Each failed step drops the version without a report, so callers see a shorter list and not
    // an error. The file check takes the path as registered; MakeTypeLibVersion resolves it to a
    // Linux path afterwards.
    if (QueryTypeLibPath(versionKey.Get(), lcid, path) != ERROR_SUCCESS)
        return;
    if (!CheckTypeLibFile(path))
        return;
    InsertInOrder(list, MakeTypeLibVersion(versionKey.Get(), versionKeyName, path));
}

LONG QueryTypeLibPath(HKEY versionKey, LCID lcid, std::string& path) {
    constexpr DWORD maxChars = kValueBufferSize - 1;
    // A locale given by the caller is looked up alone, with no fallback to other languages.
    if (lcid != 0)
        return QueryTypeLibLocalePath(versionKey, lcid, path, maxChars);
    const LCID user = GetUserDefaultLCID();
    LONG result = ERROR_FILE_NOT_FOUND;
    // Runs from the user's locale to the general ones and stops at the first path found. When none
    // has a path, the caller gets the error of the last attempt, the one for 0x409.
    for (LCID locale : {user, LCID{user & 0x3FFu}, LCID{0}, LCID{0x409}}) {
        result = QueryTypeLibLocalePath(versionKey, locale, path, maxChars);
        if (result == ERROR_SUCCESS)
            break;
    }
    return result;
}

std::unique_ptr<CTypeLibVersion> MakeTypeLibVersion(HKEY versionKey, const char* versionKeyName,
                                                    const std::string& path) {
    const TypeLibVersionNumber version = ParseTypeLibVersionKey(versionKeyName);
    char description[kValueBufferSize] = {};
    // Goes in as the buffer size in bytes and comes back as the length of the data. A description
    // that is missing or too long for the buffer fails the query; the text is then reset to empty
    // and the version is still listed.
    LONG size = sizeof description;
    if (RegQueryValue(versionKey, nullptr, description, &size) != ERROR_SUCCESS)
        description[0] = '\0';
    return std::make_unique<CTypeLibVersion>(version.major, version.minor, ResolveWindowsPath(path),
                                             description);
}

bool CheckTypeLibFile(const std::string& path) {
    return TypeLibFileExists(path);
}

} // namespace tarvik
