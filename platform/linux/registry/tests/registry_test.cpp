/*
 * Checks how registry files become keys and values. Most tests write system.reg, user.reg or .reg
 * files into a temporary prefix and read them back through the registry calls, while two hand text
 * straight to the parsers. The lookups name no prefix, so they see the state that the live
 * TempPrefix has set up, and a test that rewrites files after a lookup calls Reload before the
 * next one. Tests of bad input also capture stderr, since a file or key that is dropped shows
 * itself only by a warning and by its absence.
 */
#include "platform/api/registry.h"
#include "platform/linux/registry/registry_store.h"
#include "testing/wine_prefix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using tarvik::test::DefaultValue;
using tarvik::test::TempPrefix;

namespace {

// Puts the FF FE byte order mark first and then the low byte of each unit before the high one, so
// U+00FC becomes FC 00.
std::string Utf16Le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Names come back in enumeration order, which the callers compare too. A key that cannot be opened
// gives an empty list, the same as a key without children.
std::vector<std::string> Subkeys(const char* path) {
    std::vector<std::string> names;
    UniqueHKey key;
    if (RegOpenKey(HKEY_CLASSES_ROOT, path, key.Put()) != ERROR_SUCCESS)
        return names;
    char name[256];
    for (DWORD i = 0; RegEnumKey(key.Get(), i, name, sizeof name) == ERROR_SUCCESS; ++i)
        names.emplace_back(name);
    return names;
}

struct NamedValue {
    LONG result;
    DWORD type = REG_NONE;
    std::string data;
};

// An empty keyPath reads the classes root itself. When the key cannot be opened, its error is the
// result and the type stays REG_NONE. Text data keeps its terminator, so expected values must
// include the final NUL.
NamedValue QueryNamed(const char* keyPath, const char* name) {
    UniqueHKey key;
    if (LONG r = RegOpenKey(HKEY_CLASSES_ROOT, keyPath, key.Put()); r != ERROR_SUCCESS)
        return {r};
    BYTE buffer[512];
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    const LONG r = RegQueryValueEx(key.Get(), name, nullptr, &type, buffer, &size);
    // The size counts only on success: after ERROR_MORE_DATA it is the size needed, which may be
    // larger than the buffer.
    return {r, type, std::string(reinterpret_cast<char*>(buffer), r == ERROR_SUCCESS ? size : 0)};
}

// In this raw string the doubled backslashes reach the file as they stand, which is how the format
// writes one backslash. Zeta, alpha and Beta are out of order and in mixed case for the
// enumeration test, and the last section lies outside the classes root.
const char* const kWineSections = R"([Software\\Classes\\Acme.Drawing] 1700000000
#time=1d0000000000000
@="Acme \"Drawing\" Object"

[Software\\Classes\\Acme.Drawing\\CLSID] 1700000000
@="{11111111-2222-3333-4444-555555555555}"

[Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32] 1700000000
@="C:\\windows\\system32\\acme.dll"
"ThreadingModel"="Both"
"Count"=dword:0000002a
"Expand"=str(2):"%SystemRoot%\\acme.dll"
"Bytes"=hex:01,02,\
  03,ff
"Accent"="caf\x00e9"

[Software\\Classes\\Zeta] 1700000000
[Software\\Classes\\alpha] 1700000000
[Software\\Classes\\Beta] 1700000000

[Software\\Microsoft\\Elsewhere] 1700000000
@="not in the classes root"
)";

