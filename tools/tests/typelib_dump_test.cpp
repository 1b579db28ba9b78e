/*
 * Runs the dump over in-memory fakes of a type library and its types and compares the text it
 * produces. FakeLib hands out FakeType pointers and a FakeType points back to its library, so
 * container names and references resolve without a real file. The fixture wires them together,
 * DumpLoadResult walks them into a DumpOutput in Memory mode, and the tests read Text(). Both
 * fakes count references and handed-out descriptions, which the main walk test checks once the
 * dump is done. The last test skips the walk and feeds DumpOutput directly, to cover flushing and
 * discarding at the buffer limit.
 */
#include "tools/typelib_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tarvik::tlbdump;

// FakeType keeps a FakeLib pointer while FakeLib reads FakeType's attributes, so one of the two
// has to be named before it is defined.
class FakeLib;

// A type information whose answers the test sets; every description it hands out is
// counted so the test can see that the walk gives each one back.
class FakeType final : public ITypeInfo {
public:
    OleString name;
    TYPEATTR attr{};
    bool attrFails = false;
    FakeType* view = nullptr; // reached through GetRefTypeOfImplType(-1) and href 7
    // GetFuncDesc copies these shallowly: the parameter array behind lprgelemdescParam stays the
    // fixture's and has to outlive the walk.
    std::vector<FUNCDESC> funcs;
    FakeLib* lib = nullptr;
    UINT index = 0;
    // Goes up for a TYPEATTR or FUNCDESC handed out and down when one is released, so a finished
    // walk has to leave it at 0.
    int heldDescs = 0;
    ULONG refs = 1;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    // Counts without deleting, because the fixture owns the object. Starting from 1, a balanced
    // walk comes back to 1.
    ULONG Release() override { return --refs; }

    HRESULT GetTypeAttr(TYPEATTR** pp) override {
        if (attrFails)
            return E_OUTOFMEMORY;
        *pp = new TYPEATTR(attr);
        ++heldDescs;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* p) override {
        delete p;
        --heldDescs;
    }
    HRESULT GetFuncDesc(UINT i, FUNCDESC** pp) override {
        if (i >= funcs.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *pp = new FUNCDESC(funcs[i]);
        ++heldDescs;
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC* p) override {
        delete p;
        --heldDescs;
    }
    HRESULT GetVarDesc(UINT, VARDESC**) override { return TYPE_E_ELEMENTNOTFOUND; }
    void ReleaseVarDesc(VARDESC*) override {}
    HRESULT GetNames(MEMBERID, BSTR* names, UINT max, UINT* count) override {
        // Two names, the second one null, whatever the room: the walk must print only
        // what fits and must free both.
        *count = 2;
        // names[1] is left unwritten, so the null in the expected names line relies on the caller
        // having filled its array with nulls.
        if (max > 0)
            names[0] = SysAllocString(OLESTR("Item"));
        return S_OK;
    }
    HRESULT GetIDsOfNames(LPOLESTR*, UINT n, MEMBERID* ids) override {
        // Two names give 0x60020000 and 0x60020001, the pair on the expected ids line.
        for (UINT i = 0; i < n; ++i)
            ids[i] = static_cast<MEMBERID>(0x60020000 + i);
        return S_OK;
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* n, BSTR* d, DWORD* ctx, BSTR* f) override {
        // A member id such as 0x60020000 fails here, which produces the "T0 F0 doc FAILED" line;
        // the type itself is asked for with MEMBERID_NIL.
        if (memid != MEMBERID_NIL)
            return TYPE_E_ELEMENTNOTFOUND;
        // The out pointers may be null: the walk asks for the name alone when it describes a
        // reference.
        if (n)
            *n = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
        if (d)
            *d = nullptr;
        if (ctx)
            *ctx = 5;
        if (f)
            *f = SysAllocString(OLESTR("h.chm"));
        return S_OK;
    }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
        return TYPE_E_BADMODULEKIND;
    }
    HRESULT GetRefTypeOfImplType(UINT i, HREFTYPE* href) override {
        // Ordinary indexes fail; the walk does not ask for them here because cImplTypes stays 0.
        if (i != static_cast<UINT>(-1) || !view)
            return TYPE_E_ELEMENTNOTFOUND;
        *href = 7;
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT, INT*) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT GetRefTypeInfo(HREFTYPE href, ITypeInfo** pp) override {
        if (href != 7 || !view)
            return TYPE_E_ELEMENTNOTFOUND;
        // The caller receives a reference of its own. If the walk kept it, refs would end above 1
        // and the test would fail.
        view->AddRef();
        *pp = view;
        return S_OK;
    }
    HRESULT GetContainingTypeLib(ITypeLib** pp, UINT* i) override;
};

