/*
 * Checks the names and keys that functions get, and what the reader stores for type references
 * that cannot be followed. The naming tests call the static helpers on functions built by hand,
 * with no library involved. The others load a library, list it, read it into a CSymbolTable and
 * look up the stored nodes, once with an import that is missing and once with types that contain
 * themselves. In both cases the symbols are still stored, a marker type stands at the affected
 * place, and the read result notes what was left open. Listing comes before reading, since the
 * read takes the filled catalogues.
 */
#include "reader_fixture.h"

#include "platform/api/typelib_loader.h"
#include "testing/temp_folder.h"
#include "typeinfo/desc_guards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace tarvik;

namespace {

std::unique_ptr<CSymbolTableFunction> MakeFunction(FUNCKIND kind, INVOKEKIND invoke,
                                                   const OLECHAR* member) {
    auto fn = std::make_unique<CSymbolTableFunction>();
    fn->m_funcDesc.funckind = kind;
    fn->m_funcDesc.invkind = invoke;
    // Even with no parameters there is a name slot 0, which belongs to the function itself; it is
    // filled only after this call.
    fn->AllocateParams(0);
    // A null member leaves the name count at 0, while an empty text counts as one name. The table
    // below uses both.
    if (member) {
        fn->m_names[0].Reset(SysAllocString(member));
        fn->m_nameCount = 1;
    }
    return fn;
}

// Static functions take no collection prefix: the entry name wins unless it is empty or begins
// with "#", then the member name, then "Routine" and the ordinal. The others join collection and
// member with "_", put Get or Set before a property's name and use "Default" when there is none. A
// leading "_" becomes "$", and dots in a collection become "_", but a dotted entry name keeps its
// dots.
TEST(ProcedureName, FollowsTheNamingRules) {
    const struct {
        FUNCKIND kind;
        INVOKEKIND invoke;
        const OLECHAR* collection;
        const OLECHAR* member;
        const OLECHAR* entry;
        WORD ordinal;
        const OLECHAR* expected;
    } cases[] = {
        {FUNC_PUREVIRTUAL, INVOKE_FUNC, OLESTR("IShape"), OLESTR("Draw"), nullptr, 0, OLESTR("IShape_Draw")},
        {FUNC_DISPATCH, INVOKE_PROPERTYGET, OLESTR("IShape"), OLESTR("Color"), nullptr, 0, OLESTR("IShape_GetColor")},
        {FUNC_DISPATCH, INVOKE_PROPERTYPUT, OLESTR("IShape"), OLESTR("Color"), nullptr, 0, OLESTR("IShape_SetColor")},
        {FUNC_DISPATCH, INVOKE_PROPERTYPUTREF, OLESTR("IShape"), OLESTR("Color"), nullptr, 0, OLESTR("IShape_SetColor")},
        {FUNC_DISPATCH, INVOKE_FUNC, OLESTR("_Shape"), OLESTR("Draw"), nullptr, 0, OLESTR("$Shape_Draw")},
        {FUNC_DISPATCH, INVOKE_FUNC, OLESTR("Draw.Canvas.2"), OLESTR("Draw"), nullptr, 0, OLESTR("Draw_Canvas_2_Draw")},
        {FUNC_DISPATCH, INVOKE_PROPERTYGET, OLESTR("IShape"), nullptr, nullptr, 0, OLESTR("IShape_GetDefault")},
        {FUNC_STATIC, INVOKE_FUNC, OLESTR("Kernel"), OLESTR("OpenFile"), OLESTR("_lopen"), 0, OLESTR("$lopen")},
        {FUNC_STATIC, INVOKE_FUNC, OLESTR("Kernel"), OLESTR("OpenFile"), OLESTR(""), 0, OLESTR("OpenFile")},
        {FUNC_STATIC, INVOKE_FUNC, OLESTR("Kernel"), OLESTR("OpenFile"), OLESTR("#"), 65535, OLESTR("OpenFile")},
        {FUNC_STATIC, INVOKE_FUNC, OLESTR("Kernel"), nullptr, OLESTR("#12"), 12, OLESTR("Routine12")},
        {FUNC_STATIC, INVOKE_FUNC, OLESTR("Kernel"), nullptr, nullptr, 7, OLESTR("Routine7")},
        {FUNC_STATIC, INVOKE_FUNC, OLESTR("Kernel"), OLESTR(""), nullptr, 12, OLESTR("Routine12")},
        {FUNC_STATIC, INVOKE_FUNC, OLESTR("Kernel"), nullptr, OLESTR("Dotted.Name"), 0, OLESTR("Dotted.Name")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToAnsi(c.expected));
        const auto fn = MakeFunction(c.kind, c.invoke, c.member);
        EXPECT_EQ(CTypeInfoReader::ProcedureName(c.collection, *fn, c.entry, c.ordinal),
                  c.expected);
    }
}

TEST(UniqueFunctionKey, NumbersThePlainKeyAndComparesCaseSensitively) {
    CSymbolTable table;
    EXPECT_EQ(CTypeInfoReader::UniqueFunctionKey(table, "IShape_SetColor"), "IShape_SetColor");
    // UniqueFunctionKey only proposes a key. It is taken once the caller adds it, so the add must
    // come before the next request.
    table.Add("IShape_SetColor", std::make_unique<CSymbolTableFunction>());
    EXPECT_EQ(CTypeInfoReader::UniqueFunctionKey(table, "IShape_SetColor"), "IShape_SetColor1");
    table.Add("IShape_SetColor1", std::make_unique<CSymbolTableFunction>());
    EXPECT_EQ(CTypeInfoReader::UniqueFunctionKey(table, "IShape_SetColor"), "IShape_SetColor2");
    // The number goes on the plain key, never on an earlier candidate.
    EXPECT_EQ(CTypeInfoReader::UniqueFunctionKey(table, "IShape_SetColor1"), "IShape_SetColor11");
    // Differs from the stored keys only in case, so it is free and gets no number.
    EXPECT_EQ(CTypeInfoReader::UniqueFunctionKey(table, "ishape_setcolor"), "ishape_setcolor");
}

TEST(UniqueFunctionKey, ManyClashesAreNumberedInOrderAndSkipTakenNumbers) {
    CSymbolTable table;
    table.Add("Clash3", std::make_unique<CSymbolTableFunction>()); // taken by another name
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) {
        // The first key is the plain one, then come Clash1 and Clash2. Clash3 is taken, so from
        // index 3 on the number is the index plus one, and the last index, 19999, gives
        // Clash20000.
        keys.push_back(CTypeInfoReader::UniqueFunctionKey(table, "Clash"));
        table.Add(keys.back(), std::make_unique<CSymbolTableFunction>());
    }
    EXPECT_EQ(keys[0], "Clash");
    EXPECT_EQ(keys[2], "Clash2");
    EXPECT_EQ(keys[3], "Clash4");
    EXPECT_EQ(keys.back(), "Clash20000");
    // The 20000 keys of the loop and the Clash3 added before it.
    EXPECT_EQ(table.GetCount(), 20001u);
}

