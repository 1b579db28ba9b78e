// The standard dialect's own generator: names chosen once in its alphabet (unique without
// regard to case in each scope, the original in a comment), its type mapping from the type
// descriptions, and the printer's indentation and continuation.
#include "generator/f2003/c_types.h"
#include "generator/f2003/fortran2003_generator.h"
#include "generator/line_continuation.h"
#include "generator/printer.h"
#include "generator/tests/fixture_table.h"
#include "generator/tests/table_builder.h"
#include "symtab/type_desc.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

using namespace tarvik;
using namespace gentest;

namespace {

// Checks the text that CFortran2003Generator writes and the functions it draws on. Module tests
// build a symbol table by hand or read a fixture for one architecture and type kind, pass it to
// GenerateStandard, which gathers the output in one string through AppendSink, and then search
// that string for declarations or collect the names in it. The mapping, constant and printer tests
// call their functions directly and need no module. Many expected strings include line breaks and
// leading spaces, so a change of layout fails them as surely as a change of wording.
std::string GenerateStandard(CSymbolTable& table, BOOL procedures = 1,
                             SYSKIND sysKind = SYS_WIN64) {
    CFortran2003Generator gen;
    std::string text;
    gen.SetFixedDate(true);
    gen.SetSysKind(sysKind);
    gen.SetOutput(&AppendSink, &text);
    EXPECT_EQ(gen.GenerateModule("LIB", "lib", "", table, procedures), 1) << text;
    return text;
}

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 may have.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Strips leading spaces only. A blank line gives an empty string, since substr would throw if it
// were given npos as its start.
std::string Trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

// The names each scope of the module declares more than once, compared without case: a
// scope is a module, a derived type, an interface body or a procedure; a declaration is a line
// with "::", its name the word after it.
std::vector<std::string> NamesDeclaredTwice(const std::string& text) {
    std::vector<std::string> twice;
    // A stack of name counts, innermost scope last. The first map stands for text outside a module
    // and is not popped, so scopes.back() is valid on every line.
    std::vector<std::map<std::string, int>> scopes(1);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string statement = Upper(Trimmed(line));
        // The prefixes are chosen so that a declaration opens nothing: "TYPE, BIND" starts a
        // derived type, while "TYPE(VARIANT) :: x" is a field or argument. END lines begin with
        // another word and do not match either. The heading's own name is not counted in any
        // scope.
        const bool opens = statement.starts_with("MODULE ") || statement.starts_with("TYPE, BIND") ||
                           statement.starts_with("FUNCTION ") ||
                           statement.starts_with("SUBROUTINE ");
        if (opens) {
            scopes.emplace_back();
            continue;
        }
        // Leaving a scope drops its counts, so two procedures may both declare an argument of the
        // same name. The size check keeps the outermost map in place if the text has more END
        // lines than headings.
        if ((statement.starts_with("END TYPE") || statement.starts_with("END FUNCTION") ||
             statement.starts_with("END SUBROUTINE") || statement == "END MODULE") &&
            scopes.size() > 1) {
            scopes.pop_back();
            continue;
        }
        const std::size_t colons = statement.find(" :: ");
        // The test for "!" keeps a comment that happens to contain " :: " from counting as a
        // declaration.
        if (colons == std::string::npos || statement.starts_with("!"))
            continue;
        std::string name = statement.substr(colons + 4);
        // The name ends at the first blank, "=", "(" or comma: from "INTEGER(C_INT), PARAMETER ::
        // U_ALPHA = 1" comes "U_ALPHA". With no such character, find_first_of gives npos and the
        // whole rest is the name.
        name = name.substr(0, name.find_first_of(" =(,"));
        // Comparing with exactly 2 reports a name once per scope, even when it is declared three
        // times or more.
        if (++scopes.back()[name] == 2)
            twice.push_back(name);
    }
    return twice;
}

