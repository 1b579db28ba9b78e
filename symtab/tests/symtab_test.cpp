/*
 * Checks how the symbol table stores, finds, replaces and orders its nodes, and what it releases
 * with them. Nodes are built as unique_ptr, handed to Add, and then reached through the plain
 * pointer Add returns or by key, with names and braced GUID strings sharing one key space. The
 * tests of the sorted and per-kind lists read them, change the table and read them again, so that
 * a stale list would show. The ownership test relies on the table's destruction at the end of its
 * scope, and the last test copies and frees a type chain without any table.
 */
#include "symtab/symtab.h"

#include "testing/type_desc_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace tarvik;
using namespace tarvik::test;

namespace {

// Gives a new BSTR that the caller owns; the tests hand it to a node's string member or to a
// VARIANT, or free it themselves.
BSTR Str(const OLECHAR* s) {
    return SysAllocString(s);
}

// What the generator relies on when it walks the table: a node found by its key is of exactly
// one kind, and asking for another kind gives null.
TEST(SymbolTable, LookupsGiveEachNodeAsItsOwnKindOnly) {
    CSymbolTable table;
    CSymbolTableRecord* record = table.Add("POINT", std::make_unique<CSymbolTableRecord>());
    CSymbolTableEnum* enumeration = table.Add("Color", std::make_unique<CSymbolTableEnum>());
    CSymbolTableFunction* function = table.Add("F", std::make_unique<CSymbolTableFunction>());
    CSymbolTableInterface* iface =
        table.Add(GuidKey(IID_IDispatch), std::make_unique<CSymbolTableInterface>());
    CSymbolTableCoClass* coclass =
        table.Add(GuidKey(GUID_NULL), std::make_unique<CSymbolTableCoClass>());

    const CSymbolTableNode* point = table.Lookup("POINT");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->As<CSymbolTableRecord>(), record);
    EXPECT_EQ(point->As<CSymbolTableEnum>(), nullptr);
    EXPECT_EQ(point->As<CSymbolTableFunction>(), nullptr);
    EXPECT_EQ(table.Lookup("Color")->As<CSymbolTableEnum>(), enumeration);
    EXPECT_FALSE(table.Lookup("Color")->Is<CSymbolTableRecord>());
    EXPECT_EQ(table.Lookup("F")->As<CSymbolTableFunction>(), function);
    EXPECT_EQ(table.Lookup(GuidKey(IID_IDispatch))->As<CSymbolTableInterface>(), iface);
    // The key is found, but its node is an interface, so asking for a coclass gives null just as a
    // missing kind would.
    EXPECT_EQ(table.Lookup(GuidKey(IID_IDispatch))->As<CSymbolTableCoClass>(), nullptr);
    EXPECT_EQ(table.Lookup(GuidKey(GUID_NULL))->As<CSymbolTableCoClass>(), coclass);
    EXPECT_TRUE(table.Lookup(GuidKey(GUID_NULL))->IsKindOf(SymbolKind::CoClass));
}

TEST(SymbolTable, ReplacingANodeKeepsTheKeyOnceAndFreesTheOldNode) {
    CSymbolTable table;
    auto first = std::make_unique<CSymbolTableCoClass>();
    first->m_name.Reset(Str(OLESTR("Old")));
    table.Add("{K}", std::move(first));
    auto second = std::make_unique<CSymbolTableCoClass>();
    second->m_name.Reset(Str(OLESTR("New")));
    CSymbolTableCoClass* stored = table.Add("{K}", std::move(second));

    EXPECT_EQ(table.GetCount(), 1u);
    CSymbolTableNode* found = nullptr;
    ASSERT_TRUE(table.Lookup("{K}", found));
    EXPECT_EQ(found, stored);
    EXPECT_EQ(OleString(stored->m_name.Get()), OLESTR("New"));
    // found still points to the stored node here, so the null checked next proves that a failed
    // lookup clears the out parameter. Keys differ by case: "{k}" is not "{K}".
    EXPECT_FALSE(table.Lookup("{k}", found));
    EXPECT_EQ(found, nullptr);
}