TEST(RegistryWineFormat, ReadsDefaultAndNamedValuesWithEscapes) {
    TempPrefix prefix;
    prefix.WriteSystemReg(kWineSections);

    EXPECT_EQ(DefaultValue("Acme.Drawing"), "Acme \"Drawing\" Object");
    EXPECT_EQ(DefaultValue("Acme.Drawing\\CLSID"), "{11111111-2222-3333-4444-555555555555}");
    const char* server = "CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32";
    EXPECT_EQ(DefaultValue(server), "C:\\windows\\system32\\acme.dll");

    // Asked for in lower case although the file writes "Count", so value names are matched without
    // case as well.
    const NamedValue count = QueryNamed(server, "count");
    EXPECT_EQ(count.result, ERROR_SUCCESS);
    EXPECT_EQ(count.type, REG_DWORD);
    // 0000002a is stored as four bytes, lowest first: 2a 00 00 00.
    EXPECT_EQ(count.data, std::string("\x2a\0\0\0", 4));

    const NamedValue expand = QueryNamed(server, "Expand");
    EXPECT_EQ(expand.type, REG_EXPAND_SZ);
    // 21 characters and the terminator make 22 bytes; the variable is returned unexpanded.
    EXPECT_EQ(expand.data, std::string("%SystemRoot%\\acme.dll\0", 22));

    const NamedValue bytes = QueryNamed(server, "Bytes");
    EXPECT_EQ(bytes.type, REG_BINARY);
    // The list runs over two lines in the file, joined by the backslash at the end of the first.
    EXPECT_EQ(bytes.data, "\x01\x02\x03\xff");

    // The escape \x00e9 is one character, returned as the two UTF-8 bytes c3 a9.
    EXPECT_EQ(QueryNamed(server, "Accent").data, std::string("caf\xc3\xa9") + '\0');
    EXPECT_EQ(QueryNamed(server, "Missing").result, ERROR_FILE_NOT_FOUND);
}

TEST(RegistryWineFormat, KeepsOnlyTheClassesRoot) {
    TempPrefix prefix;
    prefix.WriteSystemReg(kWineSections);
    UniqueHKey key;
    // The section must be reachable neither by its full path nor by the path with the Software
    // part taken off.
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Software\\Microsoft\\Elsewhere", key.Put()),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Microsoft\\Elsewhere", key.Put()),
              ERROR_FILE_NOT_FOUND);
}

TEST(RegistryKeys, NamesCompareWithoutCaseAndEnumerateInOrder) {
    TempPrefix prefix;
    prefix.WriteSystemReg(kWineSections);
    EXPECT_EQ(DefaultValue("ACME.DRAWING\\clsid"), "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(DefaultValue("clsid\\{11111111-2222-3333-4444-555555555555}\\inprocserver32"),
              "C:\\windows\\system32\\acme.dll");
    // By character code, "alpha" would come after "Zeta"; comparing folded names puts it between
    // "Acme.Drawing" and "Beta".
    EXPECT_EQ(Subkeys(""),
              (std::vector<std::string>{"Acme.Drawing", "alpha", "Beta", "CLSID", "Zeta"}));
}