class FakeLib final : public ITypeLib {
public:
    std::vector<FakeType*> types; // null: GetTypeInfo fails
    ULONG refs = 1;
    int heldAttrs = 0;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    UINT GetTypeInfoCount() override { return static_cast<UINT>(types.size()); }
    HRESULT GetTypeInfo(UINT i, ITypeInfo** pp) override {
        if (i >= types.size() || !types[i])
            return TYPE_E_ELEMENTNOTFOUND;
        types[i]->AddRef();
        *pp = types[i];
        return S_OK;
    }
    // Reads the kind straight from attr, so the broken type, whose attr is zeroed, is still
    // reported as ENUM although its GetTypeAttr fails.
    HRESULT GetTypeInfoType(UINT i, TYPEKIND* kind) override {
        if (i >= types.size() || !types[i])
            return TYPE_E_ELEMENTNOTFOUND;
        *kind = types[i]->attr.typekind;
        return S_OK;
    }
    // Fails for any GUID, so a type with a non-null one ends in a "byguid FAILED" line.
    HRESULT GetTypeInfoOfGuid(REFGUID, ITypeInfo**) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT GetLibAttr(TLIBATTR** pp) override {
        *pp = new TLIBATTR{{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, 0x409, SYS_WIN64, 1, 2, 8};
        ++heldAttrs;
        return S_OK;
    }
    void ReleaseTLibAttr(TLIBATTR* p) override {
        delete p;
        --heldAttrs;
    }
    // The index is ignored, as the walk passes -1 for the library itself. The tab in the doc
    // string checks that it comes out escaped.
    HRESULT GetDocumentation(INT, BSTR* n, BSTR* d, DWORD* ctx, BSTR* f) override {
        if (n)
            *n = SysAllocString(OLESTR("Lib"));
        if (d)
            *d = SysAllocString(OLESTR("tab\there"));
        if (ctx)
            *ctx = 0;
        if (f)
            *f = nullptr;
        return S_OK;
    }
};

// Defined after FakeLib because the AddRef call needs the complete type. Without a library the
// result is E_NOTIMPL, 0x80004001 in the text.
HRESULT FakeType::GetContainingTypeLib(ITypeLib** pp, UINT* i) {
    if (!lib)
        return E_NOTIMPL;
    lib->AddRef();
    *pp = lib;
    *i = index;
    return S_OK;
}

TEST(TypeLibDump, FailedLoadGivesTheReasonAndStatusTwo) {
    DumpOutput out(DumpOutput::Mode::Memory);
    EXPECT_EQ(DumpLoadResult(TYPE_E_CANTLOADLIBRARY, nullptr, out), kExitLoadFailed);
    EXPECT_EQ(out.Text(), "tlbdump 1\nload FAILED(0x80029C4A)\nend\n");
}

// A dual dispinterface with its interface view, a type whose GetTypeInfo fails and a type
// whose GetTypeAttr fails: the layout of every block, the order of the view after the
// members, the view's own I-1 line without recursion, and every failure rendering.
class TypeLibDumpWalk : public ::testing::Test {
protected:
    void SetUp() override {
        // Index 1 is null, so GetTypeInfoType and GetTypeInfo both fail for T1 and the walk has to
        // go on to T2.
        lib.types = {&dispatch, nullptr, &broken};
        dispatch.name = OLESTR("IShape");
        dispatch.attr.typekind = TKIND_DISPATCH;
        dispatch.attr.guid = {0xAABBCCDD, 1, 2, {0, 0, 0, 0, 0, 0, 0, 1}};
        dispatch.attr.memidConstructor = MEMBERID_NIL;
        dispatch.attr.memidDestructor = MEMBERID_NIL;
        dispatch.attr.cFuncs = 1;
        dispatch.attr.cbSizeVft = 56;
        dispatch.attr.cbAlignment = 8;
        // 0x0040 | 0x1000 gives the 0x1040 printed as wTypeFlags.
        dispatch.attr.wTypeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;
        dispatch.view = &iface;
        dispatch.lib = &lib;

        // The parameter is a pointer to href 7, which dispatch resolves to iface; that is why its
        // type text names the INTERFACE side.
        pointee.vt = VT_USERDEFINED;
        pointee.hreftype = 7;
        param.tdesc.vt = VT_PTR;
        param.tdesc.lptdesc = &pointee;
        // 0x0001 | 0x0020 prints as 0x0021. pparamdescex stays null, so the default is written as
        // default=null.
        param.paramdesc.wParamFlags = PARAMFLAG_FIN | PARAMFLAG_FHASDEFAULT;
        FUNCDESC f{};
        f.memid = 0x60020000;
        f.funckind = FUNC_DISPATCH;
        f.invkind = INVOKE_PROPERTYGET;
        f.callconv = CC_STDCALL;
        f.cParams = 1;
        f.lprgelemdescParam = &param;
        f.elemdescFunc.tdesc.vt = VT_HRESULT;
        dispatch.funcs = {f};

        // Copies the name, GUID, flags, library pointer and counters, so it has to come after
        // dispatch is filled in and before a walk changes the counts.
        iface = dispatch;
        iface.attr.typekind = TKIND_INTERFACE;
        iface.attr.cFuncs = 0;
        iface.funcs.clear();
        iface.view = &dispatch; // a view that itself has a view: printed, not followed
        iface.index = 0;

        broken.name = OLESTR("Broken");
        // GetTypeInfo succeeds and GetTypeAttr fails, so the T2 block stops after its attr line.
        // No GUID is read, so there is no byguid line either.
        broken.attrFails = true;
        broken.lib = nullptr;
    }

