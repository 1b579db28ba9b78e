/*
 * Checks the lookup of type libraries in the registry, then an Automation read that depends on it.
 * Both fixtures write registrations as .reg text into a temporary Wine prefix, put the files they
 * name on its C: drive, and hand the .reg files to the prefix before calling the lookup. The user
 * locale is German throughout, because a lookup with locale 0 takes its candidates from it. The
 * first fixture calls the lookup functions directly; the second reads objects through
 * CTypeInfoReader and compares the error or the symbol table that comes back.
 */
#include "platform/api/comptr.h"
#include "platform/api/registry_typelib.h"
#include "platform/api/run_environment.h"
#include "platform/api/typelib_loader.h"
#include "symtab/symtab.h"
#include "testing/guid.h"
#include "testing/registry_classes.h"
#include "testing/stdole.h"
#include "testing/wine_prefix.h"
#include "typeinfo/type_info_reader.h"
#include "typeinfo/typelib_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace tarvik;

using tarvik::test::TempPrefix;

RunEnvironment GermanUser() {
    RunEnvironment environment;
    environment.userLocale = "de_DE.UTF-8";
    return environment;
}

namespace {

const char* const kLibraryId = "{5C0A7E10-1D2B-4C3D-8E4F-5A6B7C8D9E01}";

GUID LibraryGuid() {
    return test::GuidFromText(kLibraryId);
}

// One registered version: key name, locale key, platform key, file below drive_c.
struct Registration {
    // Used as the key name just as written, so the digits after the dot are hexadecimal.
    std::string version;
    std::string locale = "0";
    std::string platform = "win32";
    std::string file;
    std::string description;
};

class TypeLibRegistryTest : public testing::Test {
protected:
    // Registers the versions in a .reg file; the files are created unless told otherwise.
    void Register(const std::vector<Registration>& registrations, bool createFiles = true) {
        // This header marks the text as a registry file; with no registrations it is the whole
        // file, which stands for an empty registry.
        std::string reg = "REGEDIT4\n\n";
        for (const Registration& r : registrations) {
            const std::string versionKey =
                std::string("[HKEY_CLASSES_ROOT\\TypeLib\\") + kLibraryId + "\\" + r.version;
            // The description is the default value of the version key. When it is empty the key
            // gets no section of its own, so the lookup meets a version without a description
            // value.
            if (!r.description.empty())
                reg += versionKey + "]\n@=\"" + r.description + "\"\n";
            // The four backslashes in the source become two in the file, which the .reg syntax
            // reads as one: the value is C:\libs\a10.tlb for the file a10.tlb.
            reg += versionKey + "\\" + r.locale + "\\" + r.platform + "]\n@=\"C:\\\\libs\\\\" +
                   r.file + "\"\n\n";
            if (createFiles)
                m_prefix.MakeDriveFile("libs/" + r.file);
        }
        // A later call replaces the earlier registrations instead of adding to them. The locale
        // test relies on this: 40C must find nothing although 409 was found just before.
        m_prefix.SetRegFiles(m_prefix.WriteFile("typelibs.reg", reg));
    }

    static std::vector<std::pair<int, int>> Versions(const TypeLibVersionList& list) {
        std::vector<std::pair<int, int>> versions;
        for (const auto& entry : list)
            versions.emplace_back(entry->m_major, entry->m_minor);
        return versions;
    }

