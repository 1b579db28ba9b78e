// GUID constants, enumeration constants and derived types.
#include "generator/fortran_text.h"
#include "generator/tests/table_builder.h"

#include <gtest/gtest.h>

using namespace tarvik;

using namespace gentest;

namespace {

// The derived types module of a generated file, from its first TYPE heading to its end.
std::string TypesSection(const std::string& text) {
    // The heading text searched for is 17 characters long, so adding 17 moves past it to the first
    // line of the types. find returns the first match, which works because the types module is
    // written ahead of the main module.
    const auto start = text.find("\tIMPLICIT NONE\n\t\n") + 17;
    return text.substr(start, text.find("\tEND MODULE\n") - start);
}

} // namespace

// The GUID is split the way the structure is laid out: three hexadecimal numbers of 8, 4 and 4
// digits, then the remaining eight bytes one by one as characters. C9D0-E1F2A3B4C5D6 becomes
// CHAR('C9'X), CHAR('D0'X) and so on in reading order, with no byte swapping.
TEST(GuidConstants, IShapeExample) {
    CSymbolTable table;
    const auto& iface = AddInterface(table, "IShape", "{A1B2C3D4-E5F6-A7B8-C9D0-E1F2A3B4C5D6}");
    CapturingGenerator gen;
    EXPECT_NO_THROW(gen.WriteIid(nullptr, iface));
    EXPECT_EQ(gen.text, "\t\tTYPE (GUID), PARAMETER :: IID_IShape = &\n"
                        "\t\t\tGUID(#A1B2C3D4, #E5F6, #A7B8, &\n"
                        "\t\t\t  CHAR('C9'X)//CHAR('D0'X)//CHAR('E1'X)//CHAR('F2'X)// &\n"
                        "\t\t\t  CHAR('A3'X)//CHAR('B4'X)//CHAR('C5'X)//CHAR('D6'X))\n");
}

// An all-zero GUID is still written as a constant with its leading zeros kept. The underscore of
// _Thing stays because it follows the CLSID_ prefix and so does not begin the Fortran name.
TEST(GuidConstants, NullGuidCoclassAndMissingName) {
    CSymbolTable table;
    const auto& coclass = AddCoClass(table, "_Thing", "{00000000-0000-0000-0000-000000000000}");
    CapturingGenerator gen;
    EXPECT_NO_THROW(gen.WriteClsid(nullptr, coclass));
    EXPECT_NE(gen.text.find("CLSID__Thing = &\n\t\t\tGUID(#00000000, #0000, #0000, &\n"
                            "\t\t\t  CHAR('00'X)//CHAR('00'X)//"),
              std::string::npos)
        << gen.text;
    const auto& unnamed = AddCoClass(table, "", "{00000000-0000-0000-0000-000000000001}");
    // A fresh generator keeps the first constant out of the text, so the comparison below sees
    // just what was written before the exception.
    CapturingGenerator failing;
    EXPECT_THROW(failing.WriteClsid(nullptr, unnamed), GenerationError);
    // The writer stops inside the line; the note is the generation pass's (GenerateModule).
    EXPECT_EQ(failing.text, "\t\tTYPE (GUID), PARAMETER :: CLSID_");
}

TEST(EnumConstants, ColorsExample) {
    CSymbolTable table;
    // Each member is given as name, value and comment. Red's comment follows its value after "! ",
    // while Blue has none and its line ends with the bare tab.
    auto& colors = AddEnum(table, "Colors", {{"Red", 0, "red"}, {"Blue", -1, ""}}, "Colour codes");
    CapturingGenerator gen;
    EXPECT_NO_THROW(gen.WriteEnum(nullptr, colors));
    EXPECT_EQ(gen.text, "\t\t! Colors (Colour codes)\n"
                        "\t\t\tINTEGER(4), PARAMETER ::\tRed = 0\t! red\n"
                        "\t\t\tINTEGER(4), PARAMETER ::\tBlue = -1\t\n");
}