TEST(RegistryKeys, CallContract) {
    TempPrefix prefix;
    prefix.WriteSystemReg(kWineSections);

    UniqueHKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "Acme.Drawing", 0, KEY_READ, key.Put()),
              ERROR_SUCCESS);
    // Sizes: ask for the size, too small a buffer, an exact buffer.
    LONG size = 0;
    // With no buffer the call still succeeds and reports the size: 21 characters and the
    // terminator, 22.
    EXPECT_EQ(RegQueryValue(key.Get(), nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 22);
    char small[8] = {};
    // The size is both input and output, so it has to be set again before each call; otherwise the
    // 22 from the last call would be taken as the buffer's capacity.
    size = sizeof small;
    EXPECT_EQ(RegQueryValue(key.Get(), nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 22);
    char exact[22];
    size = sizeof exact;
    EXPECT_EQ(RegQueryValue(key.Get(), nullptr, exact, &size), ERROR_SUCCESS);
    EXPECT_STREQ(exact, "Acme \"Drawing\" Object");

    // A key without a default value reads as empty text; a missing subkey fails.
    char text[16] = "unchanged";
    // The old text in the buffer shows that the call really writes an empty string and does not
    // merely succeed.
    size = sizeof text;
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "Zeta", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "");
    size = sizeof text;
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "Nowhere", text, &size), ERROR_FILE_NOT_FOUND);

    // Enumeration ends with ERROR_NO_MORE_ITEMS; a name that does not fit gives ERROR_MORE_DATA.
    char name[256];
    EXPECT_EQ(RegEnumKey(key.Get(), 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_EQ(RegEnumKey(key.Get(), 1, name, sizeof name), ERROR_NO_MORE_ITEMS);
    char tiny[4];
    // "CLSID" needs six bytes with its terminator and the buffer has four.
    EXPECT_EQ(RegEnumKey(key.Get(), 0, tiny, sizeof tiny), ERROR_MORE_DATA);

    // An open key keeps working after the registry is reloaded from elsewhere.
    prefix.WriteSystemReg("");
    prefix.Reload();
    EXPECT_FALSE(DefaultValue("Acme.Drawing"));
    // The name no longer resolves, yet the open handle still lists its old child: a reload must
    // not free the data that open keys refer to.
    EXPECT_EQ(RegEnumKey(key.Get(), 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "CLSID");
    // Closing the predefined root is accepted and a null handle is refused.
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

TEST(RegistrySources, PrecedenceOfUserRegAndRegFiles) {
    TempPrefix prefix;
    // Layered is set by every source and each Only key by a single one, so the test sees both who
    // wins and that the losers still add their other keys.
    prefix.WriteSystemReg("[Software\\\\Classes\\\\Layered] 1\n@=\"system\"\n"
                          "[Software\\\\Classes\\\\OnlySystem] 1\n@=\"system\"\n");
    prefix.WriteUserReg("[Software\\\\Classes\\\\Layered] 1\n@=\"user\"\n");
    prefix.Reload();
    EXPECT_EQ(DefaultValue("Layered"), "user");

    const std::string first =
        prefix.WriteFile("first.reg", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\Layered]\n@=\"first\"\n");
    const std::string second =
        prefix.WriteFile("second.reg", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\Layered]\n@=\"second\"\n"
                                       "[HKEY_CLASSES_ROOT\\OnlySecond]\n@=\"second\"\n");
    // Of two .reg files the one named first wins, and both stand above user.reg, which in turn
    // stands above system.reg.
    prefix.SetRegFiles(first + ":" + second);
    EXPECT_EQ(DefaultValue("Layered"), "first");
    EXPECT_EQ(DefaultValue("OnlySecond"), "second");
    EXPECT_EQ(DefaultValue("OnlySystem"), "system");
}

TEST(RegistryRegFiles, BothEncodingsAndEveryClassesRootForm) {
    TempPrefix prefix;
    // The version 5 file is UTF-16 and the REGEDIT4 file is 8-bit. Between them they spell the
    // classes root in four ways: in full, as HKCR, and as the Classes key of the local machine and
    // of the current user.
    const std::u16string v5 =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CLASSES_ROOT\\Typelib\\{AAAAAAAA-0000-0000-0000-000000000001}\\1.0\\0\\win32]\r\n"
        u"@=\"C:\\\\Program Files\\\\Acme\\\\acme.tlb\"\r\n"
        u"\r\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Acme.Unicode]\r\n"
        u"@=\"Gr\u00FC\u00DFe\"\r\n"
        u"\"Wide\"=hex(2):43,00,3a,00,5c,00,00,00\r\n"
        u"\r\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
        u"@=\"skipped\"\r\n";
    const std::string v5Path = prefix.WriteFile("unicode.reg", Utf16Le(v5));
    const std::string v4Path = prefix.WriteFile(
        "ansi.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Classes\\Acme.Ansi]\r\n"
                    "@=\"caf\xe9\"\r\n\"Narrow\"=hex(2):43,3a,5c,00\r\n"
                    "[HKCR\\Acme.Short]\r\n@=\"short\"\r\n");
    prefix.SetRegFiles(v5Path + ":" + v4Path);

    EXPECT_EQ(DefaultValue("TypeLib\\{aaaaaaaa-0000-0000-0000-000000000001}\\1.0\\0\\WIN32"),
              "C:\\Program Files\\Acme\\acme.tlb");
    // The literal is split because the "e" would otherwise be read as another digit of the escape
    // \x9f.
    EXPECT_EQ(DefaultValue("Acme.Unicode"), "Gr\xc3\xbc\xc3\x9f"
                                            "e");
    // In the UTF-16 file hex(2) holds two bytes per character, in the 8-bit file one. Eight bytes
    // here and four in "Narrow" both come out as "C:\" and a terminator.
    EXPECT_EQ(QueryNamed("Acme.Unicode", "Wide").data, std::string("C:\\\0", 4));
    EXPECT_EQ(DefaultValue("Acme.Ansi"), "caf\xc3\xa9");
    EXPECT_EQ(QueryNamed("Acme.Ansi", "Narrow").data, std::string("C:\\\0", 4));
    EXPECT_EQ(DefaultValue("Acme.Short"), "short");
    EXPECT_FALSE(DefaultValue("Other"));
}