TEST(SymbolTable, EnumeratesInTheOrderOfItsMap) {
    CSymbolTable table;
    for (const char* key : {"a", "ba", "r"})
        table.Add(key, std::make_unique<CSymbolTableCoClass>());
    std::string keys;
    for (const auto& [key, node] : table)
        keys += key + ",";
    // "a" and "r" share bucket 12, where the newer "r" comes first; "ba" follows from bucket 16.
    EXPECT_EQ(keys, "r,a,ba,");
}

// The sorted view of a kind follows the table: a key added or a node replaced by one of
// another kind after a first use shows.
TEST(SymbolTable, SortedByKeyIsInByteOrderPerKindAndFollowsLaterChanges) {
    CSymbolTable table;
    for (const char* key : {"b", "_a", "B", "\xc4x"})
        table.Add(key, std::make_unique<CSymbolTableCoClass>());
    table.Add("c", std::make_unique<CSymbolTableRecord>());
    const auto keysOf = [&](SymbolKind kind) {
        std::string keys;
        for (const auto& [key, node] : table.SortedByKey(kind))
            keys.append(key).append(",");
        return keys;
    };
    // Bytes compare as unsigned: 'B' 0x42, '_' 0x5F, 'b' 0x62, then 0xC4. Signed chars would put
    // the last key first.
    EXPECT_EQ(keysOf(SymbolKind::CoClass), "B,_a,b,\xc4x,");
    EXPECT_EQ(keysOf(SymbolKind::Record), "c,");
    table.Add("a", std::make_unique<CSymbolTableCoClass>());
    EXPECT_EQ(keysOf(SymbolKind::CoClass), "B,_a,a,b,\xc4x,");
    // Replacing the coclass under "b" by a record must take the key out of one list and put it
    // into the other, where it sorts before "c" and so has index 0.
    CSymbolTableRecord* replacement = table.Add("b", std::make_unique<CSymbolTableRecord>());
    EXPECT_EQ(keysOf(SymbolKind::CoClass), "B,_a,a,\xc4x,");
    EXPECT_EQ(table.SortedByKey(SymbolKind::Record)[0].second, replacement);
}

// Any five consecutive numbers give one node of each kind. The order of the cases need not match
// SymbolKind, since the test reads the kind back from the nodes.
std::unique_ptr<CSymbolTableNode> NodeOfKind(int kind) {
    switch (kind % 5) {
    case 0: return std::make_unique<CSymbolTableFunction>();
    case 1: return std::make_unique<CSymbolTableRecord>();
    case 2: return std::make_unique<CSymbolTableInterface>();
    case 3: return std::make_unique<CSymbolTableCoClass>();
    default: return std::make_unique<CSymbolTableEnum>();
    }
}

