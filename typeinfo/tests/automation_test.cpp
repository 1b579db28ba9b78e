/*
 * Tests reading type information from a live Automation object, with a fake object and fake
 * creation services in place of the platform's. A test picks a type from the fixture library with
 * Use; the reader then turns the ProgID into a class id, creates the object, asks it for IDispatch
 * and fetches the type info the fake holds. Results are checked in the symbol table, or in the
 * error returned. The services keep their state in static members, so SetUp has to put them back
 * before each test.
 */
#include "reader_fixture.h"

#include "testing/guid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace tarvik;

namespace {

// A stand-in Automation object: answers QueryInterface for IUnknown (and IDispatch unless
// told otherwise) and hands out a fixture's type information for the locales it knows.
class FakeObject : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid == IID_IUnknown || (iid == IID_IDispatch && m_hasDispatch)) {
            AddRef();
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The count starts at 1 for the fixture's own hold and never deletes anything, so TearDown can
    // compare it with 1 to find a reference that was not released.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; } // lives on the test's stack
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = m_typeInfoCount;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID lcid, ITypeInfo** typeInfo) override {
        // Recorded before the answer is chosen, so refused locales count as tries too.
        m_asked.push_back(lcid);
        *typeInfo = nullptr;
        if (!m_typeInfo || !m_locales.count(lcid))
            return TYPE_E_ELEMENTNOTFOUND;
        // The caller receives a reference of its own, as COM requires of an out parameter.
        m_typeInfo->AddRef();
        *typeInfo = m_typeInfo.Get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    virtual ~FakeObject() = default;

    ULONG m_refs = 1;
    bool m_hasDispatch = true;
    UINT m_typeInfoCount = 1;
    std::set<LCID> m_locales;
    std::vector<LCID> m_asked;
    ComPtr<ITypeInfo> m_typeInfo;
};

// The services the Automation path is given in these tests.
struct Services {
    static inline OleString progId;
    static inline bool registered = true;
    static inline FakeObject* object = nullptr;

    static HRESULT ClsidFromProgId(LPCOLESTR text, CLSID* clsid) {
        progId = text;
        *clsid = GUID_NULL;
        return registered ? S_OK : CO_E_CLASSSTRING;
    }
    static HRESULT Create(REFCLSID, IUnknown* outer, DWORD context, REFIID iid, void** out) {
        *out = nullptr;
        // Checks how the reader asks as well as whether an object is there: an outer object,
        // another context or another interface fails the creation, and the tests that expect
        // success fail with it.
        if (outer || context != 5 || iid != IID_IUnknown || !object)
            return CO_E_SERVER_EXEC_FAILURE;
        return object->QueryInterface(IID_IUnknown, out);
    }
    static ObjectServices Get() {
        ObjectServices s;
        s.m_clsidFromProgId = &ClsidFromProgId;
        s.m_createInstance = &Create;
        return s;
    }
};

class AutomationObject : public ::testing::Test {
protected:
    void SetUp() override {
        const OleString path = FixturePath("win64", "symtab_shapes");
        ASSERT_TRUE(SUCCEEDED(
            LoadTypeLibWithOptions(path.c_str(), test::StdoleLoadOptions(), m_lib.Put())));
        Use(ShapesKey("20"));
        // Only the user's locale is known at first, which the reader asks for before the others.
        m_object.m_locales = {GetUserDefaultLCID()};
        Services::object = &m_object;
        Services::registered = true;
        Services::progId.clear();
    }
    void TearDown() override {
        Services::object = nullptr;
        m_object.m_typeInfo.Reset();
        EXPECT_EQ(m_object.m_refs, 1u); // every reference the reader took is given back
    }
    // A failed ASSERT leaves this function and not the calling test, which goes on with whatever
    // type info is then set.
    void Use(const std::string& key) {
        ASSERT_TRUE(SUCCEEDED(
            m_lib->GetTypeInfoOfGuid(test::GuidFromText(key), m_object.m_typeInfo.Put())));
    }
    ReaderError Read(const OLECHAR* version) {
        return CTypeInfoReader()
            .ReadAutomationObject(OLESTR("Draw"), OLESTR("Canvas"), version, m_table,
                                  Services::Get())
            .error;
    }

    ComPtr<ITypeLib> m_lib;
    FakeObject m_object;
    CSymbolTable m_table;
};

// The ProgID takes the place of the interface name in procedure keys, with its dots turned into
// underscores: "Draw.Canvas.2" and Draw give "Draw_Canvas_2_Draw". Records keep their own names.
TEST_F(AutomationObject, NamesProceduresAfterTheProgId) {
    EXPECT_EQ(Read(OLESTR("2")), ReaderError::None);
    EXPECT_EQ(Services::progId, OLESTR("Draw.Canvas.2"));
    EXPECT_NE(Find<CSymbolTableFunction>(m_table, "Draw_Canvas_2_Draw"), nullptr);
    EXPECT_NE(Find<CSymbolTableFunction>(m_table, "Draw_Canvas_2_SetColor1"), nullptr);
    EXPECT_EQ(Find<CSymbolTableFunction>(m_table, "IShape_Draw"), nullptr);
    EXPECT_NE(Find<CSymbolTableRecord>(m_table, "PointRec"), nullptr);
}

