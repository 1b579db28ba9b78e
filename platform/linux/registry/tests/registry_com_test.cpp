/*
 * Creates objects of a small set of registered test classes and checks what the registration alone
 * decides: which ProgID names which class, which creation error comes back and what type
 * information an object offers. Each test starts with its own prefix, into which SetUp installs
 * the fixture and registers its classes with the type library under locale 0. A test that needs
 * another locale registers again before it creates an object. Create gives the object's IDispatch,
 * and TypeInfoOf turns its type information into text that is easy to compare.
 */
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "testing/guid.h"
#include "testing/registry_classes.h"
#include "testing/wine_prefix.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarvik::test::classes;
using tarvik::test::GuidFromText;
using tarvik::test::TempPrefix;

namespace {

class RegisteredClassTest : public testing::Test {
protected:
    void SetUp() override {
        tarvik::test::InstallClassesFixture(m_prefix);
        Register("0");
    }

    // The locale is hexadecimal text, as registry keys spell it: "409" is what a request for LCID
    // 0x409 finds. A second call writes classes.reg again, so the new locale replaces the one from
    // SetUp instead of adding to it.
    void Register(const std::string& libraryLocale) {
        m_prefix.SetRegFiles(
            m_prefix.WriteFile("classes.reg", tarvik::test::ClassesRegFile(libraryLocale)));
    }

    // hr reports the first step that fails, creation or the query for IDispatch, and the pointer
    // is then null. Asking for IUnknown first lets a class without IDispatch end in E_NOINTERFACE.
    static ComPtr<IDispatch> Create(const char* clsid, HRESULT& hr) {
        ComPtr<IUnknown> object;
        hr = CoCreateInstance(GuidFromText(clsid), nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(object.Put()));
        ComPtr<IDispatch> dispatch;
        if (SUCCEEDED(hr))
            hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Put()));
        return dispatch;
    }

    // The name and kind of the object's type information for one locale.
    static std::string TypeInfoOf(IDispatch* dispatch, LCID lcid) {
        ComPtr<ITypeInfo> info;
        if (FAILED(dispatch->GetTypeInfo(0, lcid, info.Put())))
            return "(none)";
        UniqueBstr name;
        info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
        TYPEATTR* attr = nullptr;
        if (FAILED(info->GetTypeAttr(&attr)))
            return "(no attributes)";
        // The attributes belong to the type information and may not be read after ReleaseTypeAttr,
        // so the kind is copied first.
        const TYPEKIND kind = attr->typekind;
        info->ReleaseTypeAttr(attr);
        return ToAnsi(name.Get()) + (kind == TKIND_DISPATCH ? " dispatch" : " other");
    }

    TempPrefix m_prefix;
};

TEST_F(RegisteredClassTest, ProgIdsNameTheirClasses) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"tarvik.canvas.1", &clsid), S_OK);
    EXPECT_EQ(clsid, GuidFromText(kCanvas));
    // Cleared so that the check after the next call cannot pass on the result of the call before.
    clsid = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(u"Tarvik.Canvas", &clsid), S_OK); // through CurVer
    EXPECT_EQ(clsid, GuidFromText(kCanvas));
    // The last two contain or name the CLSID key: neither a path nor a key that is no ProgID may
    // be taken for one. The first round also shows that a failure clears the output, which still
    // holds the canvas class.
    for (const char16_t* bad : {u"Tarvik.Nothing", u"", u"Tarvik.Canvas.1\\CLSID", u"CLSID"}) {
        EXPECT_EQ(CLSIDFromProgID(bad, &clsid), CO_E_CLASSSTRING);
        EXPECT_EQ(clsid, GUID_NULL);
    }
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);

    UniqueTaskMem progId;
    EXPECT_EQ(ProgIDFromCLSID(GuidFromText(kCanvas), progId.PutString()), S_OK);
    EXPECT_EQ(ToAnsi(progId.As<OLECHAR>()), "Tarvik.Canvas.1");
    // The brush can be created but has no ProgID, which gives the same error as an unknown class.
    UniqueTaskMem none;
    EXPECT_EQ(ProgIDFromCLSID(GuidFromText(kBrush), none.PutString()), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none.As<OLECHAR>(), nullptr);
}

TEST_F(RegisteredClassTest, CreationNeedsARegisteredServerFile) {
    // The brush appears twice because its server is found only when the context includes local
    // servers. A registered server that cannot be started has an error of its own, distinct from
    // having no server registered.
    const struct {
        const char* clsid;
        DWORD context;
        HRESULT expected;
    } cases[] = {
        {kCanvas, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, S_OK}, // quoted, other case
        {kBrush, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, S_OK},  // command line arguments
        {kBrush, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {kServerGone, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, CO_E_SERVER_EXEC_FAILURE},
        {kNoServer, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
        {kUnknown, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clsid);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(GuidFromText(c.clsid), nullptr, c.context, IID_IUnknown,
                                   reinterpret_cast<void**>(object.Put())),
                  c.expected);
        EXPECT_EQ(static_cast<bool>(object), c.expected == S_OK);
    }
}

TEST_F(RegisteredClassTest, TypeInformationIsTheDefaultInterfaceAsDispinterface) {
    HRESULT hr = E_FAIL;
    ComPtr<IDispatch> canvas = Create(kCanvas, hr);
    ASSERT_EQ(hr, S_OK);
    UINT count = 0;
    EXPECT_EQ(canvas->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(TypeInfoOf(canvas.Get(), 0), "ICanvas dispatch"); // not the source interface

    ComPtr<IDispatch> brush = Create(kBrush, hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(TypeInfoOf(brush.Get(), 0), "DBrush dispatch");

    // A function-table interface offers no IDispatch; a class without a library no type
    // information.
    Create(kPlain, hr);
    EXPECT_EQ(hr, E_NOINTERFACE);
    ComPtr<IDispatch> bare = Create(kNoLibrary, hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(bare->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(RegisteredClassTest, TypeInformationExistsForTheRegisteredLocalesOnly) {
    Register("409");
    HRESULT hr = E_FAIL;
    ComPtr<IDispatch> canvas = Create(kCanvas, hr);
    ASSERT_EQ(hr, S_OK);
    // Neither another language nor the neutral locale falls back to the library registered for
    // 0x409.
    EXPECT_EQ(TypeInfoOf(canvas.Get(), 0x407), "(none)");
    EXPECT_EQ(TypeInfoOf(canvas.Get(), 0), "(none)");
    EXPECT_EQ(TypeInfoOf(canvas.Get(), 0x409), "ICanvas dispatch");
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(canvas->GetTypeInfo(1, 0x409, info.Put()), DISP_E_BADINDEX);
}

} // namespace