// The per-kind lists agree with the table's own enumeration and with a plain sort, for keys
// that share long prefixes, end inside one another, hold bytes above 0x7f and NULs, and for
// nodes replaced by ones of another kind after a first use.
TEST(SymbolTable, KindListsFollowTheMapOrderAndTheKeysByteOrder) {
    CSymbolTable table;
    std::vector<std::string> keys;
    for (int i = 0; i < 400; ++i) {
        std::string key = "DispHTMLElementCollection_";
        // The prefix has 26 characters and the new size runs from 0 to 36, so it is either cut
        // short or padded with up to 10 NULs.
        key.resize(static_cast<std::size_t>(i % 37)); // some keys end inside others
        // 7919 shares no factor with 1000, so the numbers differ for all 400 values of i. Neither
        // prefix nor suffixes contain digits, so no two keys are equal and no Add in this loop
        // replaces a node.
        key += std::to_string(i * 7919 % 1000);
        if (i % 11 == 0)
            key += '\xe9';
        // The NUL needs the counted constructor: appended as a C string, it would end the text
        // before the "x".
        if (i % 13 == 0)
            key += std::string(1, '\0') + "x";
        keys.push_back(key);
        table.Add(key, NodeOfKind(i));
    }
    // Derives both expected orders from the table's own enumeration at the time of the call: map
    // order for NodesOf, and std::string order, which compares bytes as unsigned, for SortedByKey.
    const auto check = [&] {
        for (int kind = 0; kind < 5; ++kind) {
            std::vector<const CSymbolTableNode*> mapOrder;
            std::vector<std::string> sorted;
            for (const auto& [key, node] : table) {
                if (node && node.Kind() == static_cast<SymbolKind>(kind)) {
                    mapOrder.push_back(node.get());
                    sorted.push_back(key);
                }
            }
            std::sort(sorted.begin(), sorted.end());
            const auto& nodes = table.NodesOf(static_cast<SymbolKind>(kind));
            EXPECT_EQ(std::vector<const CSymbolTableNode*>(nodes.begin(), nodes.end()), mapOrder);
            std::vector<std::string> keysInOrder;
            for (const auto& [key, node] : table.SortedByKey(static_cast<SymbolKind>(kind))) {
                keysInOrder.emplace_back(key);
                // Building the string from the whole key keeps its NULs. The comparison also
                // catches a list that still holds the node from before a replacement.
                EXPECT_EQ(node, table.Lookup(std::string(key)));
            }
            EXPECT_EQ(keysInOrder, sorted);
        }
    };
    // This first run makes the table produce its lists before the replacements; without it, the
    // second run could not notice lists that fail to follow a change.
    check();
    // The old node came from i and the new one from i + 1, so the kind changes each time: for i =
    // 3 a coclass becomes an enum.
    for (int i = 0; i < 400; i += 3)
        table.Add(keys[static_cast<std::size_t>(i)], NodeOfKind(i + 1));
    check();
}

