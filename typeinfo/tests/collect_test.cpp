/*
 * Checks what reading the symtab_shapes library leaves in the symbol table. LoadedFixture reads
 * the library for one kind of component, and the tests look up nodes by key: functions by name,
 * interfaces and coclasses by GUID. Some tests compare whole key sets, so an extra function fails
 * them as surely as a missing one. Others follow the resolved type descriptions from parameters
 * and fields to the shared record and enumeration nodes. The last ones cover a reduced catalogue,
 * both pointer sizes and a file that cannot be loaded.
 */
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tarvik;

namespace {

// The table also holds records, enumerations, interfaces and coclasses, which are left out so that
// a test can compare the function keys alone.
std::set<std::string> FunctionKeys(const CSymbolTable& table) {
    std::set<std::string> keys;
    for (const auto& [key, node] : table)
        if (node->Is<CSymbolTableFunction>())
            keys.insert(key);
    return keys;
}

// A missing function is reported once here, and an empty node is returned so that the caller's
// checks do not go through a null pointer. It is static because a reference to it leaves the
// function.
const CSymbolTableFunction& Function(const CSymbolTable& table, const std::string& key) {
    const auto* fn = Find<CSymbolTableFunction>(table, key);
    EXPECT_NE(fn, nullptr) << key;
    static const CSymbolTableFunction none;
    return fn ? *fn : none;
}

// VT_ILLEGAL stands for a description that is no pointer or leads nowhere, so the caller's
// comparison fails without a null being read.
VARTYPE PointeeVt(const TYPEDESC& td) {
    EXPECT_EQ(td.vt, VT_PTR);
    return td.vt == VT_PTR && td.lptdesc ? td.lptdesc->vt : VARTYPE{VT_ILLEGAL};
}

// The dual IShape is read in its dispatch view here, so its functions are FUNC_DISPATCH. The plain
// interface IPlain must not appear, while DPlainDisp and the event do.
TEST(CollectComponents, DualAsDispinterfaceForAutomation) {
    LoadedFixture f("symtab_shapes", TKIND_DISPATCH);
    EXPECT_EQ(f.readResult, ReaderError::None);
    EXPECT_EQ(FunctionKeys(f.table),
              (std::set<std::string>{"IShape_Draw", "IShape_GetColor", "IShape_SetColor",
                                     "IShape_SetColor1", "IShape_Hidden2", "IShape_Count",
                                     "IShape_Attach", "IShape_Blend", "IShape__Reset",
                                     "IShape_Names", "$ShapeEvents_Fired", "DPlainDisp_Grow"}));
    // Only the source dispinterface gets an interface node; both coclasses are there.
    EXPECT_EQ(Find<CSymbolTableInterface>(f.table, ShapesKey("20")), nullptr);
    EXPECT_EQ(Find<CSymbolTableInterface>(f.table, ShapesKey("50")), nullptr);
    const auto* events = Find<CSymbolTableInterface>(f.table, ShapesKey("40"));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(Narrow(events->m_name.Get()), "_ShapeEvents");
    const auto* shape = Find<CSymbolTableCoClass>(f.table, ShapesKey("70"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(Narrow(shape->m_name.Get()), "Shape");
    EXPECT_NE(Find<CSymbolTableCoClass>(f.table, ShapesKey("80")), nullptr);

    const CSymbolTableFunction& draw = Function(f.table, "IShape_Draw");
    EXPECT_EQ(draw.m_funcDesc.funckind, FUNC_DISPATCH);
    EXPECT_EQ(draw.m_sourceInterface, 0u);
    EXPECT_EQ(Function(f.table, "$ShapeEvents_Fired").m_sourceInterface, 2u);
    // 0x41 is the restricted flag 0x1 together with the hidden flag 0x40: such a function is still
    // collected, with its flags kept.
    EXPECT_EQ(Function(f.table, "IShape_Hidden2").m_funcDesc.wFuncFlags, 0x41);
}

// The same library through its function tables: IShape now gets an interface node and IPlain
// appears, while the plain dispinterface and the events drop out.
TEST(CollectComponents, DualAsInterfaceForFunctionTables) {
    LoadedFixture f("symtab_shapes", TKIND_INTERFACE);
    EXPECT_EQ(FunctionKeys(f.table),
              (std::set<std::string>{"IShape_Draw", "IShape_GetColor", "IShape_SetColor",
                                     "IShape_SetColor1", "IShape_Hidden2", "IShape_Count",
                                     "IShape_Attach", "IShape_Blend", "IShape__Reset",
                                     "IShape_Names", "IPlain_Move", "IPlain_Paint"}));
    const auto* shape = Find<CSymbolTableInterface>(f.table, ShapesKey("20"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(Narrow(shape->m_name.Get()), "IShape");
    EXPECT_EQ(shape->m_baseCount, 1u);
    EXPECT_EQ(shape->m_baseIids.size(), 1u);
    EXPECT_TRUE(shape->m_typeFlags & TYPEFLAG_FDUAL);
    EXPECT_NE(Find<CSymbolTableInterface>(f.table, ShapesKey("30")), nullptr);

    const CSymbolTableFunction& draw = Function(f.table, "IShape_Draw");
    EXPECT_EQ(draw.m_funcDesc.funckind, FUNC_PUREVIRTUAL);
    // After IUnknown's and IDispatch's seven slots of a pointer each (a 32-bit Windows
    // build reads in its own process's view).
    EXPECT_EQ(draw.m_funcDesc.oVft, static_cast<SHORT>(7 * sizeof(void*)));
    EXPECT_EQ(draw.m_funcDesc.elemdescFunc.tdesc.vt, VT_HRESULT);
    // The get accessor of the interface part has its value as an out parameter.
    const CSymbolTableFunction& get = Function(f.table, "IShape_GetColor");
    // One parameter and two names, as the function's own name is counted. In the dispatch view the
    // colour is the return value instead.
    EXPECT_EQ(get.m_paramCount, 1);
    EXPECT_EQ(get.m_nameCount, 2u);
}

// No interface node may appear, and each function must be static and carry its DLL's name.
// Enumerations are collected with modules as well.
TEST(CollectComponents, ModulesGiveTheirRoutinesOnly) {
    LoadedFixture f("symtab_shapes", TKIND_MODULE);
    int routines = 0;
    for (const auto& [key, node] : f.table) {
        EXPECT_FALSE(node->Is<CSymbolTableInterface>());
        if (const auto* fn = node->As<CSymbolTableFunction>()) {
            ++routines;
            EXPECT_EQ(fn->m_funcDesc.funckind, FUNC_STATIC);
            EXPECT_EQ(Narrow(fn->m_dllName.Get()), "shapes.dll");
        }
    }
    EXPECT_EQ(routines, 3);
    // widl writes the entry "#" for named entries: the member names stand in.
    EXPECT_NE(Find<CSymbolTableFunction>(f.table, "OpenFile"), nullptr);
    EXPECT_NE(Find<CSymbolTableFunction>(f.table, "ComputeArea"), nullptr);
    // Exported by ordinal only: named after the member.
    EXPECT_NE(Find<CSymbolTableFunction>(f.table, "ByOrdinal"), nullptr);
    EXPECT_NE(Find<CSymbolTableEnum>(f.table, "ShapeColor"), nullptr);
}

TEST(CollectComponents, FunctionNodesKeepNamesDefaultsAndIds) {
    LoadedFixture f("symtab_shapes", TKIND_DISPATCH);
    const CSymbolTableFunction& count = Function(f.table, "IShape_Count");
    // The assertion guards the index into the parameters further down.
    ASSERT_EQ(count.m_paramCount, 2);
    EXPECT_EQ(count.m_optParamCount, 1);
    // The function's name comes first, so two parameters give three names and parameter i is named
    // by m_names[i + 1].
    EXPECT_EQ(count.m_nameCount, 3u);
    EXPECT_EQ(Narrow(count.m_names[0].Get()), "Count");
    EXPECT_EQ(Narrow(count.m_names[2].Get()), "extra");
    EXPECT_EQ(Narrow(count.m_procName.Get()), "IShape_Count");
    ASSERT_NE(count.m_nameIds, nullptr);
    // The first id is the function's member id. A parameter's id is its position from zero, so
    // "extra", the second parameter, has 1.
    EXPECT_EQ(count.m_nameIds[0], 5);
    EXPECT_EQ(count.m_nameIds[2], 1);
    const ELEMDESC& extra = count.m_funcDesc.lprgelemdescParam[1];
    // Only the optional parameter has a default-value block. The required one must have a null
    // there, as checked below.
    ASSERT_NE(extra.paramdesc.pparamdescex, nullptr);
    EXPECT_EQ(extra.paramdesc.pparamdescex->varDefaultValue.vt, VT_I4);
    EXPECT_EQ(extra.paramdesc.pparamdescex->varDefaultValue.lVal, 7);
    EXPECT_EQ(count.m_funcDesc.lprgelemdescParam[0].paramdesc.pparamdescex, nullptr);
    EXPECT_EQ(count.m_funcDesc.lprgscode, nullptr);

    // A put accessor's value parameter has no name of its own.
    const CSymbolTableFunction& put = Function(f.table, "IShape_SetColor");
    // The name slot for the parameter exists but is null, so code that walks the parameters must
    // expect a missing name.
    EXPECT_EQ(put.m_paramCount, 1);
    EXPECT_EQ(put.m_nameCount, 1u);
    EXPECT_FALSE(put.m_names[1]);
    EXPECT_EQ(Narrow(Function(f.table, "IShape_SetColor1").m_procName.Get()), "IShape_SetColor1");
    // Put and put-by-reference share the member name SetColor, and the second gets the suffix 1 so
    // that the two have different keys.
    EXPECT_EQ(Function(f.table, "IShape_SetColor1").m_funcDesc.invkind, INVOKE_PROPERTYPUTREF);
}

// Goes from plain aliases to unions, enumerations, coclasses and records. Comparing node
// addresses, and not names, shows that every use checked leads to the one node stored in the
// table.
TEST(ResolveTypeDesc, ResolvesAliasesRecordsCoclassesAndUnions) {
    LoadedFixture dispatch("symtab_shapes", TKIND_DISPATCH);
    const CSymbolTable& t = dispatch.table;

    // An alias of an alias of long: a plain VT_I4.
    EXPECT_EQ(Param(Function(t, "IShape_Count"), 0).vt, VT_I4);
    EXPECT_EQ(Param(Function(t, "IShape_Blend"), 1).vt, VT_I4);
    // A union is not supported: unresolved, without a code.
    const TYPEDESC& u = Param(Function(t, "IShape_Blend"), 0);
    // The pointer level survives and only its target is marked, so a caller can still tell that an
    // address is passed.
    EXPECT_EQ(PointeeVt(u), kUnresolvedVt);
    EXPECT_EQ(UserNodeOf(*u.lptdesc), nullptr);
    // An enumeration, by value and through a pointer.
    const auto* color = Find<CSymbolTableEnum>(t, "ShapeColor");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(UserNodeOf(Function(t, "IShape_GetColor").m_funcDesc.elemdescFunc.tdesc), color);
    EXPECT_EQ(UserNodeOf(*Param(Function(t, "IShape_SetColor1"), 0).lptdesc), color);
    // A coclass in a dispatch function is a dispatch pointer.
    EXPECT_EQ(PointeeVt(Param(Function(t, "IShape_Attach"), 0)), VT_DISPATCH);

    // Two parameters of one record type, in different functions, share one node.
    const auto* point = Find<CSymbolTableRecord>(t, "PointRec");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(UserNodeOf(*Param(Function(t, "IShape_Draw"), 1).lptdesc), point);
    EXPECT_EQ(UserNodeOf(*Param(Function(t, "DPlainDisp_Grow"), 0).lptdesc), point);
    EXPECT_EQ(point->m_fieldCount, 2u);
    // The record takes 8 bytes and its second field starts at byte 4, so the offset has survived
    // the copy of the description.
    EXPECT_EQ(point->m_instanceSize, 8u);
    EXPECT_EQ(Narrow(point->m_fieldNames[1].Get()), "y");
    EXPECT_EQ(point->m_fields[1].oInst, 4u);

    // The same in a function-table method: a coclass there is an IUnknown.
    LoadedFixture com("symtab_shapes", TKIND_INTERFACE);
    EXPECT_EQ(PointeeVt(Param(Function(com.table, "IShape_Attach"), 0)), VT_UNKNOWN);
    const TYPEDESC& made = Param(Function(com.table, "IPlain_Paint"), 1);
    // Only the interface itself is replaced, by VT_UNKNOWN. Both pointer levels in front of it
    // stay.
    ASSERT_EQ(PointeeVt(made), VT_PTR);
    EXPECT_EQ(made.lptdesc->lptdesc->vt, VT_UNKNOWN);
}

TEST(ResolveTypeDesc, SafeArraysPointToTheirOwnArrayBlock) {
    // A safe array has its own ARRAYDESC with zero dimensions, the element type being all that is
    // known of it. A failed ASSERT leaves only the lambda, so the checks after it still run.
    const auto expectSafeArrayOf = [](const TYPEDESC& td, VARTYPE element) {
        ASSERT_EQ(td.vt, VT_SAFEARRAY);
        ASSERT_NE(td.lpadesc, nullptr);
        EXPECT_EQ(td.lpadesc->cDims, 0);
        EXPECT_EQ(td.lpadesc->tdescElem.vt, element);
    };
    // The dispatch view returns the retval array; the function-table view passes a pointer.
    LoadedFixture dispatch("symtab_shapes", TKIND_DISPATCH);
    const CSymbolTableFunction& byDispatch = Function(dispatch.table, "IShape_Names");
    ASSERT_EQ(byDispatch.m_paramCount, 1);
    expectSafeArrayOf(Param(byDispatch, 0), VT_BSTR);
    expectSafeArrayOf(byDispatch.m_funcDesc.elemdescFunc.tdesc, VT_I4);

    LoadedFixture com("symtab_shapes", TKIND_INTERFACE);
    const CSymbolTableFunction& byTable = Function(com.table, "IShape_Names");
    // The returned array of the dispatch view is a second parameter here, one pointer level
    // deeper.
    ASSERT_EQ(byTable.m_paramCount, 2);
    expectSafeArrayOf(Param(byTable, 0), VT_BSTR);
    ASSERT_EQ(PointeeVt(Param(byTable, 1)), VT_SAFEARRAY);
    expectSafeArrayOf(*Param(byTable, 1).lptdesc, VT_I4);
}

// ListNode points to itself and to Ring, and Ring points back to ListNode. Reading ends because a
// record is known by its key while its fields are still being filled, so the way back finds the
// same node.
TEST(ResolveTypeDesc, RecordsThatLeadBackToThemselvesEndAsOneNodeEach) {
    LoadedFixture f("symtab_shapes", TKIND_DISPATCH);
    const auto* list = Find<CSymbolTableRecord>(f.table, "ListNode");
    const auto* ring = Find<CSymbolTableRecord>(f.table, "Ring");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(UserNodeOf(*Param(Function(f.table, "IShape_Attach"), 1).lptdesc), list);
    ASSERT_EQ(list->m_fieldCount, 3u);
    EXPECT_EQ(UserNodeOf(*list->m_fields[1].elemdescVar.tdesc.lptdesc), list);
    EXPECT_EQ(UserNodeOf(*list->m_fields[2].elemdescVar.tdesc.lptdesc), ring);
    ASSERT_EQ(ring->m_fieldCount, 4u);
    EXPECT_EQ(UserNodeOf(*ring->m_fields[0].elemdescVar.tdesc.lptdesc), list);
    EXPECT_EQ(ring->m_fields[1].elemdescVar.tdesc.vt, VT_UNKNOWN);
    // A record field of coclass type is an IUnknown, whatever the function kind.
    EXPECT_EQ(PointeeVt(ring->m_fields[2].elemdescVar.tdesc), VT_UNKNOWN);
    // A fixed array keeps its bounds, unlike a safe array: one dimension of 16 elements.
    const TYPEDESC& tag = ring->m_fields[3].elemdescVar.tdesc;
    ASSERT_EQ(tag.vt, VT_CARRAY);
    EXPECT_EQ(tag.lpadesc->cDims, 1);
    EXPECT_EQ(tag.lpadesc->rgbounds[0].cElements, 16u);
    EXPECT_EQ(tag.lpadesc->tdescElem.vt, VT_I1);

    int records = 0;
    for (const auto& [key, node] : f.table)
        records += node->Is<CSymbolTableRecord>();
    // ListNode, Ring and PointRec, each stored once however many fields and parameters lead to
    // them.
    EXPECT_EQ(records, 3);
}

// The enumeration is reached twice, as a listed component and through parameter types, and the
// second meeting must find the first node.
TEST(CollectComponents, EnumerationListedAndUsedIsStoredOnce) {
    LoadedFixture f("symtab_shapes", TKIND_DISPATCH);
    const auto* color = Find<CSymbolTableEnum>(f.table, "ShapeColor");
    ASSERT_NE(color, nullptr);
    ASSERT_EQ(color->m_memberCount, 3u);
    EXPECT_EQ(Narrow(color->m_memberNames[2].Get()), "Blue");
    ASSERT_NE(color->m_members[2].lpvarValue, nullptr);
    // The third member has the value 4, so the stored value is the constant itself and not the
    // member's index.
    EXPECT_EQ(color->m_members[2].lpvarValue->lVal, 4);
    int enums = 0;
    for (const auto& [key, node] : f.table)
        enums += node->Is<CSymbolTableEnum>();
    EXPECT_EQ(enums, 1);
}

// Removes the IShape interface, its events and the enumeration from the component list before
// reading. The coclasses are kept in a list of their own, which is not pruned, so both are still
// collected.
TEST(CollectComponents, PrunedCatalogueCollectsWhatIsLeftButEveryCoclass) {
    Catalogues c;
    CTypeInfoReader reader(test::StdoleLoadOptions());
    const OleString path = FixturePath("win64", "symtab_shapes");
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(
        reader.ListComponents(path.c_str(), TKIND_DISPATCH, lib, c.components, c.coclasses).error,
        ReaderError::None);
    // A result of 1 shows that each key was in the list, so the absences checked later come from
    // the pruning.
    for (const char* key : {"20", "40", "10"})
        EXPECT_EQ(RemoveComponent(c.components, ShapesKey(key)), 1);
    CSymbolTable table;
    EXPECT_EQ(reader.ReadTypeLibFile(path.c_str(), table, TKIND_DISPATCH, c.components, c.coclasses)
                  .error,
              ReaderError::None);
    EXPECT_EQ(FunctionKeys(table), (std::set<std::string>{"DPlainDisp_Grow"}));
    EXPECT_NE(Find<CSymbolTableCoClass>(table, ShapesKey("70")), nullptr);
    EXPECT_NE(Find<CSymbolTableCoClass>(table, ShapesKey("80")), nullptr);
    // IShape's functions, which use the enumeration, are gone too. If one were still read, it
    // would bring ShapeColor back in through its parameter types.
    EXPECT_EQ(Find<CSymbolTableEnum>(table, "ShapeColor"), nullptr);
}

// Joining the keys compares their order as well as their names. The space keeps neighbours apart:
// without it "A", "BC" and "AB", "C" would join to the same text.
TEST(CollectComponents, BothPointerSizesGiveTheSameKeys) {
    for (TYPEKIND kind : {TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH}) {
        LoadedFixture win32("symtab_shapes", kind, "win32");
        LoadedFixture win64("symtab_shapes", kind, "win64");
        std::string keys32, keys64;
        for (const auto& [key, node] : win32.table)
            keys32 += key + " ";
        for (const auto& [key, node] : win64.table)
            keys64 += key + " ";
        EXPECT_EQ(keys32, keys64);
        EXPECT_EQ(win32.table.GetSysKind(), SYS_WIN32);
        EXPECT_EQ(win64.table.GetSysKind(), SYS_WIN64);
    }
}

// A path that cannot be loaded is reported as no type library, and the table is left empty.
TEST(ReadTypeLibFile, UnloadableFileIsNotATypeLibrary) {
    CSymbolTable table;
    Catalogues c;
    EXPECT_EQ(CTypeInfoReader()
                  .ReadTypeLibFile(OLESTR("/nonexistent.tlb"), table, TKIND_DISPATCH, c.components,
                                   c.coclasses)
                  .error,
              ReaderError::NotATypeLibrary);
    EXPECT_TRUE(table.IsEmpty());
}

} // namespace