// A copy of the library in a folder of its own, where the library it imports is not found.
class LoneImports : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.Below("symtab_imports.tlb");
        std::filesystem::copy_file(ToAnsi(FixturePath("win64", "symtab_imports").c_str()), m_path);
        // An explicit empty list, so that the options name no directory in which the imported
        // library could be found.
        m_options.systemDirectories = std::vector<std::string>{};
    }

    TypeLibLoadOptions m_options;

    test::TempFolder m_dir{"symtab-imports"};
    std::filesystem::path m_path;
};

TEST_F(LoneImports, ReferenceIntoMissingLibraryIsUnresolvedAndReported) {
#ifdef _WIN32
    GTEST_SKIP() << "the system's services find imported libraries through their own registry";
#endif
    const OleString path = FromAnsi(m_path.string());
    ComPtr<ITypeLib> lib;
    ASSERT_TRUE(SUCCEEDED(LoadTypeLibWithOptions(path.c_str(), m_options, lib.Put())));
    ComPtr<ITypeInfo> uses;
    const GUID iid = {0x5A1B0001, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x20}};
    ASSERT_TRUE(SUCCEEDED(lib->GetTypeInfoOfGuid(iid, uses.Put())));
    UniqueDesc<TYPEATTR> attr;
    ASSERT_TRUE(GetTypeAttr(uses.Get(), attr));

    CSymbolTable table;
    // Called directly, CollectType returns the unreachable reference as its error; the file read
    // further down reports None and lists the missing library instead.
    EXPECT_EQ(CTypeInfoReader().CollectType(OLESTR(""), uses.Get(), *attr, 0, TKIND_INTERFACE, table),
              ReaderError::UnreachableTypeReference);
    const auto* fn = Find<CSymbolTableFunction>(table, "IUsesFont_SetFont");
    ASSERT_NE(fn, nullptr);
    const TYPEDESC& font = Param(*fn, 0);
    // The pointer level is known without the missing library, so it stays and only the type behind
    // it is unresolved.
    ASSERT_EQ(font.vt, VT_PTR);
    EXPECT_EQ(font.lptdesc->vt, kUnresolvedVt);
    EXPECT_EQ(UserNodeOf(*font.lptdesc), nullptr);
    // The parameter after the unresolved one is still read as usual.
    EXPECT_EQ(Param(*fn, 1).vt, VT_I4);
    // The record is still collected; its field of the missing type is unresolved too.
    const auto* holder = Find<CSymbolTableRecord>(table, "FontHolder");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->m_fields[0].elemdescVar.tdesc.lptdesc->vt, kUnresolvedVt);
    // The base interface lies in the missing library too.
    const auto* node = Find<CSymbolTableInterface>(table, GuidKey(iid));
    ASSERT_NE(node, nullptr);
    // The base is still counted, so a reader of the node can see that there is one even though its
    // IID is unknown.
    ASSERT_EQ(node->m_baseCount, 1u);
    EXPECT_EQ(node->m_baseIids[0], GUID_NULL);

    // Through the file loader the same load counts as a success.
    Catalogues c;
    ComPtr<ITypeLib> listed;
    CTypeInfoReader reader(m_options);
    EXPECT_EQ(
        reader.ListComponents(path.c_str(), TKIND_INTERFACE, listed, c.components, c.coclasses)
            .error,
        ReaderError::None);
    CSymbolTable read;
    const ReadResult first =
        reader.ReadTypeLibFile(path.c_str(), read, TKIND_INTERFACE, c.components, c.coclasses);
    EXPECT_EQ(first.error, ReaderError::None);
    EXPECT_NE(Find<CSymbolTableFunction>(read, "IUsesFont_SetFont"), nullptr);
    // One record of the missing library: the parameter, the record field and the base.
    ASSERT_EQ(first.missingImports.size(), 1u);
    EXPECT_EQ(first.missingImports[0].m_library, "stdole2.tlb");
    EXPECT_EQ(first.missingImports[0].m_importedBy, "SymtabImports");
    EXPECT_EQ(first.missingImports[0].m_references, 3);

    // Each read counts afresh.
    CSymbolTable again;
    // The same reader is used again, so a count carried over from the first read would show 6 and
    // not 3.
    const ReadResult second =
        reader.ReadTypeLib(lib.Get(), again, TKIND_INTERFACE, c.components, c.coclasses);
    ASSERT_EQ(second.missingImports.size(), 1u);
    EXPECT_EQ(second.missingImports[0].m_references, 3);
}

} // namespace