TEST(EnumConstants, ValuesNamesAndCommentsAreValidFortran) {
    CSymbolTable table;
    // Each member takes another path. The smallest 32-bit value needs an expression, an unsigned
    // -1 keeps its signed bits, VT_INT gives INTEGER without a kind, a leading underscore turns
    // into $, and a string has its quotes doubled. The VAR_PERINSTANCE member is no constant and
    // gets no line.
    auto& e = AddEnum(table, "Flags",
                      {
                          {"flHigh", static_cast<LONG>(0x80000000u), "top\r\nbit"},
                          {"flAll", -1, "", VT_UI4},
                          {"_hidden", 7, "", VT_INT},
                          {"skipped", 0, "", VT_I4, "", VAR_PERINSTANCE},
                          {"nmDefault", 0, "", VT_BSTR, "Say \"hi\""},
                      },
                      "two\nlines");
    CapturingGenerator gen;
    EXPECT_NO_THROW(gen.WriteEnum(nullptr, e));
    // A line break inside a comment would end the Fortran comment and leave the rest as code, so
    // each break character becomes a space: "\r\n" gives two spaces in "top  bit", "\n" gives one
    // in "two lines".
    EXPECT_EQ(gen.text, "\t\t! Flags (two lines)\n"
                        "\t\t\tINTEGER(4), PARAMETER ::\tflHigh = (-2147483647-1)\t! top  bit\n"
                        "\t\t\tINTEGER(4), PARAMETER ::\tflAll = -1\t\n"
                        "\t\t\tINTEGER, PARAMETER ::\t$hidden = 7\t\n"
                        "\t\t\tCHARACTER(LEN=*), PARAMETER ::\tnmDefault = \"Say \"\"hi\"\"\"\t\n");
}