TEST(StandardNames, LibraryNamesThatTheDialectWritesAlikeGetTwoNames) {
    CSymbolTable table;
    // A Fortran name cannot begin with an underscore, so _Alpha becomes U_Alpha and meets the
    // second member. The third differs from that only in case, which Fortran ignores, so all three
    // would end up as one name.
    AddEnum(table, "Letters", {{"_Alpha", 1}, {"U_Alpha", 2}, {"u_alpha", 3}});
    AddRecord(table, "Pair", 8,
              {{"_first", Base(VT_I4), 0}, {"U_first", Base(VT_I4), 4}});
    const std::string text = GenerateStandard(table);
    EXPECT_EQ(NamesDeclaredTwice(text), std::vector<std::string>{}) << text;
    EXPECT_NE(text.find("INTEGER(C_INT), PARAMETER :: U_Alpha = 1\n"), std::string::npos) << text;
    // The later names change, with the library's name in a comment above.
    EXPECT_NE(text.find("    ! Original name: U_Alpha\n    INTEGER(C_INT), PARAMETER :: "
                        "Letters_U_Alpha = 2\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("! Original name: u_alpha\n"), std::string::npos) << text;
    // Fields settle a clash in another way than enumerators: the later field gets an underscore at
    // its end, where the later enumerator gets the enumeration's name in front.
    EXPECT_NE(text.find("        INTEGER(C_INT) :: U_first\n        ! Original name: U_first\n"
                        "        INTEGER(C_INT) :: U_first_\n"),
              std::string::npos)
        << text;
    // Standard Fortran names are made of letters, digits and underscores only, so a dollar sign
    // anywhere in this module would mean that a name was left outside the alphabet.
    EXPECT_EQ(text.find('$'), std::string::npos) << text;
}

TEST(StandardNames, ArgumentsThatWouldHideWhatTheBodyUsesGetAnUnderscore) {
    CSymbolTable table;
    AddInterface(table, "IThing", "{6D2B0301-9F2C-4D8E-8B21-0123456789AB}");
    Function method;
    method.procName = "IThing_Take";
    method.kind = FUNC_PUREVIRTUAL;
    // Each argument has its own reason to change: _len turns into U_len and so pushes U_len on to
    // U_len_, RESULT_ is already the function's result variable, and merge is the name of a
    // Fortran intrinsic.
    method.params = {{"_len", Base(VT_I4)}, {"U_len", Base(VT_I4)}, {"RESULT_", Base(VT_I4)},
                     {"merge", Base(VT_I4)}};
    AddFunction(table, method);
    const std::string text = GenerateStandard(table);
    EXPECT_EQ(NamesDeclaredTwice(text), std::vector<std::string>{}) << text;
    EXPECT_NE(text.find("FUNCTION IThing_Take(OBJECT_, U_len, U_len_, RESULT__, merge_) "
                        "RESULT(RESULT_)\n"),
              std::string::npos)
        << text;
}

// The names of the procedures and interface bodies the module declares, in upper case.
std::vector<std::string> ProcedureNames(const std::string& text) {
    // Keeps duplicates and the order of the text, so that a caller can find a clash by comparing
    // the length of the list with that of a set made from it.
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string statement = Upper(Trimmed(line));
        for (const std::string_view kind : {"FUNCTION ", "SUBROUTINE "}) {
            // The name runs from the end of the keyword to the opening parenthesis: "FUNCTION
            // ITHING_GO(OBJECT_)" gives "ITHING_GO". END FUNCTION lines do not start with the
            // keyword and are passed over.
            if (statement.starts_with(kind))
                names.push_back(statement.substr(kind.size(),
                                                 statement.find('(') - kind.size()));
        }
    }
    return names;
}

TEST(StandardNames, AWrapperAndTheInterfaceBehindItClashWithNoOtherProcedure) {
    CSymbolTable table;
    AddInterface(table, "IThing", "{6D2B0302-9F2C-4D8E-8B21-0123456789AB}");
    Function go;
    go.procName = "IThing_Go";
    // Offsets are in bytes. With the 8-byte pointers of the default SYS_WIN64, 24 is slot 3, the
    // first after the three methods of IUnknown, and 32 is the slot after it.
    go.oVft = 24;
    AddFunction(table, go);
    go.procName = "ithing_go_"; // the first one's interface but for case
    go.oVft = 32;
    go.params = {{"value", Base(VT_I4)}}; // a signature of its own: an interface of its own
    AddFunction(table, go);
    const std::string text = GenerateStandard(table);
    const std::vector<std::string> names = ProcedureNames(text);
    // Two wrappers and two interface bodies make four names. This has to be an ASSERT: had the
    // methods shared one interface, or had a heading not been recognised, the check for uniqueness
    // below could pass without testing the clash.
    ASSERT_EQ(names.size(), 4u) << text;
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << text;
}

std::string FixtureModule(const std::string& arch, TYPEKIND kind) {
    CSymbolTable table;
    ReadFixture(arch, "gen_alphabet", kind, table);
    // Passes on the system kind that the table holds after reading, as the default of
    // GenerateStandard would write the win32 fixture for 64 bits.
    return GenerateStandard(table, 1, table.GetSysKind());
}

TEST(StandardNames, FixtureModulesDeclareEachNameOncePerScope) {
    // GTEST_SKIP returns from the test, so a machine without widl reports it as skipped rather
    // than failed.
    if (!std::filesystem::exists(test::FixtureLibraryPath("win64", "gen_alphabet")))
        GTEST_SKIP() << "gen_alphabet.tlb was not built (widl missing)";
    for (const char* arch : {"win32", "win64"}) {
        for (const TYPEKIND kind : {TKIND_INTERFACE, TKIND_DISPATCH}) {
            SCOPED_TRACE(std::string(arch) + (kind == TKIND_INTERFACE ? " COM" : " AUTO"));
            const std::string text = FixtureModule(arch, kind);
            EXPECT_EQ(NamesDeclaredTwice(text), std::vector<std::string>{}) << text;
            // The fixture must come out with the same names as the hand-made enumeration above,
            // which ties the reader's tables to the ones built in the tests.
            EXPECT_NE(text.find(":: U_Alpha = 1"), std::string::npos) << text;
            EXPECT_NE(text.find(":: Letters_U_Alpha = 2"), std::string::npos) << text;
        }
    }
}

// ---- Defaulted and optional arguments, outputs after a failure ----

std::string DefaultsModule(const std::string& arch, TYPEKIND kind) {
    CSymbolTable table;
    ReadFixture(arch, "gen_defaults", kind, table);
    return GenerateStandard(table, 1, table.GetSysKind());
}

// A plain substring search, so an expected text may be just the start of a line: "scale_V_ = 2.5"
// is also found where a kind or exponent follows the number.
bool Holds(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
}

// The library counts no optional argument for OpenText and Remove: each argument's own flags
// make it OPTIONAL, enumerations too, and the wrapper passes the default when it is absent.
TEST(StandardDefaults, EveryArgumentWithADefaultIsOptionalAndGetsItsDefault) {
    if (!std::filesystem::exists(test::FixtureLibraryPath("win64", "gen_defaults")))
        GTEST_SKIP() << "gen_defaults.tlb was not built (widl missing)";
    // These declarations are expected for COM and for Automation alike, because the caller sees
    // the same optional arguments whichever way the wrapper makes its call.
    const char* const optional[] = {
        "INTEGER(C_INT), INTENT(IN), OPTIONAL :: mode",
        "LOGICAL, INTENT(IN), OPTIONAL :: create",
        "INTEGER(C_INT), INTENT(IN), OPTIONAL :: format",
        "LOGICAL, INTENT(IN), OPTIONAL :: force",
        "REAL(C_FLOAT), INTENT(IN), OPTIONAL :: scale",
        "INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: offset",
        "CHARACTER(LEN=*), INTENT(IN), OPTIONAL :: unit",
        "INTEGER(C_INT64_T), INTENT(IN), OPTIONAL :: big",
        "TYPE(VARIANT), INTENT(IN), OPTIONAL :: label",
        "INTEGER(C_INT), INTENT(IN), OPTIONAL :: count",
    };
    // What the COM wrapper stores when an argument is absent. A VARIANT_BOOL is 16 bits wide,
    // hence 0_C_SHORT for a LOGICAL argument; a string has to be converted to a BSTR first; and
    // the VARIANT argument gets OPTIONAL_VARIANT instead of a value.
    const char* const absentValues[] = {
        "mode_V_ = 1",     "create_V_ = 0_C_SHORT", "format_V_ = -2",
        "force_V_ = 0_C_SHORT", "scale_V_ = 2.5",   "offset_V_ = -40",
        "unit_BSTR_ = ConvertStringToBSTR(\"cm\")", "big_V_ = 0",
        "label_V_ = OPTIONAL_VARIANT", "count_V_ = 3",
    };
    for (const char* arch : {"win32", "win64"}) {
        for (const TYPEKIND kind : {TKIND_INTERFACE, TKIND_DISPATCH}) {
            SCOPED_TRACE(std::string(arch) + (kind == TKIND_INTERFACE ? " COM" : " AUTO"));
            const std::string text = DefaultsModule(arch, kind);
            for (const char* line : optional)
                EXPECT_TRUE(Holds(text, line)) << line << "\n" << text;
            // The required argument is the counterexample. An OPTIONAL attribute would stand
            // between INTENT(IN) and the colons, so this text cannot match an optional
            // declaration.
            EXPECT_TRUE(Holds(text, "CHARACTER(LEN=*), INTENT(IN) :: fileName")) << text;
            // A COM call has a fixed argument list, so the wrapper must supply each default
            // itself. An Automation call names its arguments, and the wrapper can simply not add
            // one that is absent.
            if (kind == TKIND_INTERFACE) {
                for (const char* line : absentValues)
                    EXPECT_TRUE(Holds(text, line)) << line << "\n" << text;
            } else {
                // The server gives an argument left out its default.
                EXPECT_TRUE(Holds(text, "IF (PRESENT(mode)) CALL AUTOAddArg(ARGS_, \"$ARG2\", mode)"))
                    << text;
            }
        }
    }
}

TEST(StandardDefaults, OutputsAreEmptyAfterAFailedCall) {
    if (!std::filesystem::exists(test::FixtureLibraryPath("win64", "gen_defaults")))
        GTEST_SKIP() << "gen_defaults.tlb was not built (widl missing)";
    for (const char* arch : {"win32", "win64"}) {
        SCOPED_TRACE(arch);
        const std::string com = DefaultsModule(arch, TKIND_INTERFACE);
        // After the call: a handle, an integer, a record.
        EXPECT_TRUE(Holds(com, "IF (RESULT_ < 0) THEN\n            stream = 0\n")) << com;
        EXPECT_TRUE(Holds(com, "IF (RESULT_ < 0) THEN\n            total = 0\n")) << com;
        // A record has no literal for zero. SPREAD makes an array of as many zero bytes as the
        // record occupies, and TRANSFER reads those bytes as a value of the record's type.
        EXPECT_TRUE(Holds(com, "wide = TRANSFER(SPREAD(0_C_INT8_T, 1, C_SIZEOF(wide)), wide)"))
            << com;
        // Before the call, which writes the outputs only when it succeeds.
        const std::string automation = DefaultsModule(arch, TKIND_DISPATCH);
        // The line break is part of the match: RESULT_ must be cleared directly before the
        // argument list is allocated, and so ahead of the call.
        EXPECT_TRUE(Holds(automation, "RESULT_ = 0\n        ARGS_ = AUTOAllocateInvokeArgs()"))
            << automation;
    }
}

// Sheet holds a union by an alias and by its name, and a short[2][3]: the union is its bytes
// and the array has C's shape, so the record has the library's layout on both widths.
TEST(StandardDefaults, UnionFieldsAndArraysOfTwoDimensionsKeepTheirBytes) {
    if (!std::filesystem::exists(test::FixtureLibraryPath("win64", "gen_defaults")))
        GTEST_SKIP() << "gen_defaults.tlb was not built (widl missing)";
    for (const char* arch : {"win32", "win64"}) {
        SCOPED_TRACE(arch);
        const std::string text = DefaultsModule(arch, TKIND_INTERFACE);
        EXPECT_TRUE(Holds(text, "! A union of 8 bytes, declared as its bytes: TRANSFER reads a "
                                "member.\n        INTEGER(C_INT64_T), DIMENSION(1) :: first\n"))
            << text;
        // Reversing the bounds keeps each element at its place. In C, grid[1][2] is element 1 * 3
        // + 2 = 5 counted from zero; in Fortran, grid(3, 2) is (3 - 1) + (2 - 1) * 3 = 5.
        EXPECT_TRUE(Holds(text, "INTEGER(C_SHORT), DIMENSION(3, 2) :: grid\n")) << text;
        EXPECT_TRUE(Holds(text, "INTEGER(C_INT64_T), DIMENSION(1) :: last\n")) << text;
    }
}

TEST(StandardDefaults, EmptyValuesAndConstantsOfEachType) {
    // Pairs of a declared type and its empty value. The variable's name, here x, appears only in
    // the result for a derived type; an array takes a scalar 0, which Fortran assigns to each
    // element.
    const std::pair<const char*, const char*> empties[] = {
        {"INTEGER(C_INTPTR_T)", "0"},      {"REAL(C_DOUBLE), DIMENSION(:)", "0"},
        {"LOGICAL", ".FALSE."},            {"CHARACTER(LEN=*)", "' '"},
        {"TYPE(VARIANT)", "VARIANT()"},
        {"TYPE(POINT)", "TRANSFER(SPREAD(0_C_INT8_T, 1, C_SIZEOF(x)), x)"},
    };
    for (const auto& [type, empty] : empties)
        EXPECT_EQ(f2003::EmptyValue(type, "x"), empty) << type;
    // Fortran has no unsigned integers, so values past the signed range wrap to the same bits:
    // 4000000000 in four bytes is 4000000000 - 4294967296 = -294967296. The lowest 64-bit value is
    // written as a subtraction because Fortran reads the minus sign as an operator, and
    // 9223372036854775808 alone does not fit the kind. Text that is no number comes back
    // unchanged.
    const std::tuple<const char*, f2003::ConstantStorage, const char*> constants[] = {
        {"-7", {8, false}, "-7_C_INT64_T"},
        {"5000000000", {8, false}, "5000000000_C_INT64_T"},
        {"18446744073709551615", {8, false}, "-1_C_INT64_T"},
        {"-9223372036854775808", {8, false}, "(-9223372036854775807_C_INT64_T - 1_C_INT64_T)"},
        {"not a number", {8, false}, "not a number"},
        {"4000000000", {4, false}, "-294967296"},
        {"2.5", {0, true}, "2.5D0"},
    };
    for (const auto& [text, storage, expected] : constants)
        EXPECT_EQ(f2003::ConstantText(text, storage), expected) << text;
}

// ---- Type mapping ----

struct MappingCase {
    const char* what;
    Type type;
    // The same type can map differently by use: with kStorageOptions a byte is a character and a
    // safe array a handle, with kResultOptions a byte is an integer, and with the default options
    // a safe array is an array.
    FortranTypeOptions options;
    const char* expected;
};

TEST(StandardTypes, KindsComeFromTheTypeDescriptions) {
    // Signed and unsigned types share a kind, as only the width can be expressed. A pointer maps
    // to what it points to, and a type that is not recognised falls back to an integer the size of
    // a pointer.
    const MappingCase cases[] = {
        {"short", Base(VT_I2), kStorageOptions, "INTEGER(C_SHORT)"},
        {"unsigned short", Base(VT_UI2), kStorageOptions, "INTEGER(C_SHORT)"},
        {"long", Base(VT_I4), kStorageOptions, "INTEGER(C_INT)"},
        {"int", Base(VT_INT), kStorageOptions, "INTEGER(C_INT)"},
        {"HRESULT", Base(VT_HRESULT), kStorageOptions, "INTEGER(C_INT)"},
        {"float", Base(VT_R4), kStorageOptions, "REAL(C_FLOAT)"},
        {"double", Base(VT_R8), kStorageOptions, "REAL(C_DOUBLE)"},
        {"VARIANT_BOOL", Base(VT_BOOL), kStorageOptions, "INTEGER(C_SHORT)"},
        {"VARIANT", Base(VT_VARIANT), kStorageOptions, "TYPE(VARIANT)"},
        {"a byte", Base(VT_UI1), kStorageOptions, "CHARACTER(KIND=C_CHAR)"},
        {"a byte as a result", Base(VT_UI1), kResultOptions, "INTEGER(C_INT8_T)"},
        {"BSTR as a handle", Base(VT_BSTR), kStorageOptions, "INTEGER(C_INTPTR_T)"},
        {"IDispatch*", Base(VT_DISPATCH), kStorageOptions, "INTEGER(C_INTPTR_T)"},
        {"hyper", Base(VT_I8), kStorageOptions, "INTEGER(C_INT64_T)"},
        {"unsigned hyper", Base(VT_UI8), kStorageOptions, "INTEGER(C_INT64_T)"},
        {"CY", Base(VT_CY), kStorageOptions, "INTEGER(C_INT64_T)"},
        {"DATE", Base(VT_DATE), kStorageOptions, "REAL(C_DOUBLE)"},
        {"SCODE", Base(VT_ERROR), kStorageOptions, "INTEGER(C_INT32_T)"},
        {"DECIMAL", Base(VT_DECIMAL), kStorageOptions, "TYPE(DECIMAL)"},
        {"hyper[2]", CArray(Base(VT_I8), {2}), kStorageOptions, "INTEGER(C_INT64_T), DIMENSION(2)"},
        {"SAFEARRAY(hyper) as a handle", SafeArray(Base(VT_I8)), kStorageOptions,
         "INTEGER(C_INTPTR_T)"},
        {"SAFEARRAY(DATE) of a member", SafeArray(Base(VT_DATE)), FortranTypeOptions{},
         "REAL(C_DOUBLE), DIMENSION(:)"},
        {"a pointer to hyper", Ptr(Base(VT_I8)), kStorageOptions, "INTEGER(C_INT64_T)"},
        {"an unknown type", Base(VT_RECORD), kStorageOptions, "INTEGER(C_INTPTR_T)"},
        {"long[4]", CArray(Base(VT_I4), {4}), kStorageOptions, "INTEGER(C_INT), DIMENSION(4)"},
        {"char[8]", CArray(Base(VT_UI1), {8}), kStorageOptions,
         "CHARACTER(KIND=C_CHAR), DIMENSION(8)"},
        // C's last subscript runs fastest, Fortran's first.
        {"long[2][3]", CArray(Base(VT_I4), {2, 3}), kStorageOptions,
         "INTEGER(C_INT), DIMENSION(3, 2)"},
        {"an array of long[4], two of them", CArray(CArray(Base(VT_I4), {4}), {2}),
         kStorageOptions, "INTEGER(C_INT), DIMENSION(4, 2)"},
        {"SAFEARRAY(double) of a member", SafeArray(Base(VT_R8)), FortranTypeOptions{},
         "REAL(C_DOUBLE), DIMENSION(:)"},
    };
    // None of these cases holds a record, so the callback should not be asked; a question mark in
    // the result would show that it was.
    const f2003::RecordTypeName noRecords = [](const CSymbolTableRecord&) { return "?"; };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ELEMDESC elem{};
        // Build allocates the chain below elem, and this test owns it. The mapping and the text
        // are both made from elem, so the chain is freed only after the comparison; EXPECT_EQ does
        // not return on failure, so the release is still reached.
        Build(c.type, elem.tdesc);
        const FUNCKIND kind = c.type.vt == VT_SAFEARRAY ? FUNC_DISPATCH : FUNC_STATIC;
        const CFortranType mapped(elem, kind, c.options);
        EXPECT_EQ(f2003::CTypeText({elem, kind, c.options, mapped}, noRecords), c.expected);
        FreeTypeDescChain(elem.tdesc);
    }
}

