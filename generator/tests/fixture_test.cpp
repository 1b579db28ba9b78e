// A whole generation from a widl-built library, read by the type-information reader: the
// record order, the support modules and the record layout of each platform.
#include "generator/f2003/fortran2003_generator.h"
#include "generator/line_continuation.h"
#include "generator/tests/table_builder.h"
#include "generator/tests/fixture_table.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace tarvik;
using gentest::ReadFixture;

namespace {

std::string GenerateFixture(const std::string& arch, TYPEKIND kind) {
    CSymbolTable table;
    ReadFixture(arch, "gen_widgets", kind, table);
    gentest::CapturingGenerator gen;
    gen.SetSysKind(table.GetSysKind());
    EXPECT_EQ(gen.GenerateModule("WIDGETS", "widgets", "", table, 1), 1) << gen.text;
    return gen.text;
}

// Returns a type from its heading up to, but not including, its END TYPE line, or an empty string
// if either is missing. The newline in the pattern keeps a name from matching a longer one that
// begins with it.
std::string TypeBlock(const std::string& text, const std::string& name) {
    const auto start = text.find("\t\t\tTYPE " + name + "\n");
    const auto end = text.find("\t\t\tEND TYPE " + name + "\n");
    if (start == std::string::npos || end == std::string::npos)
        return "";
    return text.substr(start, end - start);
}

} // namespace

static bool FixtureBuilt() {
    return std::filesystem::exists(test::FixtureLibraryPath("win64", "gen_widgets"));
}

TEST(FixtureModule, RecordsInDependencyOrderWithSupportTypesAndPlatformLayout) {
    if (!FixtureBuilt())
        GTEST_SKIP() << "gen_widgets.tlb was not built (widl missing)";
    for (const char* arch : {"win32", "win64"}) {
        const std::string text = GenerateFixture(arch, TKIND_INTERFACE);
        SCOPED_TRACE(arch);
        EXPECT_NE(text.find("\tMODULE WIDGETS_TYPES\n\tUSE KFWINTY\n\tIMPLICIT NONE\n"),
                  std::string::npos);
        EXPECT_EQ(text.find("TYPE GUID\n"), std::string::npos);
        // $WINFO holds tagWPOINT by value, so the point must be defined first.
        EXPECT_LT(text.find("TYPE tagWPOINT\n"), text.find("TYPE $WINFO\n"));
        const std::string info = TypeBlock(text, "$WINFO");
        EXPECT_NE(info.find("TYPE (tagWPOINT), DIMENSION(4) :: corners\t"), std::string::npos)
            << info;
        EXPECT_NE(info.find("INTEGER(4) :: $kind\t"), std::string::npos);
        // name follows origin at 44: 8-byte alignment leaves 4 bytes on 64-bit, none on 32.
        const bool pad = info.find("CHARACTER, DIMENSION(4) :: PAD44\t") != std::string::npos;
        // Both checks compare two truth values, so each covers both platforms: PAD44 must appear
        // on win64 and be absent on win32, and win32 must have no padding at all.
        EXPECT_EQ(pad, std::string(arch) == "win64") << info;
        EXPECT_EQ(info.find("PAD") == std::string::npos, std::string(arch) == "win32") << info;
        // An array of records as a parameter needs the types module in the interface body.
        const auto corners = text.find("FUNCTION IWidget_SetCorners(");
        ASSERT_NE(corners, std::string::npos);
        const std::string use = "\t\t\t\tUSE WIDGETS_TYPES\n";
        // The USE line must directly follow the line with the FUNCTION heading, because an
        // interface body does not see the names of the module around it.
        EXPECT_EQ(text.substr(text.find('\n', corners) + 1, use.size()), use);
    }
}

TEST(FixtureModule, DllRoutinesWithWrappersUseTheirSupportModules) {
    if (!FixtureBuilt())
        GTEST_SKIP() << "gen_widgets.tlb was not built (widl missing)";
    const std::string text = GenerateFixture("win64", TKIND_MODULE);
    // KFWINTY for the CLSID constant and the VARIANT argument, KFCOM for the BSTR conversion.
    EXPECT_NE(text.find("\tMODULE WIDGETS\n\t\tUSE KFWINTY\n\t\tUSE KFCOM\n\t\tIMPLICIT NONE\n"),
              std::string::npos)
        << text.substr(0, 1200);
}