TEST(RegistryRegFiles, RemovalsApplyOverLowerSources) {
    TempPrefix prefix;
    // Doomed has no section of its own and exists only as the parent of Child, so the removal must
    // act on the key and all below it. Kept loses one value and keeps its default.
    prefix.WriteSystemReg("[Software\\\\Classes\\\\Doomed\\\\Child] 1\n@=\"x\"\n"
                          "[Software\\\\Classes\\\\Kept] 1\n@=\"x\"\n\"Gone\"=\"y\"\n");
    const std::string reg = prefix.WriteFile(
        "remove.reg",
        "REGEDIT4\n[-HKEY_CLASSES_ROOT\\Doomed]\n[HKEY_CLASSES_ROOT\\Kept]\n\"Gone\"=-\n");
    prefix.SetRegFiles(reg);
    EXPECT_FALSE(DefaultValue("Doomed"));
    EXPECT_EQ(DefaultValue("Kept"), "x");
    EXPECT_EQ(QueryNamed("Kept", "Gone").result, ERROR_FILE_NOT_FOUND);
}

struct MalformedCase {
    const char* label;
    std::string bytes;
};

TEST(RegistryRegFiles, MalformedFilesWarnAndAddNothing) {
    // Each case breaks one rule and, where it can, also tries to set the key Bad. The last two
    // need explicit lengths so that the string takes in exactly the intended bytes: the UTF-16
    // text contains NULs, and its nine bytes leave half a character at the end.
    const std::vector<MalformedCase> cases = {
        {"not a registry file", "hello\n[HKEY_CLASSES_ROOT\\Bad]\n@=\"x\"\n"},
        {"empty", ""},
        {"unterminated section", "REGEDIT4\n[HKEY_CLASSES_ROOT\\Bad\n@=\"x\"\n"},
        {"unterminated string", "REGEDIT4\n[HKEY_CLASSES_ROOT\\Bad]\n@=\"x\n"},
        {"bad hex", "REGEDIT4\n[HKEY_CLASSES_ROOT\\Bad]\n\"v\"=hex:0g,12\n"},
        {"dword too long", "REGEDIT4\n[HKEY_CLASSES_ROOT\\Bad]\n\"v\"=dword:123456789\n"},
        {"value outside a key", "REGEDIT4\n@=\"x\"\n[HKEY_CLASSES_ROOT\\Bad]\n"},
        {"missing equals", "REGEDIT4\n[HKEY_CLASSES_ROOT\\Bad]\n\"v\" \"x\"\n"},
        {"odd UTF-16", std::string("\xFF\xFEW\0i\0n\0X", 9)},
        {"binary noise", std::string("REGEDIT4\n[HKEY_CLASSES_ROOT\\Bad]\n\x01\x02\xff", 36)},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempPrefix prefix;
        const std::string bad = prefix.WriteFile("bad.reg", c.bytes);
        const std::string good =
            prefix.WriteFile("good.reg", "REGEDIT4\n[HKEY_CLASSES_ROOT\\Good]\n@=\"ok\"\n");
        // The lookups stay inside the capture, so warnings are caught whether they are printed on
        // loading or on first use. It has to end in every round because only one stderr capture
        // can be active at a time.
        testing::internal::CaptureStderr();
        // The bad file is named first, which shows that it does not keep the one after it from
        // being read.
        prefix.SetRegFiles(bad + ":" + good);
        const bool badVisible = DefaultValue("Bad").has_value();
        const auto goodValue = DefaultValue("Good");
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(badVisible);
        EXPECT_NE(warning.find("bad.reg"), std::string::npos) << warning;
        EXPECT_EQ(goodValue, "ok");
    }
}

