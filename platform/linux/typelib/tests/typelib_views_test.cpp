// What the reader's ITypeLib/ITypeInfo objects show for a widl library covering every
// format area: library and type attributes, constants and defaults, records, aliases, both
// views of duals, dispinterfaces, coclasses, modules, names, documentation and imports.
#include "platform/linux/typelib/tests/typelib_test_support.h"
#include "platform/api/typelib_loader.h"

#include <climits>
#include <memory>

namespace {

using namespace typelib_test;

// Serves twice: as the GUID the library attributes must report, and as a GUID that
// GetTypeInfoOfGuid must refuse, because it names the library and not one of its types.
const GUID kLibraryId = {
    0x5E1A0C01, 0x7A52, 0x4C11, {0x9D, 0x0E, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x01}};
const GUID kDualId = {0x5E1A0C03, 0x7A52, 0x4C11, {0x9D, 0x0E, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x01}};

// Holds a TYPEATTR until the end of its scope or, as a temporary, of the full expression. The info
// pointer is borrowed, so the ITypeInfo has to outlive this object, which still needs it to
// release the description.
struct Attr {
    explicit Attr(ITypeInfo* i) : info(i) { EXPECT_EQ(info->GetTypeAttr(&attr), S_OK); }
    ~Attr() {
        if (attr)
            info->ReleaseTypeAttr(attr);
    }
    const TYPEATTR* operator->() const { return attr; }
    ITypeInfo* info;
    TYPEATTR* attr = nullptr;
};

// Unlike Attr and Var, this keeps the HRESULT instead of expecting S_OK, so a test can also ask
// for a function that must fail. Check hr before using the arrow or Param wherever failure is
// possible.
struct Func {
    Func(ITypeInfo* i, UINT index) : info(i) { hr = info->GetFuncDesc(index, &desc); }
    ~Func() {
        if (desc)
            info->ReleaseFuncDesc(desc);
    }
    const FUNCDESC* operator->() const { return desc; }
    // There is no range check: p must be at least 0 and below cParams.
    const ELEMDESC& Param(int p) const { return desc->lprgelemdescParam[p]; }
    ITypeInfo* info;
    FUNCDESC* desc = nullptr;
    HRESULT hr = E_FAIL;
};

struct Var {
    Var(ITypeInfo* i, UINT index) : info(i) { EXPECT_EQ(info->GetVarDesc(index, &desc), S_OK); }
    ~Var() {
        if (desc)
            info->ReleaseVarDesc(desc);
    }
    const VARDESC* operator->() const { return desc; }
    ITypeInfo* info;
    VARDESC* desc = nullptr;
};

// Returns the member name followed by its parameter names, at most max in all. A failed call comes
// back as the single entry "FAILED", so tests can compare success and failure in the same way.
std::vector<std::string> Names(ITypeInfo* info, MEMBERID memid, UINT max = 16) {
    std::vector<BSTR> names(max);
    UINT count = 0;
    std::vector<std::string> out;
    if (FAILED(info->GetNames(memid, names.data(), max, &count)))
        return {"FAILED"};
    for (UINT i = 0; i < count; ++i) {
        // GetNames hands over ownership of each BSTR, so each is copied to a narrow string and
        // then freed.
        out.push_back(Narrow(names[i]));
        SysFreeString(names[i]);
    }
    return out;
}

// Follows a reference to the name of the type it means. An HREFTYPE only has meaning for the
// ITypeInfo that gave it, so pass that same info. On failure kind is left as it was.
std::string RefName(ITypeInfo* info, HREFTYPE href, TYPEKIND* kind = nullptr) {
    ComPtr<ITypeInfo> ref;
    const HRESULT hr = info->GetRefTypeInfo(href, ref.Put());
    if (FAILED(hr))
        return "FAILED";
    if (kind)
        *kind = Attr(ref.Get())->typekind;
    UniqueBstr name;
    // MEMBERID_NIL asks for the name of the type itself, not of a member.
    ref->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
    return Narrow(name.Get());
}

// Gives library name and type index as one string, such as "stdole#5", so one comparison checks
// both which library a type belongs to and where it stands there.
std::string ContainerOf(ITypeInfo* info) {
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    if (FAILED(info->GetContainingTypeLib(lib.Put(), &index)))
        return "FAILED";
    UniqueBstr name;
    lib->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr);
    return Narrow(name.Get()) + "#" + std::to_string(index);
}

// Loads a fixture from a directory of its own, with stdole2 beside it when asked.
class ShapesLibrary : public ::testing::Test {
protected:
    void Open(const char* arch = "win64", bool withStdole = true) {
        const std::string stdole = StdoleTypeLibPath();
        if (withStdole && stdole.empty())
            GTEST_SKIP() << "stdole2.tlb not installed";
        if (withStdole)
            dir.Write("stdole2.tlb", ReadBytes(stdole));
        else if (!options.systemDirectories)
            options.systemDirectories = std::vector<std::string>{};
        const std::string path =
            dir.Write("shapes.tlb", ReadBytes(FixtureLibraryPath(arch, "reader_shapes")));
        ASSERT_EQ(Load(path, lib, options), S_OK);
    }
    ComPtr<ITypeInfo> Type(const char* name) { return TypeByName(lib.Get(), name); }

