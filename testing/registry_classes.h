// The classes of fixtures/idl/registry_classes.idl and a few registered without a library:
// their keys, their files below a prefix's drive_c, and a .reg file that registers them.
#pragma once

#include "testing/wine_prefix.h"

#include <string>

namespace tarvik::test {

namespace classes {
inline const char* const kCanvas = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E11}";
inline const char* const kBrush = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E12}";
inline const char* const kPlain = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E13}";
inline const char* const kNoLibrary = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E14}";
inline const char* const kServerGone = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E15}";
inline const char* const kNoServer = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E16}";
inline const char* const kUnknown = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E99}";
inline const char* const kLibrary = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E01}";
} // namespace classes

// Puts the fixture library and the server files of the classes below drive_c.
void InstallClassesFixture(TempPrefix& prefix);

// A .reg file registering the classes (ProgIDs Tarvik.Canvas[.1], Tarvik.Brush, Tarvik.Plain,
// Tarvik.Bare, Tarvik.Gone), with the library under the one locale key given.
std::string ClassesRegFile(const std::string& libraryLocale);

} // namespace tarvik::test
