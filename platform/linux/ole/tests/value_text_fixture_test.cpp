// Texts of the constants and parameter defaults stored in fixtures/idl/oleauto_values.idl,
// read back through the type-library reader; the expected texts are what the reference
// service gave for the same library.
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that constants and parameter defaults read from a compiled type library convert to the
// expected strings. The test loads the library, takes the variables of type info 0 and the
// functions of type info 1, turns each stored VARIANT into text through VariantChangeType, and
// compares whole lists, so order and count matter as well as content.
const std::vector<std::u16string> kConstantTexts = {
    u"0",        u"1",         u"-1",         u"-5",          u"67108863",
    u"67108864", u"100000000", u"2147483647", u"-2147483648", u"-1",
};

// Row f belongs to function f of type info 1. In the third row, 1000000 stays positional while
// 1E+07 takes exponent form, since its exponent reaches the seven-digit precision. In the last
// row, tab\\there means a backslash followed by t, not a tab character.
const std::vector<std::vector<std::u16string>> kDefaultTexts = {
    {u"-2", u"255", u"-32768", u"65535", u"-100000000", u"4294967295", u"-7", u"4000000000"},
    {u"-1", u"0", u"1"},
    {u"0.1", u"1E+20", u"1.500041E-07", u"-2.5", u"1.234568E+08", u"0.0001", u"1E+07", u"1000000",
     u"3.141593", u"0", u"0", u"INF", u"NAN", u"1.401298E-45"},
    {u"plain", u"say \"hi\"", u"", u"tab\\there", u"back\\slash"},
};

std::u16string TextOf(const VARIANT& value) {
    VARIANT text;
    VariantInit(&text);
    // The marker equals no expected text, so a failed conversion shows up as a mismatch in the
    // list.
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return u"<failed>";
    std::u16string result(text.bstrVal, SysStringLen(text.bstrVal));
    VariantClear(&text);
    return result;
}

ComPtr<ITypeInfo> TypeInfoAt(ITypeLib* lib, UINT index) {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(lib->GetTypeInfo(index, info.Put()), S_OK);
    return info;
}

std::vector<std::u16string> ConstantTexts(ITypeInfo* info, WORD count) {
    std::vector<std::u16string> texts;
    for (UINT i = 0; i < count; ++i) {
        VARDESC* var = nullptr;
        if (FAILED(info->GetVarDesc(i, &var)))
            continue;
        // The value belongs to the VARDESC, so its text is copied out before the release below.
        if (var->varkind == VAR_CONST && var->lpvarValue)
            texts.push_back(TextOf(*var->lpvarValue));
        info->ReleaseVarDesc(var);
    }
    return texts;
}

std::vector<std::u16string> DefaultTexts(ITypeInfo* info, UINT index) {
    std::vector<std::u16string> texts;
    FUNCDESC* func = nullptr;
    if (FAILED(info->GetFuncDesc(index, &func)))
        return texts;
    for (SHORT p = 0; p < func->cParams; ++p) {
        const PARAMDESC& param = func->lprgelemdescParam[p].paramdesc;
        // Parameters without a default add nothing, so a position in the result need not be the
        // parameter's index.
        if ((param.wParamFlags & PARAMFLAG_FHASDEFAULT) && param.pparamdescex)
            texts.push_back(TextOf(param.pparamdescex->varDefaultValue));
    }
    info->ReleaseFuncDesc(func);
    return texts;
}

class ValueTexts : public testing::TestWithParam<const char*> {};

TEST_P(ValueTexts, MatchTheReference) {
    const std::string path = tarvik::test::FixtureLibraryPath(GetParam(), "oleauto_values");
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLib(FromAnsi(path).c_str(), lib.Put()), S_OK) << path;

    ComPtr<ITypeInfo> numbers = TypeInfoAt(lib.Get(), 0);
    ASSERT_TRUE(numbers);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(numbers->GetTypeAttr(&attr), S_OK);
    // Copied out because attr must not be read after ReleaseTypeAttr.
    const WORD cVars = attr->cVars;
    numbers->ReleaseTypeAttr(attr);
    EXPECT_EQ(ConstantTexts(numbers.Get(), cVars), kConstantTexts);

    ComPtr<ITypeInfo> defaults = TypeInfoAt(lib.Get(), 1);
    ASSERT_TRUE(defaults);
    for (UINT f = 0; f < kDefaultTexts.size(); ++f)
        EXPECT_EQ(DefaultTexts(defaults.Get(), f), kDefaultTexts[f]) << "function " << f;
}

// Both libraries must give identical texts.
INSTANTIATE_TEST_SUITE_P(BothBitnesses, ValueTexts, testing::Values("win32", "win64"));

} // namespace
