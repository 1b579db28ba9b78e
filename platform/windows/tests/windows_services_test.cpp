// The Windows backend over the real services: registry lookups of type libraries against
// keys that each test makes under HKEY_CURRENT_USER (seen as HKEY_CLASSES_ROOT) and
// removes, text in the ANSI code page, object creation and the fault guard.
#include "platform/api/comptr.h"
#include "platform/api/executable_path.h"
#include "platform/api/registry_typelib.h"
#include "platform/windows/windows_services.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// {7A3C1B52-9E04-4F6D-A1B2-C3D4E5F60718}, no library anyone registers.
constexpr GUID kTestLibrary = {
    0x7A3C1B52, 0x9E04, 0x4F6D, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18}};
// The test's own classes root, below HKEY_CURRENT_USER; one per process, as ctest runs
// tests side by side.
std::string TestClassesKey() {
    return "Software\\Tarvik tests\\Classes " + std::to_string(GetCurrentProcessId());
}
// Must spell the same GUID as kTestLibrary: the tests register under this key and look up by that
// value.
constexpr char kTestLibraryKey[] = "Typelib\\{7A3C1B52-9E04-4F6D-A1B2-C3D4E5F60718}";

// A file that surely exists, for registrations whose file must be found.
std::string TestExecutable() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// For the test's duration HKEY_CLASSES_ROOT is a key of the test's own under
// HKEY_CURRENT_USER (RegOverridePredefKey), removed again when the test ends.
class RegisteredTypeLib : public ::testing::Test {
protected:
    void SetUp() override {
        // Process ids are reused, so a run that ended early may have left a key of the same name.
        RegDeleteTreeA(HKEY_CURRENT_USER, TestClassesKey().c_str());
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, TestClassesKey().c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, m_classes.Put(), nullptr),
                  ERROR_SUCCESS);
        // Affects this process alone. From here on, lookups under HKEY_CLASSES_ROOT see just what
        // the test registers.
        ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, m_classes.Get()), ERROR_SUCCESS);
    }
    void TearDown() override {
        // The override is lifted before its key is closed and deleted, so that HKEY_CLASSES_ROOT
        // does not stay tied to a key that is gone.
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        m_classes.Reset();
        RegDeleteTreeA(HKEY_CURRENT_USER, TestClassesKey().c_str());
    }

    // Writes the file name as the default value of version\locale\platform below the library's
    // key; the missing keys on the way are created with it.
    void Register(const std::string& version, const std::string& locale,
                  const std::string& platform, const std::string& file) {
        const std::string path =
            std::string(kTestLibraryKey) + "\\" + version + "\\" + locale + "\\" + platform;
        UniqueHKey key;
        ASSERT_EQ(RegCreateKeyExA(m_classes.Get(), path.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, key.Put(), nullptr),
                  ERROR_SUCCESS);
        // The size of a REG_SZ value includes the terminating zero.
        RegSetValueExA(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                       static_cast<DWORD>(file.size() + 1));
    }

    UniqueHKey m_classes;
};

TEST_F(RegisteredTypeLib, FindsTheNewestFittingVersionWhoseFileExists) {
    Register("1.0", "0", "win32", TestExecutable());
    // Minor versions are hexadecimal: "1.a" is 10 and "1.b" is 11.
    Register("1.a", "0", "win32", TestExecutable());
    // The highest 1.x version, but its file is missing, so the lookup has to pass over it.
    Register("1.b", "0", "win32", "C:\\no\\such\\file.tlb");
    // The "\3" selects a type library resource inside the file. The file exists only without this
    // suffix, yet the suffix must be in the result.
    Register("2.0", "0", "win32", TestExecutable() + "\\3");
    // Locale 0x409 is not registered, so the entry for the neutral locale 0 has to serve.
    EXPECT_EQ(FindTypeLibFile(kTestLibrary, 1, 0, 0x409), TestExecutable());
    EXPECT_EQ(FindTypeLibFile(kTestLibrary, 2, 0, 0), TestExecutable() + "\\3");
    // Asks for at least 1.12: 1.b is too low, and 2.0 does not count because its major version
    // differs.
    EXPECT_EQ(FindTypeLibFile(kTestLibrary, 1, 0xC, 0), std::nullopt);
    EXPECT_EQ(FindTypeLibFile(kTestLibrary, 3, 0, 0), std::nullopt);
}

TEST_F(RegisteredTypeLib, TriesTheLocalesInTurnAndTakesWin64WithoutWin32) {
    // The locale key is hexadecimal without a prefix: "409" is 0x409.
    Register("4.0", "409", "win64", TestExecutable());
    EXPECT_EQ(FindTypeLibFileForLocales(kTestLibrary, TypeLibVersionNumber{4, 0}, {0x407, 0x409}),
              TestExecutable());
    // Neither 0x407 nor 0 is registered, and the entry for 0x409 must not be taken in their place.
    EXPECT_EQ(FindTypeLibFileForLocales(kTestLibrary, TypeLibVersionNumber{4, 0}, {0x407, 0}),
              std::nullopt);
    // With no version asked for, 4.0 is found all the same.
    EXPECT_EQ(FindTypeLibFileForLocales(kTestLibrary, std::nullopt, {0x409}), TestExecutable());
}