    FakeLib lib;
    FakeType dispatch;
    FakeType iface;
    FakeType broken;
    TYPEDESC pointee{};
    ELEMDESC param{};
};

TEST_F(TypeLibDumpWalk, WritesEveryBlockInOrderAndGivesEverythingBack) {
    DumpOutput out(DumpOutput::Mode::Memory);
    EXPECT_EQ(DumpLoadResult(S_OK, &lib, out), kExitLoaded);
    // A raw string, so \t in the doc value is a backslash and a letter, the escaped form the dump
    // writes.
    const char* expected = R"(tlbdump 1
lib attr guid={00000001-0002-0003-0405-060708090A0B} lcid=0x00000409 syskind=WIN64 wMajorVerNum=1 wMinorVerNum=2 wLibFlags=0x0008
lib doc name="Lib" doc="tab\there" helpctx=0 helpfile=null
lib count=3
T0 typeinfotype=DISPATCH
T0 doc name="IShape" doc=null helpctx=5 helpfile="h.chm"
T0 attr guid={AABBCCDD-0001-0002-0000-000000000001} lcid=0x00000000 memidConstructor=0xFFFFFFFF memidDestructor=0xFFFFFFFF cbSizeInstance=0 typekind=DISPATCH cFuncs=1 cVars=0 cImplTypes=0 cbSizeVft=56 cbAlignment=8 wTypeFlags=0x1040 wMajorVerNum=0 wMinorVerNum=0
T0 container "Lib"#0
T0 I-1 href=0x00000007 -> "IShape" INTERFACE {AABBCCDD-0001-0002-0000-000000000001} in "Lib"#0
T0 F0 memid=0x60020000 funckind=DISPATCH invkind=PROPERTYGET callconv=STDCALL cParams=1 cParamsOpt=0 oVft=0 cScodes=0 wFuncFlags=0x0000
T0 F0 ret type=VT_HRESULT pflags=0x0000
T0 F0 P0 type=PTR(USERDEFINED(0x00000007 "IShape" INTERFACE {AABBCCDD-0001-0002-0000-000000000001} in "Lib"#0)) pflags=0x0021 default=null
T0 F0 names count=2 "Item" null
T0 F0 ids 0x60020000 0x60020001
T0 F0 doc FAILED(0x8002802B)
T0/iface doc name="IShape" doc=null helpctx=5 helpfile="h.chm"
T0/iface attr guid={AABBCCDD-0001-0002-0000-000000000001} lcid=0x00000000 memidConstructor=0xFFFFFFFF memidDestructor=0xFFFFFFFF cbSizeInstance=0 typekind=INTERFACE cFuncs=0 cVars=0 cImplTypes=0 cbSizeVft=56 cbAlignment=8 wTypeFlags=0x1040 wMajorVerNum=0 wMinorVerNum=0
T0/iface container "Lib"#0
T0/iface I-1 href=0x00000007 -> "IShape" DISPATCH {AABBCCDD-0001-0002-0000-000000000001} in "Lib"#0
T0 byguid FAILED(0x8002802B)
T1 typeinfotype=FAILED(0x8002802B)
T1 typeinfo FAILED(0x8002802B)
T2 typeinfotype=ENUM
T2 doc name="Broken" doc=null helpctx=5 helpfile="h.chm"
T2 attr FAILED(0x8007000E)
end
)";
    EXPECT_EQ(out.Text(), expected);
    // broken is checked too: its GetTypeAttr handed out nothing, so a release after that failure
    // would take heldDescs to -1.
    for (const FakeType* t : {&dispatch, &iface, &broken}) {
        EXPECT_EQ(t->heldDescs, 0);
        EXPECT_EQ(t->refs, 1u);
    }
    EXPECT_EQ(lib.refs, 1u);
    EXPECT_EQ(lib.heldAttrs, 0);
}

TEST_F(TypeLibDumpWalk, FailuresOfTheContainerAndOfReferencesAreShownInPlace) {
    // With no library the container call fails once, and that one code has to appear on both sides
    // of the # sign.
    dispatch.lib = nullptr;
    iface.lib = nullptr;
    dispatch.view = nullptr; // the I-1 call and the parameter's reference now fail
    DumpOutput out(DumpOutput::Mode::Memory);
    DumpLoadResult(S_OK, &lib, out);
    const std::string& text = out.Text();
    EXPECT_NE(text.find("T0 container FAILED(0x80004001)#FAILED(0x80004001)\n"), std::string::npos);
    EXPECT_NE(text.find("T0 I-1 href=FAILED(0x8002802B)\n"), std::string::npos);
    EXPECT_NE(text.find("type=PTR(USERDEFINED(0x00000007 FAILED(0x8002802B)))"), std::string::npos);
    // With no view reached, no second block may be written.
    EXPECT_EQ(text.find("T0/iface"), std::string::npos);
}

TEST(TypeLibDumpOutput, StreamModeWritesEverythingAndDiscardModeKeepsNothing) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::string line(1000, 'x');
    {
        DumpOutput out(stream);
        for (int i = 0; i < 200; ++i) {
            out.Text() += line;
            out.EndLine();
        }
        EXPECT_TRUE(out.Flush());
    }
    // tmpfile opens in binary mode, so the position equals the bytes written, with no newline
    // translation.
    EXPECT_EQ(std::ftell(stream), 200 * 1001);
    std::fclose(stream);

    DumpOutput discard(DumpOutput::Mode::Discard);
    for (int i = 0; i < 200; ++i) {
        discard.Text() += line;
        discard.EndLine();
    }
    EXPECT_LT(discard.Text().size(), 200u * 1001u);
    EXPECT_EQ(discard.LinesWritten(), 200u);
}

} // namespace
