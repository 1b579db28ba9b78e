// Shared pieces of the application tests: a user interface that records what it is shown, a
// throw-away Wine prefix holding copies of the fixture library, and parsing helpers.
#pragma once

#include "app/command_line_info.h"
#include "app/tarvik_app.h"
#include "app/user_interface.h"
#include "format/msft_layout.h"
#include "testing/files.h"
#include "testing/wine_prefix.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app_test {

using namespace tarvik;

// Keeps the three kinds of text in separate lists, in the order shown, so that a test can check
// both what was said and through which call it came.
class CRecordingInterface : public CUserInterface {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowInformation(const std::string& text) override { information.push_back(text); }
    void ShowHelp(const std::string& text) override { help.push_back(text); }

    std::vector<std::string> messages;
    std::vector<std::string> information;
    std::vector<std::string> help;
};

inline std::string FixtureLibrary(const char* name = "app_shapes") {
    return test::FixtureLibraryPath("win64", name);
}

// The bytes of a fixture library and where its types' records lie in them, to patch damage in.
class FixtureBytes {
public:
    explicit FixtureBytes(const char* name) : bytes(test::ReadFile(FixtureLibrary(name))) {}

    // Little-endian words; out_of_range beyond the bytes.
    std::uint32_t Word(std::int64_t at) const {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes.at(Index(at) + i));
        return value;
    }
    void PutWord(std::int64_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i, value >>= 8)
            bytes.at(Index(at) + i) = static_cast<char>(value & 0xFF);
    }

    std::uint32_t TypeCount() const { return Word(typelib::msft::Header::kTypeInfoCount); }
    // The offset of type index's record in the type info segment (its local hreftype).
    std::uint32_t TypeOffset(std::uint32_t index) const {
        return Word(TypeOffsetsAt() + typelib::msft::kTypeInfoOffsetSize * index);
    }
    std::int64_t SegmentStart(int segment) const {
        using namespace typelib::msft;
        return Word(TypeOffsetsAt() + kTypeInfoOffsetSize * TypeCount() +
                    SegmentEntry::kSize * segment + SegmentEntry::kOffset);
    }
    std::int64_t TypeRecord(std::uint32_t index) const {
        return SegmentStart(typelib::msft::kTypeInfoSegment) + TypeOffset(index);
    }

    std::string bytes;

private:
    static std::size_t Index(std::int64_t at) { return static_cast<std::size_t>(at); }
    std::int64_t TypeOffsetsAt() const {
        using namespace typelib::msft;
        return Header::kSize +
               ((Word(Header::kVarFlags) & VarFlags::kHasHelpStringDll) ? VarFlags::kHelpStringDllSize
                                                                        : 0);
    }
};

// Puts a program name in front, because ParseCommandLine takes its arguments as main receives
// them: one option gives a count of 2. Unlike main's argv, the array has no null after the last
// pointer, so parsing has to go by the count.
inline CTarvikCommandLineInfo Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tarvik");
    CTarvikCommandLineInfo info;
    info.ParseCommandLine(static_cast<int>(args.size()), args.data());
    return info;
}

// The classes and libraries that the command-line tests resolve, in Wine's format. The
// fixture library is registered as version 2.5 for the neutral locale, and copied to
// C:\srv\shapes.tlb, C:\srv\x.dll and C:\srv\app.exe.
inline const char kClassRegistry[] = R"(
[Software\\Classes\\Typelib\\{5C1E0000-7A11-4B00-9000-00000000A001}\\2.5] 1700000000
@="Shapes for the command-line tests"

[Software\\Classes\\Typelib\\{5C1E0000-7A11-4B00-9000-00000000A001}\\2.5\\0\\win64] 1700000000
@="C:\\srv\\shapes.tlb"

[Software\\Classes\\AppShapes.Shape\\CLSID] 1700000000
@="{5C1E0000-7A11-4B00-9000-00000000A007}"

[Software\\Classes\\CLSID\\{5C1E0000-7A11-4B00-9000-00000000A007}\\ProgID] 1700000000
@="AppShapes.Shape"

[Software\\Classes\\CLSID\\{5C1E0000-7A11-4B00-9000-00000000A007}\\TypeLib] 1700000000
@="{5C1E0000-7A11-4B00-9000-00000000A001}"

[Software\\Classes\\CLSID\\{5C1E0000-7A11-4B00-9000-00000000A007}\\InprocServer32] 1700000000
@="C:\\srv\\not-looked-at.dll"

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000001}\\InprocServer32] 1700000000
@="C:\\srv\\x.dll"

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000002}\\InprocServer32] 1700000000
@="\"C:\\srv\\x.dll\""

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000003}\\LocalServer32] 1700000000
@="C:\\srv\\app.exe /Automation"

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000004}\\LocalServer32] 1700000000
@="\"C:\\srv\\app.exe\" /automation"

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000005}] 1700000000
@="a class with no server and no library"

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000006}\\InprocServer32] 1700000000
@="C:\\srv\\missing.dll"

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000007}\\TypeLib] 1700000000
@="{5C1E0000-7A11-4B00-9000-0000000FFFFF}"

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000008}\\LocalServer32] 1700000000
@="C:\\srv\\app.exe"
)";

class CClassPrefix : public tarvik::test::TempPrefix {
public:
    CClassPrefix() {
        for (const char* copy : {"srv/shapes.tlb", "srv/x.dll", "srv/app.exe"}) {
            // copy_file does not create folders and throws when the target's folder is missing.
            // create_directories accepts one that is already there, so it can run for each copy.
            std::filesystem::create_directories(DriveC() + "/srv");
            std::filesystem::copy_file(FixtureLibrary(), DriveC() + "/" + copy);
        }
        // The registry text is written once the files it names are in place, and Reload comes
        // last, after both.
        WriteSystemReg(kClassRegistry);
        Reload();
    }
};

} // namespace app_test