TEST(WindowsText, AnsiRoundTripAndCharactersOutsideTheCodePage) {
    EXPECT_EQ(ToAnsi(L"Shape_Draw"), "Shape_Draw");
    EXPECT_EQ(ToAnsi(nullptr), "");
    EXPECT_EQ(FromAnsi("Canvas"), OleString(L"Canvas"));
    // The expected bytes hold for this code page only, so other systems skip them.
    if (GetACP() == 1252) {
        EXPECT_EQ(ToAnsi(L"caf\u00e9"), "caf\xe9");
        // No look-alike substitutes: a character the code page lacks becomes '?'.
        EXPECT_EQ(ToAnsi(L"\u0101\u4e2d"), "??");
    }
    // Even an empty text gives a block of its own, holding just the terminator, which the caller
    // must delete.
    char* narrow = WideToAnsi(L"");
    EXPECT_STREQ(narrow, "");
    delete[] narrow;
}

TEST(WindowsServices, ExecutableDirectoryHoldsTheTestProgram) {
    // Joins the folder under test with the program's own file name; a wrong folder would give a
    // path that does not exist.
    EXPECT_TRUE(std::filesystem::exists(ExecutableDirectory() / std::filesystem::path(TestExecutable()).filename()));
}

// Opens COM on the test's thread and closes it again. Pointers held in a test body are released
// before TearDown runs, while COM is still open.
class ComSession : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

TEST_F(ComSession, ObjectCreationReportsAnUnregisteredClass) {
    // {00000000-1111-2222-3333-444444444444}
    const CLSID unregistered = {0, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};
    // A value that is not null, so that the last check proves the call cleared it.
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    // With both contexts given, the in-process attempt fails first and the local server is then
    // tried on the helper thread; its error must come back unchanged.
    EXPECT_EQ(CreateObjectInstance(unregistered, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                   IID_IUnknown, reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComSession, ObjectCreationGivesAnInProcessObjectWithTypeInformation) {
    CLSID clsid{};
    // The class belongs to the system's scripting runtime, which need not be installed.
    if (FAILED(CLSIDFromProgID(L"Scripting.Dictionary", &clsid)))
        GTEST_SKIP() << "Scripting.Dictionary is not registered";
    ComPtr<IUnknown> object;
    ASSERT_EQ(CreateObjectInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                   IID_IUnknown, reinterpret_cast<void**>(object.Put())),
              S_OK);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Put())), S_OK);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
}

TEST(ServiceFaultGuardDeathTest, AFaultInsideOleaut32EndsTheRunWithTheReport) {
    // This style starts the test program anew for the child process instead of continuing from a
    // copy of the running one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child exits with the guard's status 2 and its error output contains the
    // reported text; an ordinary crash gives another exit code.
    EXPECT_EXIT(
        {
            ::tarvik::windows::CServiceFaultGuard guard(
                [] { std::fputs("cannot be opened, or is not a Type Library\n", stderr); }, 2);
            // A BSTR pointer into nowhere: the system reads its length prefix and faults.
            SysStringLen(reinterpret_cast<BSTR>(static_cast<std::uintptr_t>(0x40)));
        },
        ::testing::ExitedWithCode(2), "not a Type Library");
}

// A library whose member block of IShapeCalls begins at the end of the file: oleaut32 gives
// up on it with a breakpoint in the system's break routine, which the guard takes as well.
TEST(ServiceFaultGuardDeathTest, ABreakpointWithWhichOleaut32GivesUpEndsTheRunWithTheReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::wstring path =
        FromAnsi(TARVIK_SOURCE_DIR "/fixtures/damaged/member-block-past-end.tlb");
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EXIT(
        {
            ::tarvik::windows::CServiceFaultGuard guard(
                [] { std::fputs("cannot be opened, or is not a Type Library\n", stderr); }, 2);
            ComPtr<ITypeLib> library;
            if (SUCCEEDED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put()))) {
                for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
                    ComPtr<ITypeInfo> info;
                    library->GetTypeInfo(i, info.Put());
                }
            }
            std::fputs("loaded\n", stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(2), "not a Type Library");
}

// Resumes after a breakpoint's int3.
LONG CALLBACK ResumeAfterBreakpoint(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto after =
        reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress) + 1;
#if defined(__x86_64__)
    info->ContextRecord->Rip = after;
#else
    info->ContextRecord->Eip = after;
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The system's break routine called by code of ours is not the services giving up: the guard
// lets the breakpoint go on to the next handler, which resumes after it.
TEST(ServiceFaultGuard, TakesNoBreakpointOfOtherCode) {
    const PVOID next = AddVectoredExceptionHandler(0, &ResumeAfterBreakpoint);
    {
        tarvik::windows::CServiceFaultGuard guard([] { std::_Exit(9); }, 9);
        DebugBreak();
    }
    RemoveVectoredExceptionHandler(next);
    SUCCEED();
}

TEST(ServiceFaultGuard, EndsWithItsScope) {
    {
        // No fault happens while the guard lives, so its report must not run and the process must
        // go on.
        tarvik::windows::CServiceFaultGuard guard([] {}, 2);
    }
    // Nothing left behind: an ordinary call still works.
    UniqueBstr text(SysAllocString(L"x"));
    EXPECT_EQ(SysStringLen(text.Get()), 1u);
}

} // namespace