TEST(FortranText, ConstantsOfTheTargetType) {
    // One conversion: the value as text, the Fortran type it is declared with, and the text
    // expected in the source.
    struct Case {
        const char* value;
        const char* type;
        const char* written;
    };
    // Unsigned values above the signed range are written as the signed number with the same bits:
    // 4294967295 is 2^32-1 and gives -1, and 65535 gives -1 in two bytes. -2147483648 is built by
    // subtraction because Fortran reads the minus as an operator on 2147483648, which does not fit
    // INTEGER(4). REAL(8) needs a D exponent, or the literal would be single precision, where
    // 1E+300 overflows and 0.1 loses digits. Text that is not a number passes unchanged.
    const Case cases[] = {
        {"4294967295", "INTEGER(4)", "-1"},
        {"2147483648", "INTEGER", "(-2147483647-1)"},
        {"-2147483648", "INTEGER(4)", "(-2147483647-1)"},
        {"65535", "INTEGER(2)", "-1"},
        {"-32768", "INTEGER(2)", "-32768"},
        {"1E+300", "REAL(8)", "1D+300"},
        {"0.1", "REAL(8)", "0.1D0"},
        {"0.25", "REAL(4)", "0.25"},
        {"12/30/1899", "INTEGER(INT_PTR_KIND())", "12/30/1899"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FortranConstant(c.value, c.type), c.written) << c.value << " " << c.type;
    // QuotedText doubles the inner quotes but adds no outer ones; those belong to the caller.
    EXPECT_EQ(QuotedText("a\"b"), "a\"\"b");
    EXPECT_EQ(CommentText("a\r\nb"), "a  b");
    // The underscore is replaced inside the parentheses of TYPE (...), and the attributes after it
    // are left alone.
    EXPECT_EQ(TypeText("TYPE (_X), DIMENSION(4)"), "TYPE ($X), DIMENSION(4)");
}

TEST(DerivedTypes, Rect1ExampleEndsWithPaddingToTheStructureSize) {
    CSymbolTable table;
    // With 32-bit sizes, a ends at 2 and b starts at 4, so two bytes of padding are named PAD2
    // after their offset. The pointer c fills 8 to 12, d fills 12 to 18 and e ends at 19, which
    // leaves one byte, PAD19, to reach the size of 20. Without that last item, arrays of the
    // record would have the wrong stride.
    const auto& rect = AddRecord(table, "RECT1", 20,
                                 {{"a", Base(VT_I2), 0},
                                  {"b", Base(VT_I4), 4},
                                  {"c", Ptr(Base(VT_I4)), 8},
                                  {"d", CArray(Base(VT_I1), {6}), 12},
                                  {"e", Base(VT_UI1), 18}},
                                 "Sample");
    CapturingGenerator gen;
    EXPECT_NO_THROW(gen.WriteDerivedType(nullptr, rect));
    EXPECT_EQ(gen.text, "\t\t\t!Sample\n"
                        "\t\t\tTYPE RECT1\n"
                        "\t\t\t\tSEQUENCE\n"
                        "\t\t\t\tINTEGER(2) :: a\t\n"
                        "\t\t\t\tCHARACTER, DIMENSION(2) :: PAD2\t! Padding...\n"
                        "\t\t\t\tINTEGER(4) :: b\t\n"
                        "\t\t\t\tINTEGER(4), POINTER :: c\t\n"
                        "\t\t\t\tCHARACTER(LEN=6) :: d\t\n"
                        "\t\t\t\tCHARACTER :: e\t! Unsigned\n"
                        "\t\t\t\tCHARACTER, DIMENSION(1) :: PAD19\t! Padding...\n"
                        "\t\t\tEND TYPE RECT1\n");
}

TEST(DerivedTypes, FieldKindsAndOffsets) {
    CSymbolTable table;
    auto& point = AddRecord(table, "POINT", 8, {{"x", Base(VT_I4), 0}, {"y", Base(VT_I4), 4}});
    // The VARIANT takes 16 bytes (4 to 20) and POINT takes 8 (20 to 28). grid covers 28 to 44, but
    // its two dimensions are written as one pointer-sized integer of 4 bytes, so 12 bytes of
    // padding at 32 bring labels back to 44. The static member gone is no part of an instance: it
    // gets no line, and its offset of 0 does not disturb the running position. last ends at 56, so
    // no tail padding follows.
    const auto& rec = AddRecord(table, "MIX", 56,
                                {{"name", Base(VT_BSTR), 0},
                                 {"value", Base(VT_VARIANT), 4},
                                 {"at", User(&point), 20},
                                 {"grid", CArray(Base(VT_I4), {2, 2}), 28},
                                 {"gone", Base(VT_I4), 0, VAR_STATIC},
                                 {"labels", CArray(CArray(Base(VT_I1), {4}), {2}), 44},
                                 {"last", Base(VT_I4), 52}});
    CapturingGenerator gen;
    EXPECT_NO_THROW(gen.WriteDerivedType(nullptr, rec));
    EXPECT_EQ(
        gen.text,
        "\t\t\tTYPE MIX\n\t\t\t\tSEQUENCE\n"
        "\t\t\t\tINTEGER(INT_PTR_KIND()) :: name\t! BSTR\n"
        "\t\t\t\tTYPE (VARIANT) :: value\t\n"
        "\t\t\t\tTYPE (POINT) :: at\t\n"
        "\t\t\t\tINTEGER(INT_PTR_KIND()) :: grid\t! Unsupported type (multi-dimension array)\n"
        "\t\t\t\tCHARACTER, DIMENSION(12) :: PAD32\t! Padding...\n"
        "\t\t\t\tCHARACTER(LEN=4), DIMENSION(2) :: labels\t\n"
        "\t\t\t\tINTEGER(4) :: last\t\n"
        "\t\t\tEND TYPE MIX\n");
}

TEST(DerivedTypes, SixtyFourBitLibrariesUsePointerSizedRoom) {
    CSymbolTable table;
    // These are 64-bit offsets: the string and the pointer take 8 bytes each, the VARIANT takes 24
    // (16 to 40), and count ends at 44, which leaves 4 bytes of tail padding up to 48.
    AddRecord(table, "NODE", 48,
              {{"name", Base(VT_BSTR), 0},
               {"next", Ptr(Base(VT_I4)), 8},
               {"value", Base(VT_VARIANT), 16},
               {"count", Base(VT_I4), 40}});
    const std::string win64 = TypesSection(Generate(table, "LIB", 0, SYS_WIN64));
    EXPECT_EQ(win64, "\t\t\tTYPE NODE\n\t\t\t\tSEQUENCE\n"
                     "\t\t\t\tINTEGER(INT_PTR_KIND()) :: name\t! BSTR\n"
                     "\t\t\t\tINTEGER(4), POINTER :: next\t\n"
                     "\t\t\t\tTYPE (VARIANT) :: value\t\n"
                     "\t\t\t\tINTEGER(4) :: count\t\n"
                     "\t\t\t\tCHARACTER, DIMENSION(4) :: PAD44\t! Padding...\n"
                     "\t\t\tEND TYPE NODE\n");
    // The same offsets read with 32-bit sizes would insert padding after every item.
    const std::string win32 = TypesSection(Generate(table, "LIB", 0, SYS_WIN32));
    // With 32-bit sizes name ends at 4 while next still starts at 8, hence a PAD4 of 4 bytes.
    EXPECT_NE(win32.find("DIMENSION(4) :: PAD4\t"), std::string::npos) << win32;
}

// Fortran wants a SEQUENCE type defined before another type holds it by value, so the writer has
// to order records by what they contain and not by their place in the table. GUID comes from the
// support module and must be used without being defined again.
TEST(DerivedTypes, RecordsHeldByValueComeFirstAndSupportTypesAreUsed) {
    CSymbolTable table;
    CSymbolTableRecord* guid = &AddRecord(table, "GUID", 16, {{"Data1", Base(VT_UI4), 0}});
    CSymbolTableRecord* point = nullptr;
    // Added first, so that without ordering it would come out before what it holds.
    auto& outer = AddRecord(table, "_SHAPEINFO", 0, {});
    point = &AddRecord(table, "_POINT", 8, {{"_x", Base(VT_I4), 0}, {"y", Base(VT_I4), 4}});
    // The outer record was added empty because its fields refer to records that did not exist yet.
    // Its field array is allocated here, before the loop writes into it.
    outer.AllocateFields(4);
    // Two POINTs of 8 bytes end at 16, the GUID at 32, the pointer at 36 and the VARIANT at 52,
    // the size set below, so no padding is due. self points to its own type; a pointer needs no
    // earlier definition, or the ordering would have no solution.
    const std::vector<Field> fields = {{"corners", CArray(User(point), {2}), 0},
                                       {"id", User(guid), 16},
                                       {"self", Ptr(User(&outer)), 32},
                                       {"tag", Base(VT_VARIANT), 36}};
    for (UINT i = 0; i < 4; ++i) {
        Build(fields[i].type, outer.m_fields[i].elemdescVar.tdesc);
        outer.m_fields[i].oInst = fields[i].offset;
        outer.m_fieldNames[i] = Bstr(fields[i].name);
    }
    outer.m_instanceSize = 52;
    const std::string text = Generate(table);
    // This looks for a definition. The use of the type, TYPE (GUID), has a parenthesis and does
    // not match.
    EXPECT_EQ(text.find("TYPE GUID"), std::string::npos) << text;
    EXPECT_NE(text.find("\tMODULE LIB_TYPES\n\tUSE KFWINTY\n\tIMPLICIT NONE\n"), std::string::npos)
        << text;
    // The END TYPE lines contain the same words, but find returns the first match, which is the
    // opening heading.
    const auto pointType = text.find("TYPE $POINT\n");
    const auto outerType = text.find("TYPE $SHAPEINFO\n");
    ASSERT_NE(pointType, std::string::npos) << text;
    EXPECT_LT(pointType, outerType);
    EXPECT_NE(text.find("INTEGER(4) :: $x\t"), std::string::npos);
    EXPECT_NE(text.find("TYPE ($POINT), DIMENSION(2) :: corners\t"), std::string::npos);
    EXPECT_NE(text.find("TYPE (GUID) :: id\t"), std::string::npos);
    EXPECT_NE(text.find("TYPE ($SHAPEINFO), POINTER :: self\t"), std::string::npos);
}
