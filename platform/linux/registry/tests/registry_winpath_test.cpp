/*
 * Checks how ResolveWindowsPath turns Windows paths into files of a Wine prefix, and that a
 * session given only registry files answers lookups from them. The fixture puts files with
 * mixed-case names on C: and on a D: drive that is a symlink elsewhere. The tests then ask for
 * these files in other spellings and compare the answer with the name on disk.
 */
#include "platform/api/registry.h"
#include "platform/api/run_environment.h"
#include "platform/api/winpath.h"
#include "testing/temp_folder.h"
#include "testing/wine_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using tarvik::test::TempPrefix;

namespace {

class WindowsPathTest : public testing::Test {
protected:
    void SetUp() override {
        m_dll = m_prefix.MakeDriveFile("Windows/System32/Acme.DLL");
        m_tlb = m_prefix.MakeDriveFile("Program Files/Acme Tools/acme.tlb");
        std::filesystem::create_directories(m_prefix.Root() + "/d-drive/Data");
        m_prefix.WriteFile("d-drive/Data/lib.tlb", "x");
        // The link leads out of the prefix, so a D: path resolves to the folder behind the link
        // and not to a path through dosdevices.
        std::filesystem::create_directory_symlink(m_prefix.Root() + "/d-drive",
                                                  m_prefix.Prefix() + "/dosdevices/d:");
    }
    // Canonical because the resolver runs the drive root through realpath; with a temporary folder
    // reached by a symlink, the plain text would differ.
    std::string DriveC() const { return std::filesystem::canonical(m_prefix.DriveC()).string(); }

    TempPrefix m_prefix;
    std::string m_dll;
    std::string m_tlb;
};

TEST_F(WindowsPathTest, ComponentsMatchWithoutRegardToCase) {
    const std::string expectedDll = DriveC() + "/Windows/System32/Acme.DLL";
    EXPECT_EQ(ResolveWindowsPath("C:\\windows\\system32\\acme.dll"), expectedDll);
    EXPECT_EQ(ResolveWindowsPath("c:\\WINDOWS\\SYSTEM32\\ACME.DLL"), expectedDll);
    EXPECT_EQ(ResolveWindowsPath("C:/Windows//System32/./acme.dll"), expectedDll);
    // The ".." takes Temp off the text of the path, so the result is the same whether or not Temp
    // exists.
    EXPECT_EQ(ResolveWindowsPath("C:\\Windows\\Temp\\..\\System32\\acme.dll"), expectedDll);
    EXPECT_EQ(ResolveWindowsPath("C:\\program files\\ACME TOOLS\\Acme.TLB"),
              DriveC() + "/Program Files/Acme Tools/acme.tlb");
    EXPECT_EQ(ResolveWindowsPath("D:\\data\\LIB.tlb"),
              std::filesystem::canonical(m_prefix.Root() + "/d-drive").string() + "/Data/lib.tlb");
}

TEST_F(WindowsPathTest, ResourceNumbersAndMissingParts) {
    const std::string expectedDll = DriveC() + "/Windows/System32/Acme.DLL";
    EXPECT_EQ(ResolveWindowsPath("C:\\Windows\\System32\\acme.dll\\2"), expectedDll + "\\2");
    // 0 is not a resource number; a missing file keeps the rest as written.
    EXPECT_EQ(ResolveWindowsPath("C:\\Windows\\System32\\acme.dll\\0"), expectedDll + "/0");
    // Folders before the missing one still take their spelling from the disk: "windows" becomes
    // "Windows".
    EXPECT_EQ(ResolveWindowsPath("C:\\windows\\Missing\\x.dll"),
              DriveC() + "/Windows/Missing/x.dll");
    // Each ".." at the drive's root is dropped, so a path cannot climb out of the drive.
    EXPECT_EQ(ResolveWindowsPath("C:\\..\\..\\windows"), DriveC() + "/Windows");
}

TEST_F(WindowsPathTest, LongPathFormNamesTheSameFile) {
    const std::string expectedDll = DriveC() + "/Windows/System32/Acme.DLL";
    EXPECT_EQ(ResolveWindowsPath("\\\\?\\C:\\windows\\system32\\acme.dll"), expectedDll);
    EXPECT_EQ(ResolveWindowsPath("\\??\\c:\\windows\\system32\\acme.dll"), expectedDll);
}

TEST_F(WindowsPathTest, VariablesAndNonWindowsPaths) {
    const std::string expectedDll = DriveC() + "/Windows/System32/Acme.DLL";
    EXPECT_EQ(ResolveWindowsPath("%SystemRoot%\\system32\\acme.dll"), expectedDll);
    EXPECT_EQ(ResolveWindowsPath("%windir%\\System32\\ACME.dll"), expectedDll);
    EXPECT_EQ(ResolveWindowsPath("%ProgramFiles%\\acme tools\\acme.tlb"),
              DriveC() + "/Program Files/Acme Tools/acme.tlb");
    // None of these starts with a letter and a colon, even after variable expansion, so they come
    // back untouched.
    for (const char* unchanged :
         {"/usr/lib/x.tlb", "relative/x.tlb", "x.dll\\2", "%Unknown%\\x", "", "C"}) {
        EXPECT_EQ(ResolveWindowsPath(unchanged), unchanged);
    }
    std::string overlong = "C:";
    // 2 + 20000 * 2 = 40002 characters, above the limit of 32767, so the text is returned without
    // a disk lookup.
    for (int i = 0; i < 20000; ++i)
        overlong += "\\a";
    EXPECT_EQ(ResolveWindowsPath(overlong), overlong);
    EXPECT_TRUE(IsWindowsPath("z:\\x"));
    EXPECT_FALSE(IsWindowsPath("/c:/x"));
}

TEST(RunEnvironment, WithoutAPrefixTheRegistryIsTheRegFilesAlone) {
    const tarvik::test::TempFolder folder("tarvik-noprefix");
    RunEnvironment environment;
    environment.regFiles = {
        folder.Write("classes.reg", "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\Only]\r\n@=\"here\"\r\n")};
    const CPlatformSession session(environment);
    char value[16] = {};
    LONG size = sizeof value;
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "Only", value, &size), ERROR_SUCCESS);
    EXPECT_STREQ(value, "here");
    // No default prefix in the home folder may stand in for the one left unset.
    EXPECT_EQ(ResolveWindowsPath("C:\\x.tlb").find("/.wine"), std::string::npos);
}

} // namespace