    // The user's default locale is 0x407; the prefix's session keeps it.
    CPlatformSession m_locale{GermanUser()};
    // Declared after m_locale, so it is built once the German locale is in place and torn down
    // before that locale goes.
    TempPrefix m_prefix;
};

using VersionList = std::vector<std::pair<int, int>>;

// The versions are registered out of order, so the expected 2.0, 1.5, 1.0 comes from sorting and
// not from the order of the keys.
TEST_F(TypeLibRegistryTest, EveryVersionNewestFirstWithPathAndDescription) {
    Register({{"1.0", "0", "win32", "a10.tlb", "Acme 1.0"},
              {"2.0", "0", "win32", "a20.tlb", "Acme 2.0"},
              {"1.5", "0", "win32", "a15.tlb", ""}});
    // Major and minor 0 ask for all versions; locale 0 asks for the fallback through the user's
    // locales.
    const TypeLibVersionList list = FindRegisteredTypeLib(LibraryGuid(), 0, 0, 0);
    EXPECT_EQ(Versions(list), (VersionList{{2, 0}, {1, 5}, {1, 0}}));
    // Fatal on a wrong size, because the lines below index the list.
    ASSERT_EQ(list.size(), 3u);
    // The lookup gives a host path with symbolic links resolved, so the drive folder has to be
    // made canonical before comparing.
    EXPECT_EQ(list[0]->m_path,
              std::filesystem::canonical(m_prefix.DriveC()).string() + "/libs/a20.tlb");
    EXPECT_EQ(list[0]->m_description, "Acme 2.0");
    EXPECT_EQ(list[1]->m_description, "");
}

// The key 1.a means minor 10 and 2.c means minor 12. Callers pass and receive plain numbers, and
// the key name is formed from them in hexadecimal.
TEST_F(TypeLibRegistryTest, VersionKeysAreHexadecimal) {
    Register({{"1.9", "0", "win32", "a19.tlb"},
              {"1.a", "0", "win32", "a110.tlb"},
              {"2.c", "0", "win32", "a212.tlb"}});
    EXPECT_EQ(Versions(FindRegisteredTypeLib(LibraryGuid(), 0, 0, 0)),
              (VersionList{{2, 12}, {1, 10}, {1, 9}}));
    EXPECT_EQ(Versions(FindRegisteredTypeLib(LibraryGuid(), 2, 12, 0)), (VersionList{{2, 12}}));
    EXPECT_EQ(Versions(FindRegisteredTypeLib(LibraryGuid(), 1, 10, 0)), (VersionList{{1, 10}}));
    // Only the key of the version asked for is looked at.
    EXPECT_TRUE(FindRegisteredTypeLib(LibraryGuid(), 1, 0, 0).empty());
    EXPECT_EQ(TypeLibVersionKeyName(2, 12), "2.c");
}

// Each pass registers a single locale, so a hit shows that this locale is among those tried,
// though not in which order. For the user locale 0x407 they include 407, its primary language 7,
// neutral 0 and 409; 40C is another language and must stay unfound.
TEST_F(TypeLibRegistryTest, LocaleZeroFallsBackThroughTheUserLocales) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"407", true}, {"7", true}, {"0", true}, {"409", true}, {"40C", false}};
    for (const auto& [locale, found] : cases) {
        SCOPED_TRACE(locale);
        Register({{"1.0", locale, "win32", "lib.tlb"}});
        EXPECT_EQ(FindRegisteredTypeLib(LibraryGuid(), 0, 0, 0).size(), found ? 1u : 0u);
    }
}

// The neutral registration does not serve a request for 0x407; once the same version stands under
// 407, it does.
TEST_F(TypeLibRegistryTest, ExplicitLocaleIsTheOnlyOneTried) {
    Register({{"1.0", "0", "win32", "lib.tlb"}});
    EXPECT_TRUE(FindRegisteredTypeLib(LibraryGuid(), 1, 0, 0x407).empty());
    Register({{"1.0", "407", "win32", "lib.tlb"}});
    EXPECT_EQ(FindRegisteredTypeLib(LibraryGuid(), 1, 0, 0x407).size(), 1u);
}

// A version with no win32 key must still be listed, with the path taken from its win64 key.
TEST_F(TypeLibRegistryTest, SixtyFourBitOnlyRegistrationIsFound) {
    Register({{"1.0", "0", "win64", "lib64.tlb"}});
    const TypeLibVersionList list = FindRegisteredTypeLib(LibraryGuid(), 0, 0, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0]->m_path.find("lib64.tlb"), std::string::npos);
}