// A union field is its bytes, in integers as wide as its alignment and size allow.
TEST(StandardTypes, UnionsAreDeclaredAsTheirBytes) {
    // The element is the widest integer, up to 8 bytes, that keeps to the alignment and divides
    // the size. For size 12 and alignment 8, 12 is not a multiple of 8, so the width drops to 4
    // and gives 12 / 4 = 3 elements. A size of zero gives empty text.
    const std::tuple<ULONG, USHORT, const char*> cases[] = {
        {16, 8, "INTEGER(C_INT64_T), DIMENSION(2)"},
        {4, 4, "INTEGER(C_INT32_T), DIMENSION(1)"},
        {8, 4, "INTEGER(C_INT32_T), DIMENSION(2)"},
        {6, 2, "INTEGER(C_INT16_T), DIMENSION(3)"},
        {12, 8, "INTEGER(C_INT32_T), DIMENSION(3)"},   // a size the alignment does not divide
        {32, 16, "INTEGER(C_INT64_T), DIMENSION(4)"},  // wider than any integer kind
        {3, 0, "INTEGER(C_INT8_T), DIMENSION(3)"},     // no alignment given
        {0, 8, ""},
    };
    for (const auto& [size, alignment, expected] : cases)
        EXPECT_EQ(f2003::UnionStorageText({size, alignment}), expected) << size << " " << alignment;
}