// Destroying these under the sanitizers shows that every owned chain, string and value is
// freed once, and that references to other nodes are not followed.
TEST(SymbolTable, DestroysOwnedDescriptionsAndNotReferencedNodes) {
    CSymbolTable table;
    auto point = std::make_unique<CSymbolTableRecord>();
    point->m_name.Reset(Str(OLESTR("POINT")));
    point->AllocateFields(2);
    point->m_fields[0].elemdescVar.tdesc = Base(VT_I4);
    // Two heap levels hang below the embedded one, and the record has to free both.
    point->m_fields[1].elemdescVar.tdesc = Ptr(Ptr(Base(VT_I2)));
    point->m_fieldNames[0].Reset(Str(OLESTR("x")));
    CSymbolTableRecord* pointNode = table.Add("POINT", std::move(point));

    auto line = std::make_unique<CSymbolTableRecord>();
    line->AllocateFields(3);
    line->m_fields[0].elemdescVar.tdesc = User(pointNode);
    // The pointer level belongs to this record but the node behind it belongs to the table, so
    // freeing must stop at the VT_USERDEFINED level. Following it would free POINT twice.
    line->m_fields[1].elemdescVar.tdesc = Ptr(User(pointNode));
    // Four elements of eight bytes each: the outer array block owns the inner one through its
    // element type.
    line->m_fields[2].elemdescVar.tdesc = CArray(CArray(Base(VT_UI1), {8}), {4});
    table.Add("LINE", std::move(line));

    auto color = std::make_unique<CSymbolTableEnum>();
    color->AllocateMembers(2);
    // The enum owns this VARIANT, and with it the string stored below, so destroying the enum has
    // to release both.
    VARIANT* value = color->OwnValue(1);
    value->vt = VT_BSTR;
    value->bstrVal = Str(OLESTR("converted in place"));
    EXPECT_EQ(color->m_members[1].lpvarValue, value);
    EXPECT_EQ(color->m_members[0].lpvarValue, nullptr);
    table.Add("Color", std::move(color));

    auto function = std::make_unique<CSymbolTableFunction>();
    function->m_funcDesc.cParams = 3;
    function->AllocateParams(3);
    function->m_paramCount = 3;
    function->m_funcDesc.elemdescFunc.tdesc = Ptr(Base(VT_BSTR));
    ELEMDESC* params = function->m_funcDesc.lprgelemdescParam;
    params[0].tdesc = Ptr(User(pointNode));
    params[1].tdesc = Base(kUnresolvedVt);
    PARAMDESCEX defaultValue{};
    defaultValue.varDefaultValue.vt = VT_BSTR;
    defaultValue.varDefaultValue.bstrVal = Str(OLESTR("default"));
    EXPECT_EQ(function->CopyDefaultValue(2, defaultValue), S_OK);
    // The caller's string is freed while the function lives on, so the parameter must hold its own
    // copy; a shared BSTR would be freed again with the node.
    SysFreeString(defaultValue.varDefaultValue.bstrVal);
    ASSERT_NE(params[2].paramdesc.pparamdescex, nullptr);
    EXPECT_EQ(params[2].paramdesc.pparamdescex->varDefaultValue.vt, VT_BSTR);
    function->m_names[0].Reset(Str(OLESTR("Draw")));
    function->m_nameCount = 1;
    function->m_procName.Reset(Str(OLESTR("IShape_Draw")));
    table.Add("IShape_Draw", std::move(function));

    // A routine without parameters has its name slot and no parameter array at all.
    auto routine = std::make_unique<CSymbolTableFunction>();
    routine->AllocateParams(0);
    EXPECT_EQ(routine->m_funcDesc.lprgelemdescParam, nullptr);
    ASSERT_EQ(routine->m_names.size(), 1u);
    routine->m_names[0].Reset(Str(OLESTR("Beep")));
    routine->m_nameCount = 1;
    table.Add("Beep", std::move(routine));

    auto shape = std::make_unique<CSymbolTableInterface>();
    shape->m_baseIids.assign(2, GUID_NULL);
    shape->m_baseCount = 2;
    table.Add(GuidKey(IID_IDispatch), std::move(shape));

    // The table is destroyed after this line, and only then are the chains, strings and values
    // above released.
    EXPECT_EQ(table.GetCount(), 6u);
}

TEST(SymbolTable, EmptyTableIsDestroyedWithoutNodes) {
    CSymbolTable table;
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.begin(), table.end());
}

TEST(SymbolTable, GuidKeyIsTheBracedUpperCaseRegistryForm) {
    // The leading zeros of the first group are kept, and the C is the only digit here that would
    // reveal lower case.
    EXPECT_EQ(GuidKey(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(GuidKey(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(TypeDesc, CopyIsDeepAndFreeingClearsTheFirstLevel) {
    // Lives on the stack, so freeing it by way of either chain would be an error the sanitizers
    // report. It is declared before the copy and so outlives it.
    CSymbolTableRecord target;
    TYPEDESC original = Ptr(CArray(Ptr(User(&target)), {3}));
    CTypeDescHolder copy(original);
    // With the original's levels gone, the reads below succeed only if the copy has its own
    // pointer levels and array block.
    FreeTypeDescChain(original);
    EXPECT_EQ(original.vt, VT_EMPTY);

    const TYPEDESC& ptr = copy.Get();
    ASSERT_EQ(ptr.vt, VT_PTR);
    const TYPEDESC& array = *ptr.lptdesc;
    ASSERT_EQ(array.vt, VT_CARRAY);
    EXPECT_EQ(array.lpadesc->rgbounds[0].cElements, 3u);
    const TYPEDESC& inner = *array.lpadesc->tdescElem.lptdesc;
    EXPECT_EQ(UserNodeOf(inner), &target);
    // A pointer level keeps its address in the same union as a node reference, so the kind must be
    // checked before the address is taken for a node.
    EXPECT_EQ(UserNodeOf(ptr), nullptr);
}

} // namespace