TEST_F(TypeLibRegistryTest, VersionsWithoutFileOrWithOverlongValuesAreLeftOut) {
    Register({{"1.0", "0", "win32", "gone.tlb"}}, false);
    EXPECT_TRUE(FindRegisteredTypeLib(LibraryGuid(), 0, 0, 0).empty());

    const std::string longName =
        std::string(250, 'n') + ".tlb"; // 262 characters: longer than the 259 read
    Register({{"1.0", "0", "win32", longName}});
    EXPECT_TRUE(FindRegisteredTypeLib(LibraryGuid(), 0, 0, 0).empty());

    // An overlong description costs just the description, whereas an overlong path costs the whole
    // version.
    Register({{"1.0", "0", "win32", "lib.tlb", std::string(300, 'd')}});
    const TypeLibVersionList list = FindRegisteredTypeLib(LibraryGuid(), 0, 0, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->m_description, "");
}

TEST_F(TypeLibRegistryTest, UnregisteredLibraryGivesEmptyList) {
    Register({});
    EXPECT_TRUE(FindRegisteredTypeLib(GUID_NULL, 0, 0, 0).empty());
}

// A path may end in a backslash and a resource number, which is split off before the file is
// looked for. The number must be above zero and numeric: 3 and 2 pass, 0 and x do not. Windows
// paths are matched without regard to case, and host paths are taken as well.
TEST_F(TypeLibRegistryTest, CheckTypeLibFileAcceptsResourceNumbers) {
    const std::string dll = m_prefix.MakeDriveFile("lib/shapes.dll");
    EXPECT_TRUE(CheckTypeLibFile("C:\\lib\\shapes.dll"));
    EXPECT_TRUE(CheckTypeLibFile("C:\\LIB\\Shapes.dll\\3"));
    EXPECT_FALSE(CheckTypeLibFile("C:\\lib\\shapes.dll\\0"));
    EXPECT_FALSE(CheckTypeLibFile("C:\\lib\\other.dll"));
    EXPECT_TRUE(CheckTypeLibFile(dll));
    EXPECT_TRUE(CheckTypeLibFile(dll + "\\2"));
    EXPECT_FALSE(CheckTypeLibFile(dll + "\\x"));
    EXPECT_FALSE(CheckTypeLibFile(""));
}

// The major version must match exactly, and the minor must be at least the one asked for. Locale 0
// gives 2.1, as 2.3 stands under 409 alone; locale 0x409 gives 2.3. Asking for 2.4 fails because 3
// is below 4, and asking for 1.0 fails although 2.1 and 3.0 are newer.
TEST_F(TypeLibRegistryTest, ImportLookupWantsMajorAndAtLeastMinor) {
    Register({{"2.1", "0", "win32", "a21.tlb"},
              {"2.3", "409", "win32", "a23.tlb"},
              {"3.0", "0", "win32", "a30.tlb"}});
    auto path = FindTypeLibFile(LibraryGuid(), 2, 0, 0);
    ASSERT_TRUE(path);
    EXPECT_NE(path->find("a21.tlb"), std::string::npos);
    path = FindTypeLibFile(LibraryGuid(), 2, 0, 0x409);
    ASSERT_TRUE(path);
    EXPECT_NE(path->find("a23.tlb"), std::string::npos);
    EXPECT_FALSE(FindTypeLibFile(LibraryGuid(), 2, 4, 0x409));
    EXPECT_FALSE(FindTypeLibFile(LibraryGuid(), 1, 0, 0));
}