TEST(RegistryRegFiles, MissingOrDeepFilesWarnWithoutHarm) {
    TempPrefix prefix;
    std::string deep = "REGEDIT4\n[HKEY_CLASSES_ROOT";
    // A single key path of 100000 components, to be refused with a warning and not followed down
    // level by level.
    for (int i = 0; i < 100000; ++i)
        deep += "\\k";
    deep += "]\n@=\"x\"\n";
    const std::string deepPath = prefix.WriteFile("deep.reg", deep);
    testing::internal::CaptureStderr();
    // The two colons at the end add empty entries to the list, which must do no harm.
    prefix.SetRegFiles(prefix.Root() + "/absent.reg:" + deepPath + "::");
    // Not even the first component of the refused path may be left in the tree.
    EXPECT_FALSE(DefaultValue("k"));
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("absent.reg"), std::string::npos) << warning;
    EXPECT_NE(warning.find("deep.reg"), std::string::npos) << warning;
}

// A prefix file is read as its keys are used: a malformed header line makes the whole file
// count for nothing; a malformed value is found when its key is used, and that key's
// sections then add nothing.
TEST(RegistryWineFormat, MalformedPrefixFileIsIgnoredWithWarning) {
    struct Case {
        const char* systemReg;
        const char* dropped; // a key whose value is not read
        const char* warning; // in the warning
    };
    for (const Case& c : {
             // In the first case only the value is broken, so only Bad is lost. In the second a
             // header is broken, and Fine, though well formed and earlier in the file, is lost
             // too. The line reported counts from the top of the file, including what the helper
             // writes before these three lines.
             Case{"[Software\\\\Classes\\\\Bad] 1\n@=\"unterminated\n"
                  "[Software\\\\Classes\\\\Fine] 1\n@=\"fine\"\n",
                  "Bad", "system.reg: key Bad ignored"},
             Case{"[Software\\\\Classes\\\\Fine] 1\n@=\"fine\"\n"
                  "[Software\\\\Classes\\\\Unclosed 1\n",
                  "Fine", "system.reg ignored: unterminated key name (line 8)"},
         }) {
        TempPrefix prefix;
        prefix.WriteSystemReg(c.systemReg);
        prefix.WriteUserReg("[Software\\\\Classes\\\\Good] 1\n@=\"ok\"\n");
        testing::internal::CaptureStderr();
        prefix.Reload();
        // A dropped key may be missing or may exist without a value; both pass.
        EXPECT_EQ(DefaultValue(c.dropped).value_or(""), "") << c.systemReg;
        EXPECT_EQ(DefaultValue("Good"), "ok");
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
    }
}

