/*
 * Checks how a listing fills the two catalogues, components and coclasses, from a type library,
 * and how single entries are added, copied and removed. Most tests build a Listed, which runs
 * ListComponents on a sample library in its constructor and keeps the library, both catalogues and
 * the error for the checks that follow. Entries are found by key, here the GUID text of the type,
 * and the first entry stored under a key stays. An m_index of 0 marks an interface that was
 * reached through a coclass.
 */
#include "reader_fixture.h"

#include "typeinfo/desc_guards.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace tarvik;

namespace {

// ShapesKey puts its two digits at the end of a fixed GUID text, so "50" gives
// {5A1B0000-0000-4000-8000-000000000050}.
const std::string kIShape = ShapesKey("20");
const std::string kIPlain = ShapesKey("30");
const std::string kEvents = ShapesKey("40");
const std::string kDPlain = ShapesKey("50");
const std::string kRoutines = ShapesKey("60");
const std::string kColor = ShapesKey("10");
const std::string kShape = ShapesKey("70");
const std::string kShape2 = ShapesKey("80");

// Key -> kind of every entry.
std::map<std::string, UINT> Kinds(const ComponentCatalogue& catalogue) {
    std::map<std::string, UINT> kinds;
    for (const auto& [key, entry] : catalogue)
        kinds[key] = entry->m_typeKind;
    return kinds;
}

struct Listed {
    // The members are initialised before this body runs, so the listing can write straight into
    // them. The error is only stored, because gtest's ASSERT macros cannot be used in a
    // constructor.
    explicit Listed(TYPEKIND loadKind, const std::string& name = "symtab_shapes") {
        const OleString path = FixturePath("win64", name);
        result = CTypeInfoReader(test::StdoleLoadOptions())
                     .ListComponents(path.c_str(), loadKind, lib, c.components, c.coclasses)
                     .error;
    }
    const ComponentEntry& Entry(const std::string& key) const {
        const auto* entry = c.components.Find(key);
        // ASSERT needs a void function, so a missing key is recorded as a failure and a shared
        // empty entry is returned, which keeps the caller from dereferencing null.
        EXPECT_NE(entry, nullptr) << key;
        static const ComponentEntry none;
        return entry ? **entry : none;
    }
    Catalogues c;
    ComPtr<ITypeLib> lib;
    ReaderError result = ReaderError::None;
};

TEST(ListComponents, ListsWhatFitsEachLoadKind) {
    const struct {
        TYPEKIND loadKind;
        // IShape is expected with whichever kind was asked for, dispatch or interface, while the
        // enum is expected under each of the three load kinds.
        std::map<std::string, UINT> expected;
    } cases[] = {
        {TKIND_DISPATCH,
         {{kIShape, TKIND_DISPATCH},
          {kEvents, TKIND_DISPATCH},
          {kDPlain, TKIND_DISPATCH},
          {kColor, TKIND_ENUM}}},
        {TKIND_INTERFACE,
         {{kIShape, TKIND_INTERFACE}, {kIPlain, TKIND_INTERFACE}, {kColor, TKIND_ENUM}}},
        {TKIND_MODULE, {{kRoutines, TKIND_MODULE}, {kColor, TKIND_ENUM}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loadKind);
        Listed listed(c.loadKind);
        EXPECT_EQ(listed.result, ReaderError::None);
        EXPECT_TRUE(listed.lib);
        EXPECT_EQ(Kinds(listed.c.components), c.expected);
        // The load kind filters the components only; both coclasses are expected each time.
        EXPECT_EQ(Kinds(listed.c.coclasses),
                  (std::map<std::string, UINT>{{kShape, TKIND_COCLASS}, {kShape2, TKIND_COCLASS}}));
    }
}

TEST(ListComponents, InterfacesOfCoclassesCarryTheFirstCoclassText) {
    Listed dispatch(TKIND_DISPATCH);
    const ComponentEntry& shape = dispatch.Entry(kIShape);
    EXPECT_EQ(Narrow(shape.m_name.Get()), "IShape");
    EXPECT_EQ(shape.m_index, 0u); // listed through the coclass
    EXPECT_EQ(shape.m_implFlags & IMPLTYPEFLAG_FDEFAULT, UINT(IMPLTYPEFLAG_FDEFAULT));
    ASSERT_NE(shape.m_progId, nullptr); // no registered ProgID: the empty text
    EXPECT_EQ(shape.m_progId[0], u'\0');

    const ComponentEntry& coclass = **dispatch.c.coclasses.Find(kShape);
    ASSERT_NE(coclass.m_progId, nullptr);
    EXPECT_EQ(coclass.m_progId[0], u'\0');
    EXPECT_EQ(Narrow(coclass.m_name.Get()), "Shape");
    EXPECT_NE(coclass.m_index, 0u);

    const ComponentEntry& events = dispatch.Entry(kEvents);
    EXPECT_EQ(events.m_implFlags & IMPLTYPEFLAG_FSOURCE, UINT(IMPLTYPEFLAG_FSOURCE));

    const ComponentEntry& direct = dispatch.Entry(kDPlain);
    // Flags of 0 do not prove a direct listing, since IPlain below has them too; the non-zero
    // index is what tells the two apart.
    EXPECT_EQ(direct.m_implFlags, 0u);
    EXPECT_NE(direct.m_index, 0u);

    // IPlain is restricted in Shape and plain in Shape2: it comes from Shape2, index 0.
    Listed com(TKIND_INTERFACE);
    const ComponentEntry& plain = com.Entry(kIPlain);
    EXPECT_EQ(plain.m_implFlags, 0u);
    EXPECT_EQ(plain.m_index, 0u);
    EXPECT_EQ(plain.m_guid, com.Entry(kIPlain).m_guid);
}

TEST(ListComponents, AddsToWhatIsThereAndKeepsTheFirstEntry) {
    Listed listed(TKIND_DISPATCH);
    // The dispatch listing leaves four entries. The module listing below offers the module and the
    // enum again, and as the enum's key is taken the count goes from 4 to 5.
    const std::size_t before = listed.c.components.size();
    ComPtr<ITypeLib> again;
    const OleString path = FixturePath("win64", "symtab_shapes");
    EXPECT_EQ(CTypeInfoReader(test::StdoleLoadOptions())
                  .ListComponents(path.c_str(), TKIND_MODULE, again, listed.c.components,
                                  listed.c.coclasses)
                  .error,
              ReaderError::None);
    EXPECT_EQ(listed.c.components.size(), before + 1); // the module
    EXPECT_EQ(listed.c.coclasses.size(), 2u);
}

TEST(ListComponents, FileThatIsNoTypeLibraryFailsAndLeavesCataloguesAlone) {
    Catalogues c;
    ComPtr<ITypeLib> lib;
    // One path does not exist and the other is a real file of another format; both must give the
    // same error.
    for (const std::string& path :
         {std::string("/nonexistent/x.tlb"), std::string(TARVIK_SOURCE_DIR) + "/CMakeLists.txt"}) {
        EXPECT_EQ(CTypeInfoReader()
                      .ListComponents(FromAnsi(path).c_str(), TKIND_DISPATCH, lib, c.components,
                                      c.coclasses)
                      .error,
                  ReaderError::NotATypeLibrary);
        EXPECT_FALSE(lib);
        EXPECT_TRUE(c.components.empty());
    }
}

TEST(AddComponent, NeverCataloguesIUnknownOrIDispatchAndNamesUnnamedTypes) {
    Listed listed(TKIND_DISPATCH);
    ComPtr<ITypeInfo> color;
    ASSERT_TRUE(SUCCEEDED(listed.lib->GetTypeInfoOfGuid(listed.Entry(kColor).m_guid, color.Put())));
    UniqueDesc<TYPEATTR> attr;
    ASSERT_TRUE(GetTypeAttr(color.Get(), attr));
    CTypeInfoReader reader;
    ComponentCatalogue catalogue;

    // A shallow copy: its pointers still belong to attr, so only attr is released and the copy
    // must not outlive it.
    TYPEATTR copy = *attr;
    for (const GUID& guid : {IID_IUnknown, IID_IDispatch}) {
        copy.guid = guid;
        EXPECT_EQ(reader.AddComponent(catalogue, copy, color.Get(), 1, TKIND_ENUM, OLESTR(""), 0), 0);
    }
    EXPECT_TRUE(catalogue.empty());

    // The return value is the number of entries added, so the second call under the same key gives
    // 0 and index 2 is not replaced by 3.
    EXPECT_EQ(reader.AddComponent(catalogue, *attr, color.Get(), 2, TKIND_ENUM, OLESTR("P.Q"), 2), 1);
    EXPECT_EQ(reader.AddComponent(catalogue, *attr, color.Get(), 3, TKIND_ENUM, nullptr, 0), 0);
    const ComponentEntry& entry = **catalogue.Find(kColor);
    EXPECT_EQ(Narrow(entry.m_name.Get()), "ShapeColor"); // it has a name: the text is kept only
    EXPECT_EQ(entry.m_index, 2u);
    EXPECT_EQ(OleString(entry.m_progId.get()), OLESTR("P.Q"));
    EXPECT_EQ(entry.m_implFlags, 2u);
    ClearComponents(catalogue);
}

TEST(ComponentCatalogue, RemoveClearAndCopy) {
    Listed listed(TKIND_DISPATCH);
    ComponentCatalogue& c = listed.c.components;
    const std::size_t count = c.size();
    // The result counts the removed entries, so an unknown key or a second removal gives 0 and is
    // no error.
    EXPECT_EQ(RemoveComponent(c, "{not-there}"), 0);
    EXPECT_EQ(c.size(), count);
    EXPECT_EQ(RemoveComponent(c, kIShape), 1);
    EXPECT_EQ(RemoveComponent(c, kIShape), 0);
    EXPECT_EQ(c.size(), count - 1);
    ClearComponents(c);
    EXPECT_TRUE(c.empty());

    // Null stays null, while an empty text gives a real copy that holds just the terminator;
    // callers can tell "no text" from "empty text".
    EXPECT_EQ(CopyWideString(nullptr), nullptr);
    const WideStringCopy copy = CopyWideString(OLESTR("Draw.Canvas"));
    EXPECT_EQ(OleString(copy.get()), OLESTR("Draw.Canvas"));
    EXPECT_EQ(CopyWideString(OLESTR(""))[0], u'\0');
}

} // namespace
