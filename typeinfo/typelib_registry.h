// Registered type libraries: HKEY_CLASSES_ROOT\Typelib\{library id}\major.minor\locale\win32
// (or win64) holds the path of one version's file, the version key's default value its
// description. Version key names are hexadecimal (version 2.12 is the key "2.c").
#pragma once

#include "platform/api/oleauto.h"
#include "platform/api/registry.h"

#include <memory>
#include <string>
#include <vector>

namespace tarvik {

class CTypeLibVersion {
public:
    CTypeLibVersion(int major, int minor, std::string path, std::string description);
    virtual ~CTypeLibVersion();

    int m_major;
    int m_minor;
    // The library's file as a Linux path (the registered Windows path resolved through the
    // prefix; see platform/api/winpath.h).
    std::string m_path;
    std::string m_description;
};

// Highest version first; of two entries with equal numbers the one added later comes first.
using TypeLibVersionList = std::vector<std::unique_ptr<CTypeLibVersion>>;

// The registered versions of a library whose file exists, newest first. major and minor
// both 0 ask for every version; locale 0 tries the user's default locale, its primary
// language, 0 and 0x409 in turn.
TypeLibVersionList FindRegisteredTypeLib(const GUID& libraryId, DWORD major, DWORD minor,
                                         LCID lcid);

// Reads the version key versionKeyName below the open library key and, when its file
// exists, inserts it into the list in order.
void AddTypeLibVersion(TypeLibVersionList& list, HKEY libraryKey, const char* versionKeyName,
                       LCID lcid);

// The registered path of one version for the locale (see FindRegisteredTypeLib for locale
// 0), as written in the registry. ERROR_SUCCESS when a path was read, the registry's error
// otherwise.
LONG QueryTypeLibPath(HKEY versionKey, LCID lcid, std::string& path);

std::unique_ptr<CTypeLibVersion> MakeTypeLibVersion(HKEY versionKey, const char* versionKeyName,
                                                    const std::string& path);

// Whether the path (Linux or Windows) names an existing file or directory, or ends with
// "\N" (N a non-zero resource number) after one.
bool CheckTypeLibFile(const std::string& path);

} // namespace tarvik