// The prefix's files read as keys are used give what reading them whole gives (as happens
// when .reg files are named too): every key, value and enumeration of a tree of many keys.
TEST(RegistryWineFormat, KeysReadAsUsedMatchTheWholeFile) {
    TempPrefix prefix;
    std::string sections = kWineSections;
    for (int i = 0; i < 300; ++i) {
        // The identifiers repeat after 120 rounds, so keys are set two or three times and the last
        // value must win: rounds 5, 125 and 245 all write CLSID\{1005}\ProgID, which ends as
        // "v245". Neighbouring sections alternate between CLSID and clsid, which must count as one
        // key.
        const std::string id = "{" + std::to_string(1000 + i % 120) + "}";
        sections += "[Software\\\\Classes\\\\" + std::string(i % 2 ? "CLSID" : "clsid") +
                    "\\\\" + id + (i % 3 ? "\\\\ProgID" : "") + "] 1\n@=\"v" +
                    std::to_string(i) + "\"\n\"N\"=dword:0000000" + std::to_string(i % 10) +
                    "\n";
    }
    // Sections of one key apart, with other keys, a key elsewhere, the classes root's own
    // section and keys with escapes between them; brackets that do not begin a line.
    sections += "[Software\\\\Classes\\\\Acme.Drawing\\\\Shell] 1\n@=\"shell\"\n"
                "\"Text\"=\"[not a key]\"\n"
                "[Software\\\\Microsoft\\\\Between] 1\n@=\"elsewhere\"\n"
                "[Software\\\\Classes\\\\Acme.Drawing\\\\Shell\\\\Open] 1\n@=\"open\"\n"
                "[Software\\\\Classes] 1\n@=\"root\"\n"
                "  [Software\\\\Classes\\\\acme.drawing\\\\Icon] 1\n@=\"icon\"\n"
                "[Software\\\\Classes\\\\Caf\\x00e9\\\\Sub] 1\n@=\"accent\"\n"
                "[Software\\\\Classes\\\\CLSID\\\\{1001}\\\\Say\\\"so\\\"] 1\n@=\"quoted\"\n"
                "[Software\\\\Classes\\\\CLSID\\\\{1001}\\\\After] 1\n@=\"after\"\n";
    prefix.WriteSystemReg(sections);
    prefix.WriteUserReg("[Software\\\\Classes\\\\CLSID\\\\{1005}] 1\n@=\"user\"\n"
                        "[Software\\\\Classes\\\\Acme.Drawing\\\\CLSID] 1\n@=\"u\"\n");
    // Every key with its default value, "N" and subkeys, walked from the root.
    const auto walk = [] {
        std::vector<std::string> seen;
        std::vector<std::string> paths{""};
        while (!paths.empty()) {
            const std::string path = paths.back();
            paths.pop_back();
            // Path, default value and "N" go into one string per key, and the keys follow
            // enumeration order, so comparing two walks compares the structure, the values and the
            // order at once.
            seen.push_back(path + "=" + DefaultValue(path.c_str()).value_or("(none)") + "/" +
                           QueryNamed(path.c_str(), "N").data);
            for (const std::string& sub : Subkeys(path.c_str()))
                paths.push_back(path.empty() ? sub : path + "\\" + sub);
        }
        return seen;
    };
    // Starts from a fresh load, so that the first walk meets keys not yet parsed.
    prefix.Reload();
    const std::vector<std::string> asUsed = walk();
    EXPECT_EQ(DefaultValue("ACME.DRAWING\\Shell\\Open"), "open");
    EXPECT_EQ(DefaultValue("CLSID\\{1001}\\Say\"so\""), "quoted");
    // The file adds no keys; naming it is enough to have the prefix's files read whole for the
    // second walk.
    prefix.SetRegFiles(prefix.WriteFile("empty.reg", "REGEDIT4\n"));
    EXPECT_EQ(asUsed, walk());
    // Keeps the comparison from passing on two nearly empty walks: the 120 identifiers and the
    // ProgID keys below 80 of them already make 200.
    EXPECT_GT(asUsed.size(), 150u);
}

// A prefix file that is not plain 7-bit text is read whole, wherever its first such byte is:
// here UTF-8 text and a byte that is not UTF-8, far into the file, make all of it Latin-1.
TEST(RegistryWineFormat, FileNotPlainTextIsReadWhole) {
    TempPrefix prefix;
    std::string sections;
    // More than 600 KB of plain text comes first, so the bytes that decide the encoding are met
    // late.
    for (int i = 0; sections.size() < 600 * 1024; ++i)
        sections += "[Software\\\\Classes\\\\Filler" + std::to_string(i) + "] 1\n@=\"x\"\n";
    sections += "[Software\\\\Classes\\\\Mixed.Utf8] 1\n@=\"caf\xc3\xa9\"\n"
                "[Software\\\\Classes\\\\Mixed.Latin1] 1\n@=\"caf\xe9\"\n";
    prefix.WriteSystemReg(sections);
    // Read as Latin-1, the bytes c3 and a9 are two characters, and each becomes two bytes of
    // UTF-8.
    EXPECT_EQ(DefaultValue("Mixed.Utf8"), "caf\xc3\x83\xc2\xa9");
    EXPECT_EQ(DefaultValue("Mixed.Latin1"), "caf\xc3\xa9");
    EXPECT_EQ(DefaultValue("Filler7"), "x");
}

