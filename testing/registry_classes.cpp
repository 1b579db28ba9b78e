/*
 * Provides registered classes for registry tests in two halves: one function puts files below
 * drive_c, the other returns the REGEDIT4 text whose paths lead to them. The text has no effect
 * until a test writes it to a file and has the prefix load it. The classes differ in what is
 * registered: the kind of server, the way its path is written, a version, a type library or no
 * server at all.
 */
#include "testing/registry_classes.h"

#include "testing/files.h"

#include <gtest/gtest.h>

namespace tarvik::test {

void InstallClassesFixture(TempPrefix& prefix) {
    const std::string library = ReadFile(FixtureLibraryPath("win64", "registry_classes"));
    // A missing fixture fails the test but does not stop it here; the library file is then created
    // empty.
    EXPECT_FALSE(library.empty()) << "fixture registry_classes.tlb missing";
    prefix.MakeDriveFile("libs/registry_classes.tlb", library);
    prefix.MakeDriveFile("libs/canvas.dll");
    prefix.MakeDriveFile("Program Files/Brush/brush.exe");
}

std::string ClassesRegFile(const std::string& libraryLocale) {
    using namespace classes;
    // rest brings its own leading backslash, or is empty for the CLSID key itself.
    auto classKey = [](const char* clsid, const std::string& rest) {
        return std::string("[HKEY_CLASSES_ROOT\\CLSID\\") + clsid + rest + "]\n";
    };
    auto progId = [](const std::string& name, const char* clsid) {
        return "[HKEY_CLASSES_ROOT\\" + name + "\\CLSID]\n@=\"" + clsid + "\"\n";
    };
    std::string reg = "REGEDIT4\n\n"
                      "[HKEY_CLASSES_ROOT\\Tarvik.Canvas\\CurVer]\n@=\"Tarvik.Canvas.1\"\n";
    reg += progId("Tarvik.Canvas.1", kCanvas) + progId("Tarvik.Brush", kBrush) +
           progId("Tarvik.Plain", kPlain) + progId("Tarvik.Bare", kNoLibrary) +
           progId("Tarvik.Gone", kServerGone);
    // Once unescaped, the value is a path within double quotes, and its letter case differs from
    // the installed libs/canvas.dll.
    reg += classKey(kCanvas, "\\InprocServer32") + "@=\"\\\"C:\\\\LIBS\\\\Canvas.dll\\\"\"\n";
    reg += classKey(kCanvas, "\\ProgID") + "@=\"Tarvik.Canvas.1\"\n";
    reg += classKey(kCanvas, "\\TypeLib") + "@=\"" + kLibrary + "\"\n";
    reg += classKey(kCanvas, "\\Version") + "@=\"2.c\"\n";
    // The path has a space, no quotes and an argument after it, so the first space does not end
    // the file name.
    reg += classKey(kBrush, "\\LocalServer32") +
           "@=\"C:\\\\Program Files\\\\Brush\\\\brush.exe /Automation\"\n";
    reg += classKey(kBrush, "\\TypeLib") + "@=\"" + kLibrary + "\"\n";
    reg += classKey(kPlain, "\\InprocServer32") + "@=\"C:\\\\libs\\\\canvas.dll\"\n";
    reg += classKey(kPlain, "\\TypeLib") + "@=\"" + kLibrary + "\"\n";
    reg += classKey(kNoLibrary, "\\InprocServer32") + "@=\"C:\\\\libs\\\\canvas.dll\"\n";
    // InstallClassesFixture creates no gone.dll, so this server is registered without its file.
    reg += classKey(kServerGone, "\\InprocServer32") + "@=\"C:\\\\libs\\\\gone.dll\"\n";
    reg += classKey(kNoServer, "") + "@=\"registered without a server\"\n";
    // Versions in TypeLib keys are hexadecimal: 2.c is major 2, minor 12.
    reg += std::string("[HKEY_CLASSES_ROOT\\TypeLib\\") + kLibrary + "\\2.c\\" + libraryLocale +
           "\\win64]\n@=\"C:\\\\libs\\\\registry_classes.tlb\"\n";
    return reg;
}

} // namespace tarvik::test