TEST_F(AutomationObject, EmptyVersionLeavesNoTrailingDot) {
    EXPECT_EQ(Read(OLESTR("")), ReaderError::None);
    EXPECT_EQ(Services::progId, OLESTR("Draw.Canvas"));
    EXPECT_NE(Find<CSymbolTableFunction>(m_table, "Draw_Canvas_Draw"), nullptr);
}

// A coclass can bring several interfaces, and here the ProgID is not used as a prefix. The event's
// key starts with "$" and its node is marked with source interface 2.
TEST_F(AutomationObject, CoclassGivesItsInterfacesUnderTheirOwnNames) {
    Use(ShapesKey("70"));
    EXPECT_EQ(Read(OLESTR("")), ReaderError::None);
    EXPECT_NE(Find<CSymbolTableFunction>(m_table, "IShape_Draw"), nullptr);
    const auto* fired = Find<CSymbolTableFunction>(m_table, "$ShapeEvents_Fired");
    ASSERT_NE(fired, nullptr);
    EXPECT_EQ(fired->m_sourceInterface, 2u);
    EXPECT_NE(Find<CSymbolTableInterface>(m_table, ShapesKey("40")), nullptr);
}

// Each step breaks one stage of the path, in the order in which the reader passes them, and
// restores it so that the next failure comes from its own cause. The table must still be empty at
// the end.
TEST_F(AutomationObject, FailuresGiveTheirMessages) {
    Services::registered = false;
    EXPECT_EQ(Read(OLESTR("")), ReaderError::ObjectNotRegistered);
    Services::registered = true;

    Services::object = nullptr;
    EXPECT_EQ(Read(OLESTR("")), ReaderError::CannotCreateObject);
    Services::object = &m_object;

    m_object.m_hasDispatch = false;
    EXPECT_EQ(Read(OLESTR("")), ReaderError::NoIDispatch);
    m_object.m_hasDispatch = true;

    m_object.m_typeInfoCount = 0; // even though GetTypeInfo would succeed
    EXPECT_EQ(Read(OLESTR("")), ReaderError::NoDispatchTypeInfo);
    m_object.m_typeInfoCount = 1;

    Use(ShapesKey("10")); // an enumeration
    EXPECT_EQ(Read(OLESTR("")), ReaderError::ImproperObjectType);

    // The fake service would accept this text, as registered is true again, so the error has to
    // come from the reader's own handling of the length.
    const OleString tooLong(300, u'A');
    EXPECT_EQ(CTypeInfoReader()
                  .ReadAutomationObject(tooLong.c_str(), OLESTR("B"), OLESTR(""), m_table,
                                        Services::Get())
                  .error,
              ReaderError::ObjectNotRegistered);
    EXPECT_TRUE(m_table.IsEmpty());
}

TEST_F(AutomationObject, AsksTheLocalesInTurn) {
    const LCID user = GetUserDefaultLCID();
    // The order the reader is expected to follow. The mask keeps the primary language and drops
    // the sublanguage, so a user locale of 0x407 is followed by 0x007.
    const std::vector<LCID> all = {user, user & 0x3FF, 0, 0x409};
    const struct {
        std::set<LCID> known;
        std::size_t tries;
        ReaderError result;
    } cases[] = {
        {{0}, 3, ReaderError::None},
        {{0x409}, 4, ReaderError::None},
        {{}, 4, ReaderError::NoExpectedTypeInfo},
    };
    for (const auto& c : cases) {
        m_object.m_locales = c.known;
        m_object.m_asked.clear();
        CSymbolTable table;
        ComPtr<ITypeInfo> found;
        EXPECT_EQ(CTypeInfoReader().GetDispatchTypeInfo(&m_object, found), c.result);
        EXPECT_EQ(bool(found), c.result == ReaderError::None);
        // A locale known earlier in the list ends the search there.
        const auto firstKnown =
            std::find_if(all.begin(), all.end(), [&](LCID l) { return c.known.count(l) != 0; });
        // Depends on the machine's locale. With a user locale of 0x407, a known 0x409 is found at
        // the fourth try, but where the user's locale is 0x409 itself the first try finds it and
        // one call is expected.
        const std::size_t expected =
            firstKnown == all.end() ? 4 : std::size_t(firstKnown - all.begin()) + 1;
        EXPECT_EQ(m_object.m_asked.size(), std::min(expected, c.tries));
    }
}

// A null name leaves nothing to build a prefix from, so the procedures go under the interface's
// name.
TEST_F(AutomationObject, DispatchObjectWithoutNameUsesTheTypeName) {
    EXPECT_EQ(CTypeInfoReader().ReadDispatchObject(&m_object, nullptr, m_table).error,
              ReaderError::None);
    EXPECT_NE(Find<CSymbolTableFunction>(m_table, "IShape_Draw"), nullptr);
}

} // namespace