TEST(RegistryWineFormat, TruncationsNeverCrash) {
    const std::string full = std::string("WINE REGISTRY Version 2\n") + kWineSections;
    // Starts with empty text and moves on by seven bytes, so the cuts fall inside headers,
    // strings, escapes and hex lists.
    for (std::size_t cut = 0; cut < full.size(); cut += 7) {
        const auto parsed =
            tarvik::registry::ParseWineRegistry(std::string_view(full).substr(0, cut));
        // A parser gives either sections or an error, not part of a file together with an error;
        // ApplySections takes the result without a check in the next test.
        EXPECT_TRUE(parsed.error.empty() || parsed.sections.empty());
    }
}

TEST(RegistryParsers, RandomDamageGivesAnErrorOrSections) {
    const std::string wine = std::string("WINE REGISTRY Version 2\n") + kWineSections;
    const std::string reg =
        "REGEDIT4\n[HKEY_CLASSES_ROOT\\A\\B]\n@=\"x\\\\y\"\n\"n\"=hex(2):41,00,\\\n"
        "  42,00\n\"d\"=dword:00000001\n[-HKCR\\A]\n\"gone\"=-\n";
    // A fixed seed makes each run produce the same damage, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // Mostly characters that have a meaning in the formats, with a NUL and the two byte order mark
    // bytes. The NUL is inside the array, so the length comes from sizeof less the terminator.
    const char noise[] = "\\\"[]=@:,-\n\r\x00\xff\xfe(x0";
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = (round % 2 == 0) ? wine : reg;
        // One to four edits remove at most 32 bytes, far fewer than either text has, so the size
        // used as divisor cannot become zero.
        for (int k = 0, edits = 1 + next() % 4; k < edits; ++k) {
            const std::size_t at = next() % bytes.size();
            if (next() % 3 == 0)
                bytes.erase(at, 1 + next() % 8);
            else
                bytes[at] = noise[next() % (sizeof noise - 1)];
        }
        const auto parsed = (round % 2 == 0) ? tarvik::registry::ParseWineRegistry(bytes)
                                             : tarvik::registry::ParseRegFile(bytes);
        EXPECT_TRUE(parsed.error.empty() || parsed.sections.empty());
        tarvik::registry::Node root;
        // Sections that were damaged but still parsed must also build a tree without trouble, for
        // example a removal of a key that was never set.
        tarvik::registry::ApplySections(root, parsed);
        tarvik::registry::FinishTree(root);
    }
}

TEST(RegistryWineFormat, LargeFileLoadsQuickly) {
    TempPrefix prefix;
    std::string sections;
    for (int i = 0; i < 40000; ++i) {
        const std::string id = std::to_string(100000 + i);
        sections += "[Software\\\\Classes\\\\CLSID\\\\{" + id +
                    "}\\\\InprocServer32] 1\n"
                    "#time=1d0000000000000\n@=\"C:\\\\windows\\\\system32\\\\x" +
                    id + ".dll\"\n\"ThreadingModel\"=\"Both\"\n\n";
    }
    prefix.WriteSystemReg(sections);
    const auto start = std::chrono::steady_clock::now();
    // The key is in the last of the 40000 sections, 100000 + 39999, so the whole file lies before
    // it.
    EXPECT_EQ(DefaultValue("CLSID\\{139999}\\InprocServer32"),
              "C:\\windows\\system32\\x139999.dll");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // About 5 MB; generous so that sanitizer builds on a busy machine pass too.
    EXPECT_LT(seconds, 10.0);
}

} // namespace
