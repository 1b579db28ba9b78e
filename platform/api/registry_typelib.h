// Low-level reading of the registered type libraries, shared by the class stand-ins, the
// lookup of imported libraries and typeinfo/typelib_registry.h.
#pragma once

#include "platform/api/oleauto.h"
#include "platform/api/registry.h"
#include "platform/api/typelib_loader.h"

#include <optional>
#include <string>
#include <vector>

struct TypeLibVersionNumber {
    WORD major = 0;
    WORD minor = 0;
};

// A version key name: hexadecimal major, ".", hexadecimal minor ("2.c" is 2.12); a name
// without "." has minor 0. Leading hexadecimal digits count, the rest is ignored.
TypeLibVersionNumber ParseTypeLibVersionKey(const std::string& name);
// The version key name of a version, as the registry writes it ("%x.%x").
std::string TypeLibVersionKeyName(DWORD major, DWORD minor);

// The registered path under the version key for exactly this locale: "<locale %X>\win32",
// or "<locale>\win64" when there is no win32 key. At most maxChars characters are read
// (longer paths count as absent).
LONG QueryTypeLibLocalePath(HKEY versionKey, LCID lcid, std::string& path, DWORD maxChars = 259);

// Whether the path (Linux or Windows) names an existing file or directory, or ends with
// "\N" (N a non-zero resource number) after one.
bool TypeLibFileExists(const std::string& path);

// The resolved file of the newest registered version of the library that has the major
// version and at least the minor version asked for, whose file exists, for the first of
// lcid, its primary language and 0 that is registered. Nothing when there is none.
std::optional<std::string> FindTypeLibFile(const GUID& libraryId, WORD major, WORD minor,
                                           LCID lcid);

// The resolved file of a registered library for the first of the locales (each tried
// exactly, through QueryTypeLibLocalePath) under which an existing file is registered. With
// a version: versions of that major and at least that minor, highest minor first; without
// one: every version, newest first.
std::optional<std::string> FindTypeLibFileForLocales(const GUID& libraryId,
                                                     std::optional<TypeLibVersionNumber> version,
                                                     const std::vector<LCID>& locales);

// Load options under which the type-library reader finds imported libraries through the
// registry and resolves the Windows paths it is given (platform/api/winpath.h), as the
// program reads; the other options keep their defaults.
TypeLibLoadOptions RegistryTypeLibLoadOptions();
