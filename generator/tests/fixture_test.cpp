// A whole generation from a widl-built library, read by the type-information reader: the
// record order, the support modules and the record layout of each platform.
#include "generator/tests/table_builder.h"
#include "generator/tests/fixture_table.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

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
        EXPECT_LT(text.find("TYPE tagWPOINT\n"), text.find("TYPE $WINFO\n"));
        const std::string info = TypeBlock(text, "$WINFO");
        EXPECT_NE(info.find("TYPE (tagWPOINT), DIMENSION(4) :: corners\t"), std::string::npos)
            << info;
        EXPECT_NE(info.find("INTEGER(4) :: $kind\t"), std::string::npos);
        // name follows origin at 44: 8-byte alignment leaves 4 bytes on 64-bit, none on 32.
        const bool pad = info.find("CHARACTER, DIMENSION(4) :: PAD44\t") != std::string::npos;
        EXPECT_EQ(pad, std::string(arch) == "win64") << info;
        EXPECT_EQ(info.find("PAD") == std::string::npos, std::string(arch) == "win32") << info;
        // An array of records as a parameter needs the types module in the interface body.
        const auto corners = text.find("FUNCTION IWidget_SetCorners(");
        ASSERT_NE(corners, std::string::npos);
        const std::string use = "\t\t\t\tUSE WIDGETS_TYPES\n";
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