TEST(StandardTypes, RecordsAreNamedAsTheModuleDeclaresThem) {
    CSymbolTable table;
    CSymbolTableRecord& point = AddRecord(table, "_POINT", 8, {{"x", Base(VT_I4), 0}});
    ELEMDESC elem{};
    // The type refers to the record inside the table without owning it, so the table must outlive
    // elem.
    Build(CArray(User(&point), {3}), elem.tdesc);
    const CFortranType mapped(elem, FUNC_STATIC, kStorageOptions);
    // Answers with a name that differs from the record's own, _POINT, to show that the text takes
    // the name from the callback.
    const f2003::RecordTypeName name = [](const CSymbolTableRecord&) { return "U_POINT"; };
    EXPECT_EQ(f2003::CTypeText({elem, FUNC_STATIC, kStorageOptions, mapped}, name),
              "TYPE(U_POINT), DIMENSION(3)");
    FreeTypeDescChain(elem.tdesc);
}

// ---- Printer ----

TEST(Printer, BlocksIndentUntilTheyEndAndLongLinesContinueAfterCommas) {
    std::string text;
    {
        CPrinter out(&AppendSink, &text);
        out.Line("MODULE M");
        {
            // The block must have a name. It ends its indentation when it goes out of scope, so an
            // unnamed temporary would end it before the next line is printed.
            const CPrinter::Block module = out.Indent();
            out.Line("INTEGER :: A");
            {
                const CPrinter::Block inner = out.Indent();
                out.Comment("two levels");
            }
            // With its indentation this line has 156 characters. The second comma would be the
            // 134th, past the limit of 132, so the break falls after the first; the blank behind
            // that comma is dropped and the rest is indented one level deeper.
            out.Line("CALL F(" + std::string(60, 'a') + ", " + std::string(60, 'b') + ", " +
                     std::string(20, 'c') + ")");
        }
        out.Line("END MODULE");
    }
    EXPECT_EQ(text, "MODULE M\n    INTEGER :: A\n        ! two levels\n    CALL F(" +
                        std::string(60, 'a') + ",&\n        " + std::string(60, 'b') + ", " +
                        std::string(20, 'c') + ")\nEND MODULE\n");
}