// The Automation path of the reader, unchanged, over the registered-class stand-ins: each
// way a registration can fall short gives its own reason.
// stdole2, which the fixture imports, is found through its registration as well.
class AutomationThroughRegistryTest : public testing::Test {
protected:
    // Puts the files in place but registers nothing, since each test chooses the library's locale.
    // The lower-case copy is what the upper-case STDOLE2.TLB in Register has to resolve to.
    void SetUp() override {
        tarvik::test::InstallClassesFixture(m_prefix);
        std::filesystem::create_directories(m_prefix.DriveC() + "/windows/system32");
        std::filesystem::copy_file(tarvik::test::StdoleTypeLibPath(),
                                   m_prefix.DriveC() + "/windows/system32/stdole2.tlb");
    }

    void Register(const std::string& libraryLocale) {
        const std::string stdole =
            m_prefix.WriteFile("stdole.reg", "REGEDIT4\n[HKEY_CLASSES_ROOT\\TypeLib\\"
                                             "{00020430-0000-0000-C000-000000000046}\\2.0\\0\\"
                                             "win32]\n@=\"C:\\\\Windows\\\\System32\\\\"
                                             "STDOLE2.TLB\"\n");
        const std::string classes =
            m_prefix.WriteFile("classes.reg", tarvik::test::ClassesRegFile(libraryLocale));
        // Several .reg files are passed as one list separated by colons.
        m_prefix.SetRegFiles(classes + ":" + stdole);
    }

    // Gives the ProgID Tarvik.Canvas.1 for Canvas with version 1, and Tarvik.Canvas when the
    // version is empty.
    ReaderError Read(const OLECHAR* object, const OLECHAR* version, CSymbolTable& table) {
        return CTypeInfoReader()
            .ReadAutomationObject(OLESTR("Tarvik"), object, version, table)
            .error;
    }

    // Compares endings because the function keys carry a prefix made from the object's name. The
    // size test comes first, as the subtraction would wrap around for a key shorter than the
    // suffix.
    static bool HasFunctionEndingWith(const CSymbolTable& table, const std::string& suffix) {
        for (const auto& entry : table) {
            const std::string& key = entry.first;
            if (key.size() >= suffix.size() &&
                key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        }
        return false;
    }

    // The user's default locale is 0x407; the prefix's session keeps it.
    CPlatformSession m_locale{GermanUser()};
    TempPrefix m_prefix;
};

// Runs with and without a version, so both forms of the ProgID must lead to the class. A key
// ending in Cleared does not end in Clear, so the checks for the two names are independent.
TEST_F(AutomationThroughRegistryTest, RegisteredClassGivesItsDispatchMembers) {
    Register("0"); // found on the third locale tried
    for (const OLECHAR* version : {OLESTR("1"), OLESTR("")}) {
        CSymbolTable table;
        EXPECT_EQ(Read(OLESTR("Canvas"), version, table), ReaderError::None);
        EXPECT_TRUE(HasFunctionEndingWith(table, "Clear"));
        EXPECT_TRUE(HasFunctionEndingWith(table, "Width"));
        EXPECT_FALSE(HasFunctionEndingWith(table, "Cleared")); // the source interface
    }
}

// The cases follow the order of the reader's steps: class lookup, creation, the query for
// IDispatch, the type information count, and last the search by locale.
TEST_F(AutomationThroughRegistryTest, FailuresGiveTheirReasons) {
    const struct {
        const char* libraryLocale;
        const OLECHAR* object;
        ReaderError error;
    } cases[] = {
        {"0", OLESTR("Missing"), ReaderError::ObjectNotRegistered},
        {"0", OLESTR("Gone"), ReaderError::CannotCreateObject},
        {"0", OLESTR("Plain"), ReaderError::NoIDispatch},
        {"0", OLESTR("Bare"), ReaderError::NoDispatchTypeInfo},
        {"C", OLESTR("Brush"), ReaderError::NoExpectedTypeInfo}, // no locale of 407, 7, 0, 409 registered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToAnsi(c.object));
        Register(c.libraryLocale);
        CSymbolTable table;
        EXPECT_EQ(Read(c.object, OLESTR(""), table), c.error);
    }
}

} // namespace