namespace {

// The module of the crafted library (gen_crafted.idl with the bytes of gen_crafted.names) in
// one dialect and kind.
std::string GenerateCrafted(const std::string& arch, TYPEKIND kind, bool standard) {
    CSymbolTable table;
    ReadFixture(arch, "gen_crafted", kind, table);
    std::string text;
    std::unique_ptr<CModuleWriter> gen;
    if (standard)
        gen = std::make_unique<CFortran2003Generator>();
    else
        gen = std::make_unique<CModuleGenerator>(gentest::Fortran90());
    gen->SetFixedDate(true);
    gen->SetSysKind(table.GetSysKind());
    gen->SetOutput(&gentest::AppendSink, &text);
    EXPECT_EQ(gen->GenerateModule("CRAFTED", "crafted", "", table, 1), 1) << text;
    return text;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

std::string Stripped(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first);
}

} // namespace

// Names and texts with line ends, "!", "&", quotes, a directive's words, cp1252 letters and
// decorated entry names write nothing of their own: the module declares what the library's
// items make, each line within 132 columns; the names are valid and the originals in comments.
TEST(FixtureModule, CraftedNamesWriteNoLinesOfTheirOwn) {
    if (!std::filesystem::exists(test::FixtureLibraryPath("win64", "gen_crafted")))
        GTEST_SKIP() << "gen_crafted.tlb was not built (widl missing)";
    for (const bool standard : {false, true}) {
        for (const TYPEKIND kind : {TKIND_INTERFACE, TKIND_DISPATCH, TKIND_MODULE}) {
            SCOPED_TRACE(std::string(standard ? "standard " : "Fortran 90 ") +
                         std::to_string(kind));
            const std::string text = GenerateCrafted("win64", kind, standard);
            int modules = 0;
            int moduleEnds = 0;
            for (const std::string& line : LinesOf(text)) {
                const std::string code = Stripped(line);
                EXPECT_LE(line.size(), kFreeFormLineLimit) << line;
                modules += code.starts_with("MODULE ");
                moduleEnds += code == "END MODULE";
                // "Gr____eRecord" from the UTF-8 of the Linux build, "Gr__eRecord" from the ANSI
                // code page of the Windows build.
                const bool ownType = code == "END TYPE NodeA" || code == "END TYPE Looped" ||
                                     (code.starts_with("END TYPE Gr__") &&
                                      code.ends_with("eRecord"));
                EXPECT_FALSE(code.starts_with("END TYPE") && !ownType) << line;
                EXPECT_FALSE(code.starts_with("!KVR$ ATTRIBUTES DLLEXPORT :: injected")) << line;
                EXPECT_FALSE(code.starts_with("!Bang")) << line;
                EXPECT_FALSE(code.starts_with("Line") || code.starts_with("End\"")) << line;
            }
            EXPECT_EQ(modules, moduleEnds);
            // The record that holds itself declares its other fields and leaves that one out.
            if (kind == TKIND_INTERFACE)
            {
                EXPECT_NE(text.find("! inner: its type leads back to itself"), std::string::npos);
                EXPECT_NE(text.find("! loop: its type leads back to itself"), std::string::npos);
                EXPECT_NE(text.find("! ICrafted_Spin: its type leads back to itself"),
                          std::string::npos);
            }
            if (kind == TKIND_MODULE) {
                EXPECT_NE(text.find("Scale_8"), std::string::npos);
                EXPECT_NE(text.find("! Original name: Scale@8"), std::string::npos);
                EXPECT_NE(text.find(standard ? "U_Reset__YGXH_Z" : "$Reset__YGXH_Z"),
                          std::string::npos);
            }
            if (kind == TKIND_INTERFACE) {
                EXPECT_NE(text.find("\"Def\"\"Line\" // CHAR(10) // \"End\""), std::string::npos);
            }
        }
    }
    // The standard dialect reaches the decorated entries at run time, by name and by ordinal.
    const std::string dll = GenerateCrafted("win64", TKIND_MODULE, true);
    EXPECT_NE(dll.find("CALL COMGetDllEntry(\"crafted.dll\", \"?Reset@@YGXH@Z\""),
              std::string::npos);
    EXPECT_NE(dll.find("CALL COMGetDllEntry(\"crafted.dll\", '', 9_C_INT32_T"), std::string::npos);
    EXPECT_EQ(dll.find("NAME=\"Scale@8\""), std::string::npos);
}