TEST(Printer, AFailedWriteEndsThePass) {
    // A sink that returns 0 reports a failed write, and the printer must turn that into an
    // exception so that generation stops at once.
    CPrinter out([](CTemplate*, const char*, void*) { return 0; }, nullptr);
    EXPECT_THROW(out.Line("X = 1"), GenerationError);
}

struct CommaCase {
    const char* what;
    std::string text;
    // One element for each line of output, with indentation and continuation marks but without
    // line breaks.
    std::vector<std::string> expected;
};

TEST(ContinueAfterCommas, BreaksWithinTheLimit) {
    const std::string a(70, 'a');
    const std::string b(70, 'b');
    const std::string quoted = "X = '" + std::string(140, 'q') + "'";
    // The limit is 132 columns, as in Fortran's free form. Inside a constant the next line starts
    // with an ampersand too, or its leading blanks would become part of the string. A comment
    // cannot be continued, so each piece gets its own mark: 4 + 128 characters fill the first line
    // and 12 remain. Text without a comma or quote stays whole, though it is too long.
    const CommaCase cases[] = {
        {"a line that fits", "X = 1", {"  X = 1"}},
        {"after the last comma that fits", "F(" + a + ", " + b + ")",
         {"  F(" + a + ",&", "      " + b + ")"}},
        {"inside a constant", quoted,
         {"  " + quoted.substr(0, 128) + "&", "      &" + quoted.substr(128)}},
        {"a comment is wrapped", "! " + std::string(140, 'c'),
         {"  ! " + std::string(128, 'c'), "  ! " + std::string(12, 'c')}},
        {"no place to break", std::string(140, 'x'), {"  " + std::string(140, 'x')}},
    };
    for (const CommaCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ContinueAfterCommas("  ", c.text), c.expected);
    }
}

} // namespace