// A record that holds itself by value (the crafted library's NodeB is renamed NodeA) and an
// alias of itself (LoopA): the member's type is the cyclic type, the read notes the type and
// the member, and the function that passes the record still resolves to it.
TEST(CyclicTypes, RecordThatHoldsItselfAndAliasCycleAreNotedWithTheirMembers) {
    const OleString path = FixturePath("win64", "gen_crafted");
    // This library is built by a separate tool that may be absent, so the test is skipped rather
    // than failed.
    if (!std::filesystem::exists(ToAnsi(path.c_str())))
        GTEST_SKIP() << "gen_crafted.tlb was not built (widl missing)";
    Catalogues c;
    ComPtr<ITypeLib> listed;
    CTypeInfoReader reader;
    ASSERT_EQ(
        reader.ListComponents(path.c_str(), TKIND_INTERFACE, listed, c.components, c.coclasses).error,
        ReaderError::None);
    CSymbolTable table;
    const ReadResult result =
        reader.ReadTypeLibFile(path.c_str(), table, TKIND_INTERFACE, c.components, c.coclasses);
    EXPECT_EQ(result.error, ReaderError::None);
    std::vector<std::string> noted;
    for (const CyclicType& cycle : result.cyclicTypes)
        noted.push_back(cycle.m_type + " " + cycle.m_member + (cycle.m_aliasCycle ? " alias" : ""));
    // Sorted so that the check does not depend on the order in which the read meets the cycles.
    std::sort(noted.begin(), noted.end());
    // LoopA is noted twice, once for each member that uses it. NodeA is noted for its own field
    // only, without the alias mark.
    EXPECT_EQ(noted, (std::vector<std::string>{"LoopA ICrafted_Spin alias",
                                               "LoopA Looped.loop alias", "NodeA NodeA.inner"}));
    const auto* spin = Find<CSymbolTableFunction>(table, "ICrafted_Spin");
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(IsCyclicType(spin->m_funcDesc.lprgelemdescParam[0].tdesc));
    const auto* node = Find<CSymbolTableRecord>(table, "NodeA");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->m_fieldCount, 3u);
    // Only the field that closes the cycle is marked; the plain integer after it is still read.
    EXPECT_EQ(node->m_fields[1].elemdescVar.tdesc.vt, kCyclicVt);
    EXPECT_TRUE(IsCyclicType(node->m_fields[1].elemdescVar.tdesc));
    EXPECT_EQ(node->m_fields[2].elemdescVar.tdesc.vt, VT_I4);
    const auto* link = Find<CSymbolTableFunction>(table, "ICrafted_Link");
    ASSERT_NE(link, nullptr);
    // Compares addresses: the parameter must lead to the very node stored in the table, not to a
    // copy of it.
    EXPECT_EQ(UserNodeOf(link->m_funcDesc.lprgelemdescParam[0].tdesc), node);
}
