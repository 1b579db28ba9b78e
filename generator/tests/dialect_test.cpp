// The generation pass over a dialect other than Fortran 90: every text the shared writers
// write, the support-module names, the type spellings and the wrapper bodies come from the
// dialect the generator is given.
#include "generator/fortran_text.h"
#include "generator/tests/table_builder.h"

#include <gtest/gtest.h>

using namespace tarvik;

using namespace gentest;

namespace {

// A dialect that differs from Fortran 90 just enough to be recognised in the output. It starts
// from the Fortran 90 templates and replaces four of them, and it gives its own answers for module
// names, type spellings, header lines and wrapper bodies. Any Fortran 90 wording left in a
// replaced place then shows that a shared writer did not ask the dialect.
class SecondDialect final : public Dialect {
public:
    // The whole set is copied first, so templates that are not replaced below keep their Fortran
    // 90 text.
    SecondDialect() : m_templates(Fortran90().Templates()) {
        // An @word is a placeholder and square brackets enclose an optional part. This header has
        // no leading tabs, unlike the Fortran 90 one, which lets the test tell the two apart.
        m_templates.moduleHeader = "\nMODULE @modulename\n[USE @use\n][IMPLICIT @NONE\n]";
        m_templates.endModule = "END MODULE\n";
        m_templates.interfaceOpening = "ABSTRACT INTERFACE\n";
        m_templates.interfacesHeading = "! Abstract interfaces\n";
    }

    const ModuleTemplates& Templates() const override { return m_templates; }
    const SupportModuleNames& SupportModules() const override {
        // Static, because the function returns a reference that must outlive the call.
        static constexpr SupportModuleNames kNames{"WINTYPES", "COMCALLS", "AUTOCALLS"};
        return kNames;
    }
    const char* PointerSizedInteger() const override { return "INTEGER(C_INTPTR_T)"; }
    std::string TypeText(const CFortranType& type) const override {
        // The qualification is needed: a plain TypeText would find this member and call itself
        // without end. The comparison is with the whole text, so other spellings, such as
        // INTEGER(2), pass through as they are.
        const std::string text = tarvik::TypeText(type);
        return text == "INTEGER(4)" ? "INTEGER(C_INT32_T)" : text;
    }
    const char* StringConstantType() const override { return "CHARACTER(KIND=C_CHAR, LEN=*)"; }
    std::string HeaderLines(HeaderSubject, std::string_view source) const override {
        return "! from " + std::string(source) + "\n";
    }
    void WriteComBody(CModuleGenerator& generator, CModuleEntry*, const CSymbolTableFunction&,
                      const std::string& procName, bool) const override {
        // One comment line stands in for the body, enough to show which writer was chosen and the
        // name it was given.
        generator.WriteTemplate("! call @name\n", {{"name", procName}});
    }
    void WriteAutomationBody(CModuleGenerator& generator, CModuleEntry*,
                             const CSymbolTableFunction&, const std::string& procName,
                             bool hasResult) const override {
        // A member without a result passes an empty value for the bracketed part, so the line also
        // shows whether hasResult arrived.
        generator.WriteTemplate("! invoke @name[ for @result]\n",
                                {{"name", procName}, {"result", hasResult ? "a result" : ""}});
    }

private:
    // Held by value because Templates() hands out a reference to it; it lives as long as the
    // dialect.
    ModuleTemplates m_templates;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(SecondDialect, SharedWritersTakeEveryTextFromTheDialect) {
    CSymbolTable table;
    AddInterface(table, "IShape", "{00000000-0000-0000-0000-000000000001}");
    // One function of each kind, so both body writers are reached. Offset 12 is the fourth slot
    // with 4-byte pointers, after the three of IUnknown.
    AddFunction(table, {.procName = "IShape_Draw", .kind = FUNC_PUREVIRTUAL, .oVft = 12});
    AddFunction(table, {.procName = "IShape_GetCount",
                        .kind = FUNC_DISPATCH,
                        .result = Base(VT_I4),
                        .invkind = INVOKE_PROPERTYGET,
                        .member = "Count"});
    AddFunction(table, {.procName = "Locate", .kind = FUNC_STATIC, .result = Ptr(Base(VT_I4))});
    AddFunction(table, {.procName = "Move",
                        .kind = FUNC_STATIC,
                        .params = {{.name = "steps", .type = Base(VT_I4)}}});
    AddEnum(table, "Limits",
            {{.name = "kMost", .value = -1, .type = VT_UI4},
             {.name = "kName", .type = VT_BSTR, .text = "shape"}});
    AddRecord(table, "POINT", 8, {{"x", Base(VT_I4), 0}, {"y", Base(VT_I4), 4}});
    SecondDialect dialect;
    CapturingGenerator gen(dialect);
    // The header is passed in as finished text; HeaderLines ignores its subject here, so an empty
    // one will do. The assertion stops the test on failure, since everything after it reads the
    // finished module.
    ASSERT_EQ(gen.GenerateModule("LIB", "lib", dialect.HeaderLines({}, "lib.tlb"), table, 1), 1)
        << gen.text;
    const std::string& text = gen.text;

    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // these lines.
    EXPECT_EQ(text.rfind("! lib.f90\n\n! from lib.tlb\n", 0), 0u) << text;
    EXPECT_TRUE(
        Has(text,
            "\nMODULE LIB\nUSE LIB_TYPES\n\t\tUSE WINTYPES\n\t\tUSE AUTOCALLS\n\t\tUSE COMCALLS\n"))
        << text;
    // The tabs matter: MODULE and INTERFACE appear in this dialect too, but not with the
    // indentation of the Fortran 90 templates.
    for (const char* f90 : {"KFWINTY", "KFCOM", "KFAUTO", "\tMODULE", "\t\tINTERFACE\n"})
        EXPECT_FALSE(Has(text, f90)) << f90 << "\n" << text;
    EXPECT_TRUE(Has(text, "! Abstract interfaces\nABSTRACT INTERFACE\n")) << text;
    // A pointer result is returned as an address, so the function takes the dialect's
    // pointer-sized integer.
    EXPECT_TRUE(Has(text, "INTEGER(C_INTPTR_T) FUNCTION Locate(")) << text;
    EXPECT_TRUE(Has(text, "\t\t\t\tINTEGER(C_INT32_T), INTENT(IN)\t:: steps\t")) << text;
    EXPECT_TRUE(Has(text, "\t\t\t\tINTEGER(C_INT32_T) :: y\t")) << text;
    // The constant keeps the form of its mapped kind: the bits of an unsigned value as signed.
    EXPECT_TRUE(Has(text, "INTEGER(C_INT32_T), PARAMETER ::\tkMost = -1\t")) << text;
    EXPECT_TRUE(Has(text, "CHARACTER(KIND=C_CHAR, LEN=*), PARAMETER ::\tkName = \"shape\""))
        << text;
    // The COM body receives the wrapper's name, which carries a $ in front, while the Automation
    // body below receives the plain name.
    EXPECT_TRUE(Has(text, "! call $IShape_Draw\n")) << text;
    EXPECT_TRUE(Has(text, "! invoke IShape_GetCount for a result\n")) << text;
    // "END MODULE\n" is 11 characters long, and nothing may follow it.
    EXPECT_EQ(text.substr(text.size() - 11), "END MODULE\n") << text;
}