    // Declared before lib, so lib is released before the folder object is destroyed.
    TempFolder dir;
    TypeLibLoadOptions options; // for Open
    ComPtr<ITypeLib> lib;
};

TEST_F(ShapesLibrary, LibraryAttributesAndDocumentation) {
    Open();
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, kLibraryId);
    EXPECT_EQ(attr->lcid, 0x409u);
    EXPECT_EQ(attr->syskind, SYS_WIN64);
    EXPECT_EQ(attr->wMajorVerNum, 3);
    EXPECT_EQ(attr->wMinorVerNum, 2);
    EXPECT_EQ(attr->wLibFlags, LIBFLAG_FHASDISKIMAGE);
    lib->ReleaseTLibAttr(attr);
    UniqueBstr name, doc, file;
    DWORD context = 0;
    // Index -1 asks for the documentation of the library itself.
    ASSERT_EQ(lib->GetDocumentation(-1, name.Put(), doc.Put(), &context, file.Put()), S_OK);
    EXPECT_EQ(Narrow(name.Get()), "ReaderShapes");
    EXPECT_EQ(Narrow(doc.Get()), "Reader shapes");
    EXPECT_EQ(context, 42u); // the library help context, header offset 0x2C
    EXPECT_EQ(Narrow(file.Get()), "shapes.hlp");
    // With 17 types the valid indexes are 0 to 16, so 17 is the first one past the end. The three
    // calls below that take an index must refuse it with the same error.
    EXPECT_EQ(lib->GetTypeInfoCount(), 17u);
    TYPEKIND kind = TKIND_MAX;
    // Index 10 is the type behind kDualId. A dual is listed under its dispatch view, hence
    // TKIND_DISPATCH.
    EXPECT_EQ(lib->GetTypeInfoType(10, &kind), S_OK);
    EXPECT_EQ(kind, TKIND_DISPATCH);
    EXPECT_EQ(lib->GetTypeInfoType(17, &kind), TYPE_E_ELEMENTNOTFOUND);
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(lib->GetTypeInfo(17, info.Put()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(lib->GetDocumentation(17, name.Put(), nullptr, nullptr, nullptr),
              TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(ShapesLibrary, EnumerationConstantsInlineAndStoredApart) {
    Open();
    const auto info = Type("Palette");
    // The values mix small, negative and large numbers, down to INT_MIN, the lowest a LONG can
    // hold, so that both ways of storing a constant are read.
    const struct {
        const char* name;
        LONG value;
    } cases[] = {{"palRed", 1}, {"palNegative", -7}, {"palBig", 200000000}, {"palTop", INT_MIN}};
    ASSERT_EQ(Attr(info.Get())->cVars, 4);
    for (UINT k = 0; k < 4; ++k) {
        Var v(info.Get(), k);
        EXPECT_EQ(v->varkind, VAR_CONST);
        EXPECT_EQ(v->memid, static_cast<MEMBERID>(0x40000000 + k));
        // The declared type of the constant and the type of its value differ: VT_INT in the
        // description, VT_I4 in the variant.
        EXPECT_EQ(v->elemdescVar.tdesc.vt, VT_INT);
        ASSERT_NE(v->lpvarValue, nullptr);
        EXPECT_EQ(v->lpvarValue->vt, VT_I4);
        EXPECT_EQ(v->lpvarValue->lVal, cases[k].value) << cases[k].name;
        EXPECT_EQ(Names(info.Get(), v->memid), std::vector<std::string>{cases[k].name});
    }
}

TEST_F(ShapesLibrary, RecordFieldsKeepTheLayoutOfTheLibrarysBitness) {
    // The offsets can be checked by hand. Fields 17 and 18 are both pointer-sized, so the grid
    // starts at 112 + 2 * 8 = 128 or at 96 + 2 * 4 = 104. The last field is a 16-byte DECIMAL,
    // which gives the sizes 200 + 16 = 216 and 176 + 16 = 192. The pointer size in the options is
    // the same in both rounds, so the difference has to come from the file.
    const struct {
        const char* arch;
        ULONG size;
        ULONG boolAt, pointerAt, gridAt, decimalAt;
    } cases[] = {{"win64", 216, 88, 112, 128, 200}, {"win32", 192, 80, 96, 104, 176}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arch);
        TearDown();
        // Lets go of the library of the previous round before Open writes shapes.tlb again and
        // loads into the same pointer.
        lib.Reset();
        Open(c.arch);
        const auto info = Type("Everything");
        EXPECT_EQ(Attr(info.Get())->cbSizeInstance, c.size);
        EXPECT_EQ(Attr(info.Get())->cVars, 24);
        EXPECT_EQ(Var(info.Get(), 13)->oInst, c.boolAt);
        EXPECT_EQ(Var(info.Get(), 17)->oInst, c.pointerAt);
        // This has to be a named Var: g below refers into its VARDESC, which is released as soon
        // as the Var goes.
        Var grid(info.Get(), 19);
        EXPECT_EQ(grid->oInst, c.gridAt);
        EXPECT_EQ(Var(info.Get(), 23)->oInst, c.decimalAt);
        EXPECT_EQ(Var(info.Get(), 23)->elemdescVar.tdesc.vt, VT_DECIMAL);
        const TYPEDESC& g = grid->elemdescVar.tdesc;
        ASSERT_EQ(g.vt, VT_CARRAY);
        EXPECT_EQ(g.lpadesc->tdescElem.vt, VT_R8);
        ASSERT_EQ(g.lpadesc->cDims, 2);
        // Bounds are listed in declared order, outermost first, so this is an array of 2 by 3
        // doubles with indexes from zero.
        EXPECT_EQ(g.lpadesc->rgbounds[0].cElements, 2u);
        EXPECT_EQ(g.lpadesc->rgbounds[1].cElements, 3u);
        EXPECT_EQ(g.lpadesc->rgbounds[1].lLbound, 0);
        Var names(info.Get(), 18);
        ASSERT_EQ(names->elemdescVar.tdesc.vt, VT_SAFEARRAY);
        // For a SAFEARRAY, lptdesc describes the element and not the array.
        EXPECT_EQ(names->elemdescVar.tdesc.lptdesc->vt, VT_BSTR);
        Var nested(info.Get(), 20);
        ASSERT_EQ(nested->elemdescVar.tdesc.vt, VT_USERDEFINED);
        TYPEKIND kind = TKIND_MAX;
        EXPECT_EQ(RefName(info.Get(), nested->elemdescVar.tdesc.hreftype, &kind), "Inner");
        EXPECT_EQ(kind, TKIND_RECORD);
    }
}

TEST_F(ShapesLibrary, UnionFieldsAllStartAtZero) {
    Open();
    const auto info = Type("Either");
    EXPECT_EQ(Attr(info.Get())->typekind, TKIND_UNION);
    for (UINT k = 0; k < 3; ++k)
        EXPECT_EQ(Var(info.Get(), k)->oInst, 0u);
}

TEST_F(ShapesLibrary, AliasesOfAliasesAreResolvedOneStepAtATime) {
    Open();
    ComPtr<ITypeInfo> info = Type("Span");
    // Each round follows one link: Span to Distance, then Distance to Meters. Only Meters, checked
    // after the loop, names a plain type. An alias resolved straight to VT_I4 would fail in the
    // first round.
    for (const char* next : {"Distance", "Meters"}) {
        // Declared outside the inner block so that Attr can release its description before info is
        // moved on to the next type.
        ComPtr<ITypeInfo> target;
        {
            Attr a(info.Get());
            ASSERT_EQ(a->typekind, TKIND_ALIAS);
            ASSERT_EQ(a->tdescAlias.vt, VT_USERDEFINED);
            EXPECT_EQ(RefName(info.Get(), a->tdescAlias.hreftype), next);
            ASSERT_EQ(info->GetRefTypeInfo(a->tdescAlias.hreftype, target.Put()), S_OK);
        }
        info = target;
    }
    EXPECT_EQ(Attr(info.Get())->tdescAlias.vt, VT_I4);
    // The temporary from Type is created before the Attr and so destroyed after it, which keeps
    // the type info alive for the release.
    EXPECT_EQ(Attr(Type("UnknownPtr").Get())->tdescAlias.vt, VT_UNKNOWN);
}

TEST_F(ShapesLibrary, ParameterFlagsOptionalLcidRetvalAndVararg) {
    Open();
    const auto info = Type("IShapeCalls");
    Func plain(info.Get(), 0);
    ASSERT_EQ(plain.hr, S_OK);
    EXPECT_EQ(plain.Param(0).paramdesc.wParamFlags, PARAMFLAG_FIN);
    EXPECT_EQ(plain.Param(1).paramdesc.wParamFlags, PARAMFLAG_FOUT);
    // An in/out string is a pointer to a BSTR, so its type takes two steps to read: VT_PTR, then
    // VT_BSTR.
    EXPECT_EQ(plain.Param(2).paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
    EXPECT_EQ(plain.Param(2).tdesc.vt, VT_PTR);
    EXPECT_EQ(plain.Param(2).tdesc.lptdesc->vt, VT_BSTR);
    Func optional(info.Get(), 2);
    // Only parameter 0 counts as optional. The lcid and retval parameters that follow it are not
    // included in the count.
    EXPECT_EQ(optional->cParamsOpt, 1);
    EXPECT_EQ(optional.Param(0).paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT);
    EXPECT_EQ(optional.Param(1).paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FLCID);
    EXPECT_EQ(optional.Param(2).paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    Func many(info.Get(), 3);
    // A count of -1 marks a vararg function, whose last parameter is a SAFEARRAY of VARIANT.
    EXPECT_EQ(many->cParamsOpt, -1);
    ASSERT_EQ(many.Param(1).tdesc.vt, VT_SAFEARRAY);
    EXPECT_EQ(many.Param(1).tdesc.lptdesc->vt, VT_VARIANT);
    Func secret(info.Get(), 7);
    EXPECT_EQ(secret->wFuncFlags, FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN);
    // The interface has functions 0 to 9. They are its own functions only: the three inherited
    // from IUnknown take up vtable slots but have no index here.
    EXPECT_EQ(Func(info.Get(), 10).hr, TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(ShapesLibrary, DefaultValuesBecomeVariants) {
    Open();
    const auto info = Type("IShapeCalls");
    Func f(info.Get(), 1);
    ASSERT_EQ(f.hr, S_OK);
    ASSERT_EQ(f->cParams, 13);
    // One row for each parameter, in order. Number rows use value and string rows use text. The
    // value is a LONGLONG because the VT_UI4 row holds 4000000000, which a signed 32-bit number
    // cannot.
    const struct {
        VARTYPE vt;
        LONGLONG value;
        const char16_t* text;
    } cases[] = {
        {VT_I4, 9, nullptr},     {VT_I4, -9, nullptr},        {VT_I4, 300000000, nullptr},
        {VT_I2, -4, nullptr},    {VT_BSTR, 0, u"text"},       {VT_BSTR, 0, u""},
        {VT_BOOL, -1, nullptr},  {VT_I4, 200000000, nullptr}, {VT_I4, 6, nullptr},
        {VT_UI1, 200, nullptr},  {VT_I1, -3, nullptr},        {VT_UI4, 4000000000LL, nullptr},
        {VT_UNKNOWN, 0, nullptr}};
    for (int p = 0; p < 13; ++p) {
        SCOPED_TRACE(p);
        const PARAMDESC& pd = f.Param(p).paramdesc;
        EXPECT_EQ(pd.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
        ASSERT_NE(pd.pparamdescex, nullptr);
        // In a 64-bit process the structure is 8 bytes for cBytes and its padding plus a 24-byte
        // VARIANT, which makes 32.
        EXPECT_EQ(pd.pparamdescex->cBytes, 32u);
        const VARIANT& v = pd.pparamdescex->varDefaultValue;
        ASSERT_EQ(v.vt, cases[p].vt);
        switch (v.vt) {
        case VT_I4:
            EXPECT_EQ(v.lVal, cases[p].value);
            break;
        case VT_I2:
        // A VARIANT_BOOL is a 16-bit value in the same place as iVal, and its true is -1, as in
        // the table.
        case VT_BOOL:
            EXPECT_EQ(v.iVal, cases[p].value);
            break;
        case VT_UI1:
            EXPECT_EQ(v.bVal, cases[p].value);
            break;
        case VT_I1:
            EXPECT_EQ(v.cVal, cases[p].value);
            break;
        case VT_UI4:
            EXPECT_EQ(v.ulVal, cases[p].value);
            break;
        case VT_BSTR:
            ASSERT_NE(v.bstrVal, nullptr);
            EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), cases[p].text);
            break;
        case VT_UNKNOWN:
            EXPECT_EQ(v.punkVal, nullptr);
            break;
        }
    }
}

TEST_F(ShapesLibrary, PropertyAccessorsShareTheNamesOfTheFirst) {
    Open();
    const auto info = Type("IShapeCalls");
    const INVOKEKIND kinds[] = {INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF};
    for (UINT k = 0; k < 3; ++k) {
        // Functions 4, 5 and 6 are the get, put and putref of one property. They share member id 7
        // and differ in invkind and vtable slot.
        Func f(info.Get(), 4 + k);
        EXPECT_EQ(f->memid, 7);
        EXPECT_EQ(f->invkind, kinds[k]);
        // Function 4 stands in slot 3 + 4 = 7 after the three IUnknown slots, so its offset is 7 *
        // 8 = 56, and the next two follow at 64 and 72.
        EXPECT_EQ(f->oVft, static_cast<SHORT>(56 + 8 * k));
    }
    EXPECT_EQ(Names(info.Get(), 7), (std::vector<std::string>{"Size", "v"}));
    // With room for one name, the list is cut to the member name and the call still succeeds. An
    // unknown member id is an error instead.
    EXPECT_EQ(Names(info.Get(), 7, 1), std::vector<std::string>{"Size"});
    EXPECT_EQ(Names(info.Get(), 12345), std::vector<std::string>{"FAILED"});
}

TEST_F(ShapesLibrary, DualDispatchViewListsTheWholeChainAsDispatchMembers) {
    Open();
    const auto info = Type("IShapeDerived");
    Attr a(info.Get());
    EXPECT_EQ(a->typekind, TKIND_DISPATCH);
    EXPECT_EQ(a->cFuncs, 13); // IUnknown 3, IDispatch 4, IShapeDual 3, own 3
    // Counts the seven slots of IUnknown and IDispatch, 7 * 8 = 56, although the view lists 13
    // functions.
    EXPECT_EQ(a->cbSizeVft, 56);
    EXPECT_EQ(a->cImplTypes, 1);
    EXPECT_EQ(a->wTypeFlags, TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FDUAL);
    HREFTYPE href = 0;
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &href), S_OK);
    EXPECT_EQ(RefName(info.Get(), href), "IDispatch");
    Func query(info.Get(), 0);
    ASSERT_EQ(query.hr, S_OK);
    EXPECT_EQ(query->funckind, FUNC_DISPATCH);
    // QueryInterface has no retval parameter, so its dispatch form returns nothing: the HRESULT is
    // not shown as a result.
    EXPECT_EQ(query->elemdescFunc.tdesc.vt, VT_VOID);
    EXPECT_EQ(query->wFuncFlags, FUNCFLAG_FRESTRICTED);
    EXPECT_EQ(Names(info.Get(), query->memid),
              (std::vector<std::string>{"QueryInterface", "riid", "ppvObj"}));
    Func area(info.Get(), 7); // inherited from the dual base
    EXPECT_EQ(area->memid, 1);
    // Area follows the 3 + 4 functions of IUnknown and IDispatch, so its index is 7 and its offset
    // 7 * 8 = 56. Its retval has become the VT_R8 result, which leaves scale as the one parameter.
    EXPECT_EQ(area->oVft, 56);
    EXPECT_EQ(area->cParams, 1);
    EXPECT_EQ(area->elemdescFunc.tdesc.vt, VT_R8);
    EXPECT_EQ(Names(info.Get(), 1), (std::vector<std::string>{"Area", "scale"}));
    EXPECT_EQ(Names(info.Get(), 2), std::vector<std::string>{"Name"});
    Func withLocale(info.Get(), 10); // retval and lcid both leave the parameter list
    EXPECT_EQ(withLocale->cParams, 1);
    EXPECT_EQ(withLocale->elemdescFunc.tdesc.vt, VT_I4);
    // This 10 is the member id of WithLocale, which happens to equal its function index above.
    EXPECT_EQ(Names(info.Get(), 10), (std::vector<std::string>{"WithLocale", "what"}));
    Func noResult(info.Get(), 11);
    EXPECT_EQ(noResult->elemdescFunc.tdesc.vt, VT_VOID);
    Func newEnum(info.Get(), 12);
    // The value -4 is DISPID_NEWENUM, the standard id for a collection's enumerator.
    EXPECT_EQ(newEnum->memid, -4);
    EXPECT_EQ(newEnum->elemdescFunc.tdesc.vt, VT_UNKNOWN);
    EXPECT_EQ(newEnum->cParams, 0);
}

TEST_F(ShapesLibrary, DualInterfaceViewKeepsTheStoredVtableFunctions) {
    Open();
    const auto dispatch = Type("IShapeDerived");
    const auto info = OtherView(dispatch.Get());
    ASSERT_TRUE(info);
    Attr a(info.Get());
    EXPECT_EQ(a->typekind, TKIND_INTERFACE);
    // The interface view lists its own functions only, while the dispatch view of the same type
    // lists 13.
    EXPECT_EQ(a->cFuncs, 3);
    // The whole vtable counts here: 3 + 4 + 3 + 3 = 13 slots of 8 bytes make 104.
    EXPECT_EQ(a->cbSizeVft, 104);
    EXPECT_EQ(a->wTypeFlags, TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL);
    EXPECT_EQ(ContainerOf(info.Get()), "ReaderShapes#11");
    Func f(info.Get(), 0);
    EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
    // This is WithLocale as stored: lcid and retval are still parameters and the result is an
    // HRESULT. The dispatch view shows the same function with one parameter.
    EXPECT_EQ(f->cParams, 3);
    // Ten slots come before it, seven from IUnknown and IDispatch and three from IShapeDual, so
    // the offset is 10 * 8 = 80.
    EXPECT_EQ(f->oVft, 80);
    EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
    HREFTYPE href = 0;
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &href), S_OK);
    TYPEKIND kind = TKIND_MAX;
    // The base of the interface view is the real parent in its interface form. The dispatch view
    // names IDispatch at the same index.
    EXPECT_EQ(RefName(info.Get(), href, &kind), "IShapeDual");
    EXPECT_EQ(kind, TKIND_INTERFACE);
    const auto back = OtherView(info.Get());
    ASSERT_TRUE(back);
    EXPECT_EQ(Attr(back.Get())->typekind, TKIND_DISPATCH);
}

TEST_F(ShapesLibrary, IdsOfNamesMatchIgnoringCaseAndGiveParameterIndexes) {
    Open();
    const auto info = Type("IShapeDerived");
    // The first name is the member and gets its id. The others are its parameters and get their
    // position from zero. An unknown parameter gets MEMBERID_NIL and fails the call, but the ids
    // already found stay filled in. If the member itself is unknown, no name gets an id.
    const struct {
        std::vector<std::u16string> names;
        HRESULT hr;
        std::vector<MEMBERID> ids;
    } cases[] = {
        {{u"WITHLOCALE", u"What"}, S_OK, {10, 0}},
        {{u"WithLocale", u"what", u"nope"}, DISP_E_UNKNOWNNAME, {10, 0, MEMBERID_NIL}},
        {{u"area", u"SCALE"}, S_OK, {1, 0}},
        {{u"QueryInterface"}, S_OK, {0x60000000}},
        {{u"Missing", u"x"}, DISP_E_UNKNOWNNAME, {MEMBERID_NIL, MEMBERID_NIL}},
    };
    for (const auto& c : cases) {
        // GetIDsOfNames takes pointers to writable text and the table is const, so the names are
        // copied. The pointers lead into copies, which must not change until the call is done.
        std::vector<std::u16string> copies = c.names;
        std::vector<LPOLESTR> names;
        for (auto& n : copies)
            names.push_back(n.data());
        // Filled with 12345, which no row expects, so an entry the call leaves unwritten is
        // noticed.
        std::vector<MEMBERID> ids(names.size(), 12345);
        EXPECT_EQ(info->GetIDsOfNames(names.data(), static_cast<UINT>(names.size()), ids.data()),
                  c.hr);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(ShapesLibrary, PureDispinterfacesAndInterfaceWrappers) {
    Open();
    const auto events = Type("DShapeEvents");
    Attr a(events.Get());
    // Only the two own methods count. The seven functions of IUnknown and IDispatch are not
    // listed, though cbSizeVft still covers them with 7 * 8 = 56.
    EXPECT_EQ(a->cFuncs, 2);
    EXPECT_EQ(a->cVars, 2);
    EXPECT_EQ(a->cbSizeVft, 56);
    Var label(events.Get(), 1);
    EXPECT_EQ(label->varkind, VAR_DISPATCH);
    EXPECT_EQ(label->wVarFlags, VARFLAG_FREADONLY);
    EXPECT_EQ(Func(events.Get(), 1)->funckind, FUNC_DISPATCH);
    // A method declared directly in a dispinterface has no vtable slot, so its offset is 0.
    EXPECT_EQ(Func(events.Get(), 1)->oVft, 0);
    HREFTYPE href = 0;
    ASSERT_EQ(events->GetRefTypeOfImplType(0, &href), S_OK);
    EXPECT_EQ(RefName(events.Get(), href), "IDispatch");
    // Index -1 is the request for the interface view of a dual. Neither dispinterface in this test
    // has one, so both must refuse it.
    EXPECT_EQ(events->GetRefTypeOfImplType(static_cast<UINT>(-1), &href), TYPE_E_ELEMENTNOTFOUND);
    const auto wrap = Type("DShapeWrap");
    // A dispinterface made from an interface lists the whole chain, with Area at index 7 and
    // offset 56 as in the dispatch view of a dual.
    EXPECT_EQ(Attr(wrap.Get())->cFuncs, 10);
    Func area(wrap.Get(), 7);
    EXPECT_EQ(area->funckind, FUNC_DISPATCH);
    EXPECT_EQ(area->oVft, 56);
    EXPECT_EQ(wrap->GetRefTypeOfImplType(static_cast<UINT>(-1), &href), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(ShapesLibrary, CoclassImplementedTypesWithFlags) {
    Open();
    const auto info = Type("Shape");
    EXPECT_EQ(Attr(info.Get())->wTypeFlags, TYPEFLAG_FAPPOBJECT | TYPEFLAG_FCANCREATE);
    // The flags are the IMPLTYPEFLAG bits: 1 is default, 2 is source and 4 is restricted, so 3
    // marks the default event source. The two duals are reported as TKIND_DISPATCH.
    const struct {
        const char* name;
        INT flags;
        TYPEKIND kind;
    } cases[] = {{"IShapeDerived", 1, TKIND_DISPATCH},
                 {"DShapeEvents", 3, TKIND_DISPATCH},
                 {"IShapeCalls", 4, TKIND_INTERFACE},
                 {"IShapeDual", 0, TKIND_DISPATCH},
                 {"IEnumVARIANT", 0, TKIND_INTERFACE}};
    for (UINT j = 0; j < 5; ++j) {
        HREFTYPE href = 0;
        // Starts at -1 so that a row expecting 0 passes only if the call really wrote the flags.
        INT flags = -1;
        ASSERT_EQ(info->GetRefTypeOfImplType(j, &href), S_OK);
        ASSERT_EQ(info->GetImplTypeFlags(j, &flags), S_OK);
        EXPECT_EQ(flags, cases[j].flags);
        TYPEKIND kind = TKIND_MAX;
        EXPECT_EQ(RefName(info.Get(), href, &kind), cases[j].name);
        EXPECT_EQ(kind, cases[j].kind);
    }
    HREFTYPE href = 0;
    INT flags = 0;
    EXPECT_EQ(info->GetRefTypeOfImplType(5, &href), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(info->GetImplTypeFlags(5, &flags), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(ShapesLibrary, ModuleEntriesByOrdinalAndByName) {
    Open();
    const auto info = Type("ShapeFunctions");
    UniqueBstr dll, entry;
    WORD ordinal = 0;
    ASSERT_EQ(info->GetDllEntry(0x60000000, INVOKE_FUNC, dll.Put(), entry.Put(), &ordinal), S_OK);
    EXPECT_EQ(Narrow(dll.Get()), "shapes.dll");
    // The function is exported by ordinal, so there is no entry name and the number 12 is returned
    // in its place.
    EXPECT_FALSE(entry);
    EXPECT_EQ(ordinal, 12);
    EXPECT_EQ(Func(info.Get(), 0)->funckind, FUNC_STATIC);
    // The member id alone is not enough: the invoke kind has to match as well.
    EXPECT_EQ(info->GetDllEntry(0x60000000, INVOKE_PROPERTYGET, dll.Put(), entry.Put(), &ordinal),
              TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(info->GetDllEntry(77, INVOKE_FUNC, dll.Put(), entry.Put(), &ordinal),
              TYPE_E_ELEMENTNOTFOUND);
    // A type that is not a module gets an error of its own, different from that for a missing
    // entry in a module.
    EXPECT_EQ(
        Type("IShapeCalls")->GetDllEntry(0x60010000, INVOKE_FUNC, dll.Put(), entry.Put(), &ordinal),
        TYPE_E_BADMODULEKIND);
}

TEST_F(ShapesLibrary, MemberDocumentationAndTheHelpFileOfTheOwningLibrary) {
    Open();
    const auto info = Type("IShapeDerived");
    UniqueBstr name, doc, file;
    DWORD context = 0;
    ASSERT_EQ(info->GetDocumentation(1, name.Put(), doc.Put(), &context, file.Put()), S_OK);
    EXPECT_EQ(Narrow(name.Get()), "Area");
    EXPECT_EQ(Narrow(doc.Get()), "Area of the shape");
    EXPECT_EQ(context, 501u);
    EXPECT_EQ(Narrow(file.Get()), "shapes.hlp");
    // QueryInterface is inherited from stdole2, so the help file is that of stdole2. The variable
    // held "shapes.hlp" before, so the check below also shows that it was replaced.
    ASSERT_EQ(info->GetDocumentation(0x60000000, name.Put(), doc.Put(), &context, file.Put()),
              S_OK);
    EXPECT_EQ(Narrow(name.Get()), "QueryInterface");
    EXPECT_FALSE(file); // stdole2 has no help file
    EXPECT_EQ(info->GetDocumentation(999, name.Put(), nullptr, nullptr, nullptr),
              TYPE_E_ELEMENTNOTFOUND);
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Narrow(name.Get()), "IShapeDerived");
}

TEST_F(ShapesLibrary, TypeInfoOfGuidGivesTheDispatchViewOfADual) {
    Open();
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kDualId, info.Put()), S_OK);
    EXPECT_EQ(Attr(info.Get())->typekind, TKIND_DISPATCH);
    EXPECT_EQ(ContainerOf(info.Get()), "ReaderShapes#10");
    EXPECT_EQ(lib->GetTypeInfoOfGuid(kLibraryId, info.Put()), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(ShapesLibrary, ImportedTypesReportTheirOwnLibrary) {
    Open();
    const auto info = Type("IShapeCalls");
    Func imported(info.Get(), 9);
    ASSERT_EQ(imported.Param(0).tdesc.vt, VT_PTR);
    // The reference belongs to IShapeCalls and has to be resolved through info, even though the
    // type it leads to lives in another library.
    const HREFTYPE href = imported.Param(0).tdesc.lptdesc->hreftype;
    ComPtr<ITypeInfo> ref;
    ASSERT_EQ(info->GetRefTypeInfo(href, ref.Put()), S_OK);
    // The index counts within stdole, not within the library that imports the type.
    EXPECT_EQ(ContainerOf(ref.Get()), "stdole#5");
}

TEST_F(ShapesLibrary, UnreachableImportFailsOnlyWhatNeedsIt) {
    Open("win64", false);
    const auto events = Type("DShapeEvents");
    HREFTYPE href = 0;
    // Handing out the reference does not load the import. Only resolving it, in the next call,
    // fails.
    ASSERT_EQ(events->GetRefTypeOfImplType(0, &href), S_OK);
    ComPtr<ITypeInfo> ref;
    EXPECT_EQ(events->GetRefTypeInfo(href, ref.Put()), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(Func(events.Get(), 0).hr, S_OK); // own dispatch members need no base
    const auto dual = Type("IShapeDual");
    // The count of 3 + 4 + 3 functions can be given without stdole2, but no function description
    // of this view can, not even that of function 7, the first one after the inherited seven.
    EXPECT_EQ(Attr(dual.Get())->cFuncs, 10);
    EXPECT_EQ(Func(dual.Get(), 0).hr, TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(Func(dual.Get(), 7).hr, TYPE_E_CANTLOADLIBRARY);
    const auto vtable = OtherView(dual.Get());
    ASSERT_TRUE(vtable);
    // The interface view lists only the functions stored in this library, so it still works.
    EXPECT_EQ(Func(vtable.Get(), 0).hr, S_OK);
    WalkEverything(lib.Get());
}

TEST_F(ShapesLibrary, RegistryLookupFindsImportsElsewhere) {
    const std::string stdole = StdoleTypeLibPath();
    if (stdole.empty())
        GTEST_SKIP() << "stdole2.tlb not installed";
    // Answers only for major version 2, with an empty string meaning not found, and counts how
    // often it is asked.
    struct Lookup : ITypeLibRegistryLookup {
        std::string FindTypeLibPath(const GUID&, WORD major, WORD, LCID) override {
            ++calls;
            return major == 2 ? path : std::string();
        }
        std::string path;
        int calls = 0;
    };
    const auto lookup = std::make_shared<Lookup>();
    lookup->path = stdole;
    options.registryLookup = lookup;
    // There is no stdole2 beside the fixture and Open sets an empty directory list, so the lookup
    // is the only way to reach the import.
    Open("win64", false);
    const auto events = Type("DShapeEvents");
    HREFTYPE href = 0;
    ASSERT_EQ(events->GetRefTypeOfImplType(0, &href), S_OK);
    EXPECT_EQ(RefName(events.Get(), href), "IDispatch");
    // The test keeps its own share of the lookup so that it can read the count here: loading the
    // library and resolving the reference took one call together.
    EXPECT_EQ(lookup->calls, 1);
}

TEST_F(ShapesLibrary, ImportsNamedWithoutAFolderAreFoundInTheSystemDirectories) {
    const std::string stdole = StdoleTypeLibPath();
    if (stdole.empty())
        GTEST_SKIP() << "stdole2.tlb not installed";
    TempFolder system;
    system.Write("stdole2.tlb", ReadBytes(stdole));
    // The first directory does not exist, so the search has to carry on to the second. Set before
    // Open, which would otherwise put in an empty list.
    options.systemDirectories = std::vector<std::string>{"/nonexistent", system.Path()};
    Open("win64", false);
    const auto events = Type("DShapeEvents");
    HREFTYPE href = 0;
    ASSERT_EQ(events->GetRefTypeOfImplType(0, &href), S_OK);
    EXPECT_EQ(RefName(events.Get(), href), "IDispatch");
    ComPtr<ITypeLib> bare;
    // The name has no folder, so the loader itself falls back to the same directories.
    EXPECT_EQ(Load("stdole2.tlb", bare, options), S_OK);
    EXPECT_EQ(Load("missing-library.tlb", bare, options), TYPE_E_CANTLOADLIBRARY);
}

TEST_F(ShapesLibrary, ProcessPointerSizeSetsTheVtableUnits) {
    // Offsets and the dispatch vtable follow the process: 3 slots give 24 or 12, and 7 slots give
    // 56 or 28. The interface vtable size follows the file: 13 slots give 104 for win64 and 52 for
    // win32, whatever the process. The instance size is 4 only when both use 4-byte pointers. The
    // default value takes 8 + 24 = 32 bytes, or 8 + 16 = 24 with a 16-byte VARIANT.
    const struct {
        const char* arch;
        int pointerSize;
        SHORT firstOwnOvft;
        WORD interfaceVft, dispatchVft;
        ULONG interfaceSize, defaultBytes;
    } cases[] = {{"win64", 8, 24, 104, 56, 8, 32},
                 {"win64", 4, 12, 104, 28, 8, 24},
                 {"win32", 8, 24, 52, 56, 8, 32},
                 {"win32", 4, 12, 52, 28, 4, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arch) + " " + std::to_string(c.pointerSize));
        lib.Reset();
        // Has to be set before Open, which passes the options to the load.
        options.pointerSize = c.pointerSize;
        Open(c.arch);
        const auto calls = Type("IShapeCalls");
        Attr a(calls.Get());
        EXPECT_EQ(a->cbSizeVft, c.interfaceVft);
        EXPECT_EQ(a->cbSizeInstance, c.interfaceSize);
        EXPECT_EQ(Func(calls.Get(), 0)->oVft, c.firstOwnOvft);
        EXPECT_EQ(Func(calls.Get(), 1).Param(0).paramdesc.pparamdescex->cBytes, c.defaultBytes);
        EXPECT_EQ(Attr(Type("IShapeDual").Get())->cbSizeVft, c.dispatchVft);
        EXPECT_EQ(Func(Type("IShapeDual").Get(), 7)->oVft, 7 * c.pointerSize);
    }
}

TEST_F(ShapesLibrary, DescriptionsOutliveTheirTypeInfoReleaseOrder) {
    Open();
    // Many descriptions held at once, released in another order than taken.
    const auto info = Type("IShapeDerived");
    std::vector<FUNCDESC*> held;
    // 13 is the function count of the dispatch view, so every function description is held at
    // once.
    for (UINT k = 0; k < 13; ++k) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(k, &f), S_OK);
        held.push_back(f);
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        info->ReleaseFuncDesc(*it);
    // Releasing null must be accepted, and the walk after it checks that the library still works
    // once all descriptions are back.
    info->ReleaseFuncDesc(nullptr);
    WalkEverything(lib.Get());
}

} // namespace
