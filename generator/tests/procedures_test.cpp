// Interface bodies, Automation, COM and DLL wrappers, and procedure ends.
#include "generator/tests/table_builder.h"

#include <gtest/gtest.h>

using namespace tarvik;

using namespace gentest;

namespace {

// Checks the Fortran text written for single functions by holding it against literal text, tabs
// and blanks included. A test describes one function in a symbol table and passes it through one
// of two helpers: one returns the wrapper procedure, the other the interface block. Both work with
// a new capturing generator, so the returned text holds nothing from another function. The
// constants here and the slot lookup are the pieces that recur in the expected text. Tests that
// must change a function between adding and writing it drive the generator themselves, and the
// last groups ask it directly about defaults, argument names and which functions get a procedure.
constexpr const char kObject[] =
    "\t\t\t\tINTEGER(INT_PTR_KIND()), INTENT(IN)\t:: $OBJECT\t ! Object Pointer\n"
    "\t\t\t\t!KVR$ ATTRIBUTES VALUE\t:: $OBJECT\n";
// Automation wrappers end their argument list with this optional dummy, while the COM wrappers
// below declare a local $STATUS. One test also searches for these lines to find where the
// declarations end, so they have to stay the last ones before the body.
constexpr const char kStatus[] =
    "\t\t\t\tINTEGER(4), INTENT(OUT), OPTIONAL\t:: $STATUS\t ! Method status\n"
    "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t\t\t:: $STATUS\n";
// The second line holds a single tab and is compared as such, so an editor that strips trailing
// blanks from generated samples would give a different text.
constexpr const char kImplicitNone[] = "\t\t\t\tIMPLICIT NONE\n\t\n";
// $VPTR is a Cray pointer: $VTBL has no storage of its own and reads whatever address $VPTR holds
// at that moment. The lookup lines depend on that, as they move $VPTR and read $VTBL again.
constexpr const char kTable[] =
    "\t\t\t\tINTEGER(INT_PTR_KIND()) $VTBL\t\t\t! Interface Function Table\n"
    "\t\t\t\tPOINTER($VPTR, $VTBL)\n";

// Gives the three assignments that find a method's address in an object's function table. The
// offset counts bytes and is the function's oVft as it stands, so 48 gives "$VTBL + 48". The
// pointer is the routine pointer that the interface block declares, such as IShape_Move_PTR.
std::string Lookup(const char* pointer, int offset) {
    // The order carries the meaning, since $VTBL is read through $VPTR. After the first line $VTBL
    // is the table's address, the second uses that value to move $VPTR to the slot, and the third
    // then reads the routine's address from the slot.
    return "\t\t\t\t$VPTR = $OBJECT\t\t\t! Interface Function Table\n"
           "\t\t\t\t$VPTR = $VTBL + " +
           std::to_string(offset) + "\t! Add routine table offset\n\t\t\t\t" + pointer +
           " = $VTBL\n";
}

// Adds the function to the caller's table and returns the text of its wrapper. The table comes
// from the test because parameters may refer to records that have to be in it beforehand.
std::string ModuleProcedure(CSymbolTable& table, const Function& wanted,
                            SYSKIND sysKind = SYS_WIN32) {
    CSymbolTableFunction& function = AddFunction(table, wanted);
    CapturingGenerator gen;
    gen.SetSysKind(sysKind);
    // LIB_TYPES is the module that generated interface bodies name in their USE line. The 1 lets
    // the entry have module procedures; WhichFunctionsGetThem shows that an entry made with 0 gets
    // none.
    CModuleEntry* entry = gen.AddModule("LIB", "LIB_TYPES", 1);
    // The wrapper is asked for directly, without NeedsModuleProcedure being consulted first.
    // Should it throw, the test fails but goes on, and the message shows how far the text had
    // come.
    EXPECT_NO_THROW(gen.WriteModuleProcedure(entry, function)) << gen.text;
    return gen.text;
}

// Returns the interface block of one function. Nothing here closes the block, yet the expected
// texts contain END INTERFACE and the routine pointer after it: writing the entry completes its
// own block.
std::string InterfaceBody(CSymbolTable& table, const Function& wanted) {
    CSymbolTableFunction& function = AddFunction(table, wanted);
    CapturingGenerator gen;
    CModuleEntry* entry = gen.AddModule("LIB", "LIB_TYPES", 1);
    // The block has to be opened on the module entry first, because the function is written into
    // the block and not into the entry.
    CInterfaceBlock* block = gen.OpenInterfaceBlock(entry);
    EXPECT_NO_THROW(gen.WriteInterfaceEntry(block, function)) << gen.text;
    return gen.text;
}

} // namespace

// ---- Automation wrappers -----------------------------------------------------------------

TEST(AutomationWrapper, CountPropertyGetById) {
    // A property get has no argument for its result, so the result itself goes into the argument
    // list, under the member's name and marked as output. $RETURN is VOLATILE because it is handed
    // over in AUTOADDARG but filled by the later call, which a compiler cannot see from the call's
    // own arguments.
    CSymbolTable table;
    // The whole wrapper is compared, which fixes the order at its end as well: the status is
    // passed on only if the caller gave a variable for it, the result is copied to the function's
    // name, and the argument list is released last.
    EXPECT_EQ(ModuleProcedure(table, {.procName = "IShape_GetCount",
                                      .kind = FUNC_DISPATCH,
                                      .result = Base(VT_I4),
                                      .invkind = INVOKE_PROPERTYGET,
                                      .memid = 5,
                                      .member = "Count"}),
              "  \t\t\tINTEGER(4) FUNCTION IShape_GetCount($OBJECT, $STATUS)\n"
              "\t\t\t\t!KVR$ ATTRIBUTES DLLEXPORT\t:: IShape_GetCount\n" +
                  std::string(kImplicitNone) + kObject + kStatus +
                  "\t\t\t\tINTEGER(4), VOLATILE :: $RETURN\n"
                  "\t\t\t\tINTEGER(4) $$STATUS\n"
                  "\t\t\t\tINTEGER(INT_PTR_KIND()) invokeargs\n"
                  "\t\t\t\tinvokeargs = AUTOALLOCATEINVOKEARGS()\n"
                  "\t\t\t\tCALL AUTOADDARG(invokeargs, 'Count', $RETURN, AUTO_ARG_OUT)\n"
                  "\t\t\t\t$$STATUS = AUTOGETPROPERTYBYID($OBJECT, 5, invokeargs)\n"
                  "\t\t\t\tIF (PRESENT($STATUS)) $STATUS = $$STATUS\n"
                  "\t\t\t\tIShape_GetCount = $RETURN\n"
                  "\t\t\t\tCALL AUTODEALLOCATEINVOKEARGS (invokeargs)\n"
                  "\t\t\tEND FUNCTION IShape_GetCount\n");
}

// The run time's argument list has no place for the library's own derived types.
TEST(AutomationWrapper, RecordArgumentIsNotCalled) {
    // The wrapper still has to exist with its normal arguments so that callers compile; only its
    // body changes. It reports a fixed negative status where the caller asked for one.
    CSymbolTable table;
    // The parameter's type points to this record, so the record is added first and to the same
    // table that the helper receives.
    auto& place = AddRecord(table, "PLACE", 8, {{"x", Base(VT_I4), 0}, {"y", Base(VT_I4), 4}});
    const std::string text = ModuleProcedure(table, {.procName = "IAutoShape_Move",
                                                     .kind = FUNC_DISPATCH,
                                                     .result = Base(VT_VOID),
                                                     .params = {{"pt", User(&place)}},
                                                     .memid = 1});
    // Cutting the text right behind the $STATUS declarations leaves the complete body. Equality
    // then also proves that no argument list is allocated and no invoke is written before the
    // comment.
    EXPECT_EQ(text.substr(text.find(kStatus) + std::string(kStatus).size()),
              "\t\t\t\t! A record cannot be passed in an Automation argument list: the member is "
              "not called.\n"
              "\t\t\t\tIF (PRESENT($STATUS)) $STATUS = -2147352571\n"
              "\t\t\tEND SUBROUTINE IAutoShape_Move\n");
}

// The last parameter of a property put is the new value. It enters the argument list first and
// under the member's name, 'Item', and the index follows under its positional name, '$ARG1'.
TEST(AutomationWrapper, PropertyPutWithIndexAddsTheValueFirst) {
    CSymbolTable table;
    // The second parameter has no name, so the wrapper has to call it $ARG2 after its position. No
    // memid is given either, which is why the expected call passes 0.
    const std::string text =
        ModuleProcedure(table, {.procName = "IShape_SetItem",
                                .kind = FUNC_DISPATCH,
                                .result = Base(VT_VOID),
                                .params = {{"index", Base(VT_I4)}, {"", Base(VT_VARIANT)}},
                                .invkind = INVOKE_PROPERTYPUT,
                                .member = "Item"});
    // Only the argument list of the Fortran procedure keeps the order of the type library, index
    // before value. The reversal belongs to the Automation call and must not show to the caller.
    EXPECT_NE(text.find("SUBROUTINE IShape_SetItem($OBJECT, index, $ARG2, $STATUS)\n"),
              std::string::npos);
    EXPECT_NE(text.find("\t\t\t\tCALL AUTOADDARG(invokeargs, 'Item', $ARG2, AUTO_ARG_IN)\n"
                        "\t\t\t\tCALL AUTOADDARG(invokeargs, '$ARG1', index)\n"
                        "\t\t\t\t$$STATUS = AUTOSETPROPERTYBYID($OBJECT, 0, invokeargs)\n"
                        "\t\t\t\tIF (PRESENT($STATUS)) $STATUS = $$STATUS\n"
                        "\t\t\t\tCALL AUTODEALLOCATEINVOKEARGS (invokeargs)\n"
                        "\t\t\tEND SUBROUTINE IShape_SetItem\n"),
              std::string::npos)
        << text;
}

// Without name ids the member is invoked by its name, and the arguments go under their own names
// instead of $ARG1 and so on. The result is then an extra argument called '$RETURN'.
TEST(AutomationWrapper, MethodByNameWithOptionalAndOutputArguments) {
    CSymbolTable table;
    const std::string text = ModuleProcedure(
        table, {.procName = "IShape_Resize",
                .kind = FUNC_DISPATCH,
                .result = Base(VT_BOOL),
                .params = {{"width", Ptr(Base(VT_I4)), PARAMFLAG_FIN | PARAMFLAG_FOUT},
                           {"report", Ptr(Base(VT_BSTR)), PARAMFLAG_FOUT},
                           {"flags", Base(VT_I4), PARAMFLAG_FIN | PARAMFLAG_FOPT}},
                .optCount = 1,
                .member = "Resize",
                .nameIds = false});
    // These lines are looked for one by one, so neither their order nor what stands between them
    // is checked. Arguments that the call writes (width, report) are VOLATILE like $RETURN, while
    // flags is only read. An absent flags must not be touched, hence the PRESENT test around its
    // AUTOADDARG; report also needs VT_BSTR, as its CHARACTER type alone does not tell the two
    // string kinds apart.
    for (const char* line : {
             "\t\t\t\tINTEGER(4), INTENT(INOUT), VOLATILE\t:: width\t\n",
             "\t\t\t\tCHARACTER(LEN=*), INTENT(OUT), VOLATILE\t:: report\t! BSTR\n",
             "\t\t\t\tINTEGER(4), INTENT(IN), OPTIONAL\t:: flags\t\n",
             "\t\t\t\tLOGICAL(2), VOLATILE :: $RETURN\n",
             "\t\t\t\tCALL AUTOADDARG(invokeargs, '$RETURN', $RETURN)\n",
             "\t\t\t\tCALL AUTOADDARG(invokeargs, 'width', width, AUTO_ARG_INOUT)\n",
             "\t\t\t\tCALL AUTOADDARG(invokeargs, 'report', report, AUTO_ARG_OUT, VT_BSTR)\n",
             "\t\t\t\tIF (PRESENT(flags)) CALL AUTOADDARG(invokeargs, 'flags', flags)\n",
             "\t\t\t\t$$STATUS = AUTOINVOKE($OBJECT, 'Resize', invokeargs)\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// ---- Interface bodies --------------------------------------------------------------------

TEST(InterfaceBody, TableMethodWithRoutinePointerAndArgumentComments) {
    // One parameter list covers the forms a table method's arguments take: a pointer to a record
    // goes by reference, plain values go by value, and a pointer to a pointer becomes an
    // address-sized integer whose comment keeps the type that was lost.
    CSymbolTable table;
    auto& point = AddRecord(table, "POINT", 8, {});
    // The line break in the doc text has to become a blank, since a Fortran comment ends with its
    // line and the rest would be read as code.
    const std::string text = InterfaceBody(
        table, {.procName = "IShape_Move",
                .params = {{"at", Ptr(User(&point))},
                           {"steps", Base(VT_I4), PARAMFLAG_FIN, IntDefault(5)},
                           {"relativeTo", Base(VT_VARIANT), PARAMFLAG_FIN | PARAMFLAG_FOPT},
                           {"values", Ptr(Ptr(Base(VT_R8))), PARAMFLAG_FOUT},
                           {"lcid", Base(VT_I4), PARAMFLAG_FIN | PARAMFLAG_FLCID}},
                // Only flagged parameters are optional.
                .optCount = -1,
                .doc = "Moves\nthe shape"});
    // Defaults, optional flags and the LCID appear only as comments here, without OPTIONAL,
    // because the body describes the routine as it is really called, with all arguments. Filling
    // in absent ones is the wrapper's work. The POINTER line after the block declares the variable
    // that the wrapper's table lookup sets.
    EXPECT_EQ(text, "\t\tINTERFACE\n"
                    "\t\t\t!Moves the shape\n"
                    "  \t\t\tINTEGER(4) FUNCTION IShape_Move($OBJECT, at, steps, relativeTo, "
                    "values, lcid)\n"
                    "\t\t\t\tUSE LIB_TYPES\n"
                    "\t\t\t\tUSE KFWINTY\n" +
                        std::string(kObject) +
                        "\t\t\t\tTYPE (POINT), INTENT(IN)\t:: at\t\n"
                        "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: at\n"
                        "\t\t\t\tINTEGER(4), INTENT(IN)\t:: steps\t!  (Default value)\n"
                        "\t\t\t\t!KVR$ ATTRIBUTES VALUE\t:: steps\n"
                        "\t\t\t\tTYPE (VARIANT), INTENT(IN)\t:: relativeTo\t!  (Optional Arg)\n"
                        "\t\t\t\t!KVR$ ATTRIBUTES VALUE\t:: relativeTo\n"
                        "\t\t\t\tINTEGER(INT_PTR_KIND()), INTENT(OUT)\t:: values\t!  Type is "
                        "POINTER(p, REAL(8))\n"
                        "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: values\n"
                        "\t\t\t\tINTEGER(4), INTENT(IN)\t:: lcid\t!  (LCID Arg)\n"
                        "\t\t\t\t!KVR$ ATTRIBUTES VALUE\t:: lcid\n"
                        "\t\t\t!KVR$ ATTRIBUTES STDCALL :: IShape_Move\n"
                        "\t\t\tEND FUNCTION IShape_Move\n"
                        "\t\tEND INTERFACE\n"
                        "\t\tPOINTER(IShape_Move_PTR, IShape_Move)\t! routine pointer\n");
}

// A member of a source interface shows its id in a comment above the function. A pointer result
// can only be an address-sized integer in Fortran, so another comment tells what it points to.
TEST(InterfaceBody, HeaderCommentsOfSourceMembersAndPointerResults) {
    CSymbolTable table;
    const std::string text = InterfaceBody(table, {.procName = "Events_GetLabel",
                                                   .kind = FUNC_DISPATCH,
                                                   .result = Ptr(Base(VT_I1)),
                                                   .memid = -5,
                                                   .source = 2,
                                                   .doc = "Label"});
    // Only the head is compared, up to the calling convention directive. The FUNCTION line starts
    // with tabs alone, where the INTEGER(4) functions in the other tests have two blanks before
    // them; the comparison is exact, so the difference counts.
    EXPECT_EQ(text.substr(0, text.find("\t\t\t!KVR$ ATTRIBUTES STDCALL")),
              "\t\tINTERFACE\n"
              "\t\t\t!Label\n"
              " \t\t\t! MEMBERID = -5\n"
              " \t\t\t!Events_GetLabel return type is POINTER(p, CHARACTER(LEN=2048))\n"
              "\t\t\tINTEGER(INT_PTR_KIND()) FUNCTION Events_GetLabel($OBJECT)\n" +
                  std::string(kObject));
}

// The record and the VARIANT occur only as array elements. The search for used types has to look
// inside arrays, for an interface body does not see the names of the module around it and needs
// its own USE lines for TYPE (POINT) and TYPE (VARIANT).
TEST(InterfaceBody, ArraysOfRecordsAndVariantsGetTheirUseLines) {
    CSymbolTable table;
    auto& point = AddRecord(table, "POINT", 8, {});
    const std::string text =
        InterfaceBody(table, {.procName = "IPolygon_SetCorners",
                              .params = {{"corners", CArray(User(&point), {4})},
                                         {"tags", CArray(Base(VT_VARIANT), {2})}}});
    EXPECT_NE(text.find("IPolygon_SetCorners($OBJECT, corners, tags)\n"
                        "\t\t\t\tUSE LIB_TYPES\n\t\t\t\tUSE KFWINTY\n"),
              std::string::npos)
        << text;
}

// The type of this result cannot stand before FUNCTION like INTEGER(4) does. It is declared in the
// body under the function's name, after the USE line that makes VARIANT known. Without a library
// record in the signature there is no USE LIB_TYPES.
TEST(InterfaceBody, VariantResultByValue) {
    CSymbolTable table;
    const std::string text = InterfaceBody(
        table, {.procName = "IShape_GetValue", .result = Base(VT_VARIANT), .oVft = 12});
    EXPECT_NE(text.find("  \t\t\tFUNCTION IShape_GetValue($OBJECT)\n\t\t\t\tUSE KFWINTY\n" +
                        std::string(kObject) + "\t\t\t\tTYPE (VARIANT) IShape_GetValue\n"),
              std::string::npos)
        << text;
}

// ---- COM and DLL wrappers ----------------------------------------------------------------

TEST(ComWrapper, MethodReturningABstr) {
    // The wrapper's name gets a leading $ because the plain name already belongs to the interface
    // of the routine it calls.
    CSymbolTable table;
    // The routine returns the address of a string that the wrapper must release. It is therefore
    // converted into the fixed 2048 characters of $RETURN first and freed after that; the other
    // order would read freed memory.
    EXPECT_EQ(ModuleProcedure(table,
                              {.procName = "IShape_GetLabel", .result = Base(VT_BSTR), .oVft = 48}),
              "  \t\t\tCHARACTER(LEN=2048) FUNCTION $IShape_GetLabel($OBJECT)\n"
              "\t\t\t\t!KVR$ ATTRIBUTES DLLEXPORT\t:: $IShape_GetLabel\n" +
                  std::string(kImplicitNone) + kObject +
                  "\t\t\t\tCHARACTER(LEN=2048) $RETURN\n"
                  "\t\t\t\tINTEGER(INT_PTR_KIND()) $RETURN_BSTR\n" +
                  kTable + "\t\t\t\tINTEGER(4) $STATUS\n" + Lookup("IShape_GetLabel_PTR", 48) +
                  "\t\t\t\t$RETURN_BSTR = IShape_GetLabel($OBJECT)\n"
                  "\t\t\t\t$STATUS = ConvertBSTRToString($RETURN_BSTR, $RETURN)\n"
                  "\t\t\t\tCALL SysFreeString($RETURN_BSTR)\n"
                  "\t\t\t\t$IShape_GetLabel = $RETURN\n"
                  "\t\t\tEND FUNCTION $IShape_GetLabel\n");
}

// At this level the routine wants the address of a cell that holds the string's address. The
// wrapper allocates that cell, or a copy of the text, with MALLOC and passes the Cray pointer
// itself.
TEST(ComWrapper, StringsAtPointerLevelTwo) {
    CSymbolTable table;
    const std::string text = ModuleProcedure(
        table, {.procName = "IShape_Swap",
                .params = {{"ppName", Ptr(Ptr(Base(VT_BSTR))), PARAMFLAG_FIN | PARAMFLAG_FOUT},
                           {"text", Ptr(Ptr(Base(VT_I1)))},
                           {"ppValues", Ptr(Ptr(Base(VT_R8))), PARAMFLAG_FOUT}},
                .oVft = 80});
    // INT_PTR_KIND() is the size of an address in bytes, so the first MALLOC makes room for
    // exactly one. The copy of text has one character more than the dummy, for the NUL: with LEN 5
    // and the value 'ab' the copy has 6 characters and the NUL goes to position 3. The string text
    // is only input, so nothing is copied back from it, while ppName is converted back before its
    // string and then its cell are released.
    const std::string body =
        "\t\t\t\tCHARACTER(LEN=*), INTENT(INOUT)\t:: ppName\t! BSTR\n"
        "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: ppName\n"
        "\t\t\t\tCHARACTER(LEN=*), INTENT(IN)\t:: text\t\n"
        "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: text\n"
        // The interface body takes an address here, so the wrapper's dummy is one too.
        "\t\t\t\tINTEGER(INT_PTR_KIND()), INTENT(OUT)\t:: ppValues\t\n"
        "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: ppValues\n"
        "\t\t\t\tINTEGER(4) $RETURN\n" +
        std::string(kTable) +
        "\t\t\t\tINTEGER(INT_PTR_KIND()) $BSTR_ppName    ! BSTR\n"
        "\t\t\t\tPOINTER($BSTR_ppName_PTR, $BSTR_ppName)\n"
        // The routine may replace the address in the cell: the block's own is kept for FREE.
        "\t\t\t\tINTEGER(INT_PTR_KIND()) $BSTR_ppName_MEM\n"
        "\t\t\t\tCHARACTER(LEN = LEN(text) + 1) $COPY_text\n"
        "\t\t\t\tPOINTER($COPY_text_PTR, $COPY_text)\n"
        "\t\t\t\tINTEGER(INT_PTR_KIND()) $COPY_text_MEM\n"
        "\t\t\t\tINTEGER(4) $LENGTH\n"
        "\t\t\t\tINTEGER(4) $STATUS\n"
        "\t\t\t\t$BSTR_ppName_PTR = MALLOC(INT_PTR_KIND())\n"
        "\t\t\t\t$BSTR_ppName_MEM = $BSTR_ppName_PTR\n"
        "\t\t\t\t$BSTR_ppName = ConvertStringToBSTR(ppName)\n"
        "\t\t\t\t$COPY_text_PTR = MALLOC(LEN(text) + 1)\n"
        "\t\t\t\t$COPY_text_MEM = $COPY_text_PTR\n"
        "\t\t\t\t$LENGTH = LEN_TRIM(text) + 1\n"
        "\t\t\t\t$COPY_text = text\n"
        "\t\t\t\t$COPY_text($LENGTH:$LENGTH) = CHAR(0)\n" +
        Lookup("IShape_Swap_PTR", 80) +
        "\t\t\t\t$RETURN = IShape_Swap($OBJECT, $BSTR_ppName_PTR, $COPY_text_PTR, ppValues)\n"
        "\t\t\t\t$STATUS = ConvertBSTRToString($BSTR_ppName, ppName)\n"
        "\t\t\t\tCALL SysFreeString($BSTR_ppName)\n"
        "\t\t\t\tCALL FREE($BSTR_ppName_MEM)\n"
        "\t\t\t\tCALL FREE($COPY_text_MEM)\n"
        "\t\t\t\t$IShape_Swap = $RETURN\n";
    // The text between the $OBJECT declarations and the end line is searched for as one piece, so
    // any line added or moved inside it makes the test fail.
    EXPECT_NE(text.find(body), std::string::npos) << text;
}

// An absent Fortran argument may not be read, yet the routine needs a value in each place. The
// wrapper fills a local for every optional argument, from the argument if it is present and
// otherwise from the default, and passes only the locals on.
TEST(ComWrapper, OptionalDefaultedAndLcidArguments) {
    CSymbolTable table;
    // The count of 1 reaches relativeTo, since the LCID at the end is passed over. The first three
    // arguments are optional because they have defaults, which count only while the optional count
    // is not zero; see the first case of ParamDefault.
    const std::string text = ModuleProcedure(
        table, {.procName = "IShape_SetStyle",
                .params = {{"style", Base(VT_BSTR), PARAMFLAG_FIN, TextDefault("say \"solid\"")},
                           {"tolerance", Base(VT_R8), PARAMFLAG_FIN, RealDefault(0.25)},
                           {"count", Ptr(Base(VT_UI4)), PARAMFLAG_FOUT,
                            IntDefault(static_cast<LONG>(0xFFFFFFFFu), VT_UI4)},
                           {"relativeTo", Base(VT_VARIANT), PARAMFLAG_FIN | PARAMFLAG_FOPT},
                           {"lcid", Base(VT_I4), PARAMFLAG_FIN | PARAMFLAG_FLCID}},
                .optCount = 1,
                .oVft = 76});
    // The defaults change their spelling on the way to Fortran. Quotes inside a text are doubled,
    // 0.25 gets D0 to be a REAL(8) constant, and the unsigned 0xFFFFFFFF becomes -1, the same 32
    // bits in a signed INTEGER(4). An LCID without a value becomes 0. The local for style is
    // padded with blanks to 2048 characters, so it is trimmed before the conversion. As an output,
    // count is copied back, but only when the caller passed it.
    const std::string body =
        "\t\t\t\tCHARACTER(LEN=*), INTENT(IN), OPTIONAL\t:: style\t! BSTR\n"
        "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: style\n"
        "\t\t\t\tREAL(8), INTENT(IN), OPTIONAL\t:: tolerance\t\n"
        "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: tolerance\n"
        "\t\t\t\tINTEGER(4), INTENT(OUT), OPTIONAL\t:: count\t! Unsigned\n"
        "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: count\n"
        "\t\t\t\tTYPE (VARIANT), INTENT(IN), OPTIONAL\t:: relativeTo\t\n"
        "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: relativeTo\n"
        "\t\t\t\tINTEGER(4), INTENT(IN), OPTIONAL\t:: lcid\t\n"
        "\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: lcid\n"
        "\t\t\t\tINTEGER(4) $RETURN\n" +
        std::string(kTable) +
        "\t\t\t\tINTEGER(INT_PTR_KIND()) $BSTR_style    ! BSTR\n"
        "\t\t\t\tCHARACTER(LEN=2048) :: $VAL_style\n"
        "\t\t\t\tREAL(8) :: $VAL_tolerance\n"
        "\t\t\t\tINTEGER(4) :: $VAL_count\n"
        "\t\t\t\tTYPE (VARIANT) :: $VAR_relativeTo\n"
        "\t\t\t\tINTEGER(4) :: $VAL_lcid\n"
        "\t\t\t\tIF (PRESENT(style)) THEN \n"
        "\t\t\t\t\t$VAL_style = style\n"
        "\t\t\t\tELSE\n"
        "\t\t\t\t\t$VAL_style = \"say \"\"solid\"\"\"\n"
        "\t\t\t\tEND IF\n"
        // The BSTR is made from the local, so an absent argument is never read.
        "\t\t\t\t$BSTR_style = ConvertStringToBSTR(TRIM($VAL_style))\n"
        "\t\t\t\tIF (PRESENT(tolerance)) THEN \n"
        "\t\t\t\t\t$VAL_tolerance = tolerance\n"
        "\t\t\t\tELSE\n"
        "\t\t\t\t\t$VAL_tolerance = 0.25D0\n"
        "\t\t\t\tEND IF\n"
        "\t\t\t\tIF (PRESENT(count)) THEN \n"
        "\t\t\t\t\t$VAL_count = count\n"
        "\t\t\t\tELSE\n"
        "\t\t\t\t\t$VAL_count = -1\n"
        "\t\t\t\tEND IF\n"
        "\t\t\t\tIF (PRESENT(relativeTo)) THEN \n"
        "\t\t\t\t\t$VAR_relativeTo = relativeTo\n"
        "\t\t\t\tELSE\n"
        "\t\t\t\t\t$VAR_relativeTo = OPTIONAL_VARIANT\n"
        "\t\t\t\tEND IF\n"
        "\t\t\t\tIF (PRESENT(lcid)) THEN \n"
        "\t\t\t\t\t$VAL_lcid = lcid\n"
        "\t\t\t\tELSE\n"
        "\t\t\t\t\t$VAL_lcid = 0\n"
        "\t\t\t\tEND IF\n" +
        Lookup("IShape_SetStyle_PTR", 76) +
        "\t\t\t\t$RETURN = IShape_SetStyle($OBJECT, $BSTR_style, $VAL_tolerance, $VAL_count, "
        "$VAR_relativeTo, $VAL_lcid)\n"
        "\t\t\t\tCALL SysFreeString($BSTR_style)\n"
        "\t\t\t\tIF (PRESENT(count)) count = $VAL_count\n"
        "\t\t\t\t$IShape_SetStyle = $RETURN\n";
    EXPECT_NE(text.find(body), std::string::npos) << text;
}

// The two strings go in opposite directions: src is copied in with a NUL and never back, dst is
// copied back and never in. Both copies have one character more than their dummies so that the NUL
// fits even after a full-length text.
TEST(DllWrapper, RoutineReturningACString) {
    CSymbolTable table;
    // The result is a string as well, one that the wrapper does not own. $RETURN is laid over the
    // returned address and only read.
    const std::string text = ModuleProcedure(
        table, {.procName = "lstrcpyA",
                .kind = FUNC_STATIC,
                .result = Base(VT_LPSTR),
                .params = {{"dst", Base(VT_LPSTR), PARAMFLAG_FOUT}, {"src", Base(VT_LPSTR)}}});
    // For a returned "abc" the loop leaves at $LENGTH 4 and the result is characters 1 to 3.
    // Without a NUL it runs out at 2049, so all 2048 are taken, and a null address leaves the
    // blanks assigned before the test. For dst the fallback works alike: LEN 10 gives a copy of
    // 11, and characters 1 to 10 come back.
    EXPECT_EQ(text.substr(text.find("\t\t\t\tCHARACTER(LEN=2048) $RETURN\n")),
              "\t\t\t\tCHARACTER(LEN=2048) $RETURN\n"
              "\t\t\t\tPOINTER($RETURN_PTR, $RETURN)\n"
              "\t\t\t\tCHARACTER(LEN = LEN(dst) + 1) $COPY_dst\n"
              "\t\t\t\tCHARACTER(LEN = LEN(src) + 1) $COPY_src\n"
              "\t\t\t\tINTEGER(4) $LENGTH\n"
              "\t\t\t\t$LENGTH = LEN_TRIM(src) + 1\n"
              "\t\t\t\t$COPY_src = src\n"
              "\t\t\t\t$COPY_src($LENGTH:$LENGTH) = CHAR(0)\n"
              "\t\t\t\t$RETURN_PTR = lstrcpyA($COPY_dst, $COPY_src)\n"
              // A copy without a NUL comes back whole.
              "\t\t\t\t$LENGTH = SCAN($COPY_dst, CHAR(0))\n"
              "\t\t\t\tIF ($LENGTH == 0) $LENGTH = LEN($COPY_dst)\n"
              "\t\t\t\tdst = $COPY_dst(1:$LENGTH-1)\n"
              // The returned string is read up to its NUL and never written.
              "\t\t\t\t$lstrcpyA = ' '\n"
              "\t\t\t\tIF ($RETURN_PTR /= 0) THEN\n"
              "\t\t\t\t\tDO $LENGTH = 1, LEN($RETURN)\n"
              "\t\t\t\t\t\tIF ($RETURN($LENGTH:$LENGTH) == CHAR(0)) EXIT\n"
              "\t\t\t\t\tEND DO\n"
              "\t\t\t\t\t$lstrcpyA = $RETURN(1:$LENGTH-1)\n"
              "\t\t\t\tEND IF\n"
              "\t\t\tEND FUNCTION $lstrcpyA\n");
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the wrapper begins with its FUNCTION line.
    EXPECT_EQ(text.rfind("  \t\t\tCHARACTER(LEN=2048) FUNCTION $lstrcpyA(dst, src)\n", 0), 0u);
}

// A required string stands between two optional arguments here. Only the outer two get a PRESENT
// test and a local; the string is copied unconditionally.
TEST(DllWrapper, DefaultedAndOptionalVariantArgumentsGetAValueWhenAbsent) {
    CSymbolTable table;
    const std::string text = ModuleProcedure(
        table, {.procName = "PadTextA",
                .kind = FUNC_STATIC,
                .result = Base(VT_I4),
                .params = {{"width", Base(VT_I4), PARAMFLAG_FIN, IntDefault(4)},
                           {"text", Base(VT_LPSTR)},
                           {"value", Base(VT_VARIANT), PARAMFLAG_FIN | PARAMFLAG_FOPT}},
                .optCount = 1});
    // The string's copy is prepared before the optional values are filled in, and everything is
    // ready before the call. The width default appears as the plain constant 4, the absent VARIANT
    // as OPTIONAL_VARIANT.
    const std::string body = "\t\t\t\tINTEGER(4) :: $VAL_width\n"
                             "\t\t\t\tTYPE (VARIANT) :: $VAR_value\n"
                             "\t\t\t\tINTEGER(4) $LENGTH\n"
                             "\t\t\t\t$LENGTH = LEN_TRIM(text) + 1\n"
                             "\t\t\t\t$COPY_text = text\n"
                             "\t\t\t\t$COPY_text($LENGTH:$LENGTH) = CHAR(0)\n"
                             "\t\t\t\tIF (PRESENT(width)) THEN \n"
                             "\t\t\t\t\t$VAL_width = width\n"
                             "\t\t\t\tELSE\n"
                             "\t\t\t\t\t$VAL_width = 4\n"
                             "\t\t\t\tEND IF\n"
                             "\t\t\t\tIF (PRESENT(value)) THEN \n"
                             "\t\t\t\t\t$VAR_value = value\n"
                             "\t\t\t\tELSE\n"
                             "\t\t\t\t\t$VAR_value = OPTIONAL_VARIANT\n"
                             "\t\t\t\tEND IF\n"
                             // The first argument of a DLL routine has no comma before it.
                             "\t\t\t\t$RETURN = PadTextA($VAL_width, $COPY_text, $VAR_value)\n"
                             "\t\t\t\t$PadTextA = $RETURN\n";
    EXPECT_NE(text.find(body), std::string::npos) << text;
    // A DLL routine is reached by its linked name and has no object, so no trace of the function
    // table lookup may appear.
    EXPECT_EQ(text.find("$VTBL"), std::string::npos);
}

// The command line belongs to the process: the wrapper copies it and writes nothing into it.
TEST(DllWrapper, CStringResultIsCopiedUpToItsNul) {
    // There are no arguments, so $LENGTH is needed for the result alone; it must still be
    // declared, as the wrapper has IMPLICIT NONE.
    CSymbolTable table;
    const std::string text = ModuleProcedure(
        table, {.procName = "GetCommandLineA", .kind = FUNC_STATIC, .result = Base(VT_LPSTR)});
    EXPECT_EQ(text.substr(text.find("\t\t\t\tCHARACTER(LEN=2048) $RETURN\n")),
              "\t\t\t\tCHARACTER(LEN=2048) $RETURN\n"
              "\t\t\t\tPOINTER($RETURN_PTR, $RETURN)\n"
              "\t\t\t\tINTEGER(4) $LENGTH\n"
              "\t\t\t\t$RETURN_PTR = GetCommandLineA()\n"
              "\t\t\t\t$GetCommandLineA = ' '\n"
              "\t\t\t\tIF ($RETURN_PTR /= 0) THEN\n"
              "\t\t\t\t\tDO $LENGTH = 1, LEN($RETURN)\n"
              "\t\t\t\t\t\tIF ($RETURN($LENGTH:$LENGTH) == CHAR(0)) EXIT\n"
              "\t\t\t\t\tEND DO\n"
              "\t\t\t\t\t$GetCommandLineA = $RETURN(1:$LENGTH-1)\n"
              "\t\t\t\tEND IF\n"
              "\t\t\tEND FUNCTION $GetCommandLineA\n");
    // $RETURN has no storage of its own here, so an assignment to part of it would write into the
    // string that the routine returned. This also searches the lines above the compared part.
    EXPECT_EQ(text.find("$RETURN($LENGTH:) ="), std::string::npos);
}

// The routine stores its own string's address in the cell; only the wrapper's block is freed.
TEST(DllWrapper, OutputStringAtPointerLevelTwoFreesOnlyItsOwnBlock) {
    // ppsz is only an output, so the wrapper offers an empty block of LEN(ppsz) + 1 characters and
    // copies no text into it.
    CSymbolTable table;
    const std::string text = ModuleProcedure(
        table, {.procName = "GetVersionStringA",
                .kind = FUNC_STATIC,
                .result = Base(VT_I4),
                .params = {{"ppsz", Ptr(Base(VT_LPSTR)), PARAMFLAG_FOUT}}});
    // Two variables hold the block's address. The routine may change $COPY_ppsz_PTR, and because
    // $COPY_ppsz is read through that pointer, the copy back then takes the routine's own string.
    // $COPY_ppsz_MEM still has the address that MALLOC gave, the only one that may go to FREE, and
    // only after the copy back.
    const std::string body = "\t\t\t\tCHARACTER(LEN = LEN(ppsz) + 1) $COPY_ppsz\n"
                             "\t\t\t\tPOINTER($COPY_ppsz_PTR, $COPY_ppsz)\n"
                             "\t\t\t\tINTEGER(INT_PTR_KIND()) $COPY_ppsz_MEM\n"
                             "\t\t\t\tINTEGER(4) $LENGTH\n"
                             "\t\t\t\t$COPY_ppsz_PTR = MALLOC(LEN(ppsz) + 1)\n"
                             "\t\t\t\t$COPY_ppsz_MEM = $COPY_ppsz_PTR\n"
                             "\t\t\t\t$RETURN = GetVersionStringA($COPY_ppsz_PTR)\n"
                             "\t\t\t\t$LENGTH = SCAN($COPY_ppsz, CHAR(0))\n"
                             "\t\t\t\tIF ($LENGTH == 0) $LENGTH = LEN($COPY_ppsz)\n"
                             "\t\t\t\tppsz = $COPY_ppsz(1:$LENGTH-1)\n"
                             "\t\t\t\tCALL FREE($COPY_ppsz_MEM)\n"
                             "\t\t\t\t$GetVersionStringA = $RETURN\n";
    EXPECT_NE(text.find(body), std::string::npos) << text;
    // Freeing through the changed pointer would hand FREE an address that did not come from the
    // wrapper's MALLOC.
    EXPECT_EQ(text.find("CALL FREE($COPY_ppsz_PTR)"), std::string::npos);
}

// ---- DLL routine interfaces --------------------------------------------------------------

TEST(DllInterface, MessageBoxAAliasLines) {
    // The number after @ is the size of the arguments in bytes: four arguments of 4 bytes each
    // make 16. The name after ALIAS keeps its capitals, which Fortran itself does not distinguish.
    CSymbolTable table;
    const std::string text = InterfaceBody(table, {.procName = "MessageBoxA",
                                                   .kind = FUNC_STATIC,
                                                   .result = Base(VT_INT),
                                                   .params = {{"hWnd", Base(VT_I4)},
                                                              {"lpText", Base(VT_LPSTR)},
                                                              {"lpCaption", Base(VT_LPSTR)},
                                                              {"uType", Base(VT_UINT)}}});
    EXPECT_NE(text.find("  \t\t\tINTEGER FUNCTION MessageBoxA(hWnd, lpText, lpCaption, uType)\n"),
              std::string::npos);
    // The undecorated entry name is used where RAVEN is defined, the decorated one otherwise, so
    // both spellings must be in the text with the conditional directives around them.
    EXPECT_NE(text.find("\t\t\t!KVR$ IF DEFINED (RAVEN)\n"
                        "\t\t\t!KVR$ ATTRIBUTES STDCALL, ALIAS:'MessageBoxA' :: MessageBoxA\n"
                        "\t\t\t!KVR$ ELSE\n"
                        "\t\t\t!KVR$ ATTRIBUTES STDCALL, ALIAS:'_MessageBoxA@16' :: MessageBoxA\n"
                        "\t\t\t!KVR$ ENDIF\n"
                        "\t\t\tEND FUNCTION MessageBoxA\n"
                        "\t\tEND INTERFACE\n"),
              std::string::npos)
        << text;
}

// Runs one routine without a result through different names, conventions and argument lists, and
// looks only at the directive that binds the Fortran name to the DLL's entry.
TEST(DllInterface, DirectiveByNameAndCallingConvention) {
    struct Case {
        const char* name;
        CALLCONV callconv;
        std::vector<Param> params;
        const char* directive;
    };
    // The name without capitals, sleep, gets the plain directive with no ALIAS. Crc and Sum have
    // the same arguments, but the byte count belongs to STDCALL and is missing for CC_CDECL. The
    // INTEGER(2) argument counts as 4 bytes, since arguments take whole 4-byte places on the
    // stack, and an empty list still gives @0. For a convention that the directive cannot express,
    // a telling word stands in its place.
    const Case cases[] = {
        {"sleep", CC_STDCALL, {{"ms", Base(VT_I4)}}, "\t\t\t!KVR$ ATTRIBUTES STDCALL :: sleep\n"},
        {"Crc",
         CC_CDECL,
         {{"d", Base(VT_R8)}, {"n", Base(VT_I2)}, {"s", Base(VT_LPSTR)}},
         "ATTRIBUTES C, ALIAS:'Crc' :: Crc\n\t\t\t!KVR$ ELSE\n"
         "\t\t\t!KVR$ ATTRIBUTES C, ALIAS:'_Crc' :: Crc\n"},
        {"Tick", CC_STDCALL, {}, "ALIAS:'_Tick@0' :: Tick\n"},
        // 8 + 4 + 4 bytes of arguments.
        {"Sum",
         CC_STDCALL,
         {{"d", Base(VT_R8)}, {"n", Base(VT_I2)}, {"s", Base(VT_LPSTR)}},
         "ALIAS:'_Sum@16' :: Sum\n"},
        {"Old",
         CC_MSCPASCAL,
         {{"n", Base(VT_I4)}},
         "ATTRIBUTES UNSUPPORTED_CALLING_CONVENTION, ALIAS:'_Old@4' :: Old\n"},
    };
    for (const Case& c : cases) {
        CSymbolTable table;
        const std::string text = InterfaceBody(table, {.procName = c.name,
                                                       .kind = FUNC_STATIC,
                                                       .result = Base(VT_VOID),
                                                       .params = c.params,
                                                       .callconv = c.callconv});
        EXPECT_NE(text.find(c.directive), std::string::npos) << c.name << "\n" << text;
        // A void result turns the function into a SUBROUTINE, and its END line has to say so too,
        // since Fortran rejects an END that does not match.
        EXPECT_NE(text.find(std::string("\t\t\tEND SUBROUTINE ") + c.name + "\n"),
                  std::string::npos);
    }
}

// IShape* is the interface pointer itself and goes by value, as IUnknown* does; IShape** is one
// level of reference.
TEST(InterfaceBody, InterfacePointerArgumentsGoByValue) {
    CSymbolTable table;
    // The function is added and written by hand here, because the marks below have to be set on
    // its stored type descriptions before the text is made.
    CSymbolTableFunction& add = AddFunction(
        table, {.procName = "ICanvas_AddShape",
                .params = {{"shape", Ptr(Base(VT_UNKNOWN))},
                           {"added", Ptr(Ptr(Base(VT_UNKNOWN))), PARAMFLAG_FOUT},
                           {"other", Ptr(Base(VT_UNKNOWN))}}});
    // The reader marks what stood for an interface; "other" is a plain IUnknown**.
    MarkInterfaceReference(*add.m_funcDesc.lprgelemdescParam[0].tdesc.lptdesc);
    // The mark belongs on the innermost type. For shape that is one step behind the pointer, for
    // added two, as it has one more pointer level.
    MarkInterfaceReference(*add.m_funcDesc.lprgelemdescParam[1].tdesc.lptdesc->lptdesc);
    CapturingGenerator gen;
    CModuleEntry* entry = gen.AddModule("LIB", "LIB_TYPES", 1);
    CInterfaceBlock* block = gen.OpenInterfaceBlock(entry);
    gen.WriteInterfaceEntry(block, add);
    EXPECT_NE(gen.text.find("\t\t\t\tINTEGER(INT_PTR_KIND()), INTENT(IN)\t:: shape\t! IUnknown\n"
                            "\t\t\t\t!KVR$ ATTRIBUTES VALUE\t:: shape\n"),
              std::string::npos)
        << gen.text;
    EXPECT_NE(gen.text.find("\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: added\n"), std::string::npos);
    // shape and other have the same type, a pointer to VT_UNKNOWN; only the mark differs. That it
    // decides between VALUE and REFERENCE is the point of the test.
    EXPECT_NE(gen.text.find("\t\t\t\t!KVR$ ATTRIBUTES REFERENCE\t:: other\n"), std::string::npos);
}

// "_lopen" is written $lopen in Fortran; the alias names the entry the DLL exports.
TEST(DllInterface, EntryWithALeadingUnderscoreGetsItsOwnAlias) {
    // A Fortran name cannot begin with an underscore, so procName and the entry's real name in
    // member differ. The alias is needed although the name has no capitals.
    CSymbolTable table;
    const std::string text = InterfaceBody(table, {.procName = "$lopen",
                                                   .kind = FUNC_STATIC,
                                                   .result = Base(VT_I4),
                                                   .params = {{"path", Base(VT_LPSTR)},
                                                              {"mode", Base(VT_I4)}},
                                                   .member = "_lopen"});
    // STDCALL puts an underscore of its own before the entry's, which gives two, and two arguments
    // of 4 bytes give @8.
    EXPECT_NE(text.find("\t\t\t!KVR$ IF DEFINED (RAVEN)\n"
                        "\t\t\t!KVR$ ATTRIBUTES STDCALL, ALIAS:'_lopen' :: $lopen\n"
                        "\t\t\t!KVR$ ELSE\n"
                        "\t\t\t!KVR$ ATTRIBUTES STDCALL, ALIAS:'__lopen@8' :: $lopen\n"
                        "\t\t\t!KVR$ ENDIF\n"
                        "\t\t\tEND FUNCTION $lopen\n"),
              std::string::npos)
        << text;
}

// A routine without a stored name still gets an interface under its made-up name, with a comment
// to warn whoever tries to link with it.
TEST(DllInterface, RoutineKnownByOrdinalOnlySaysSo) {
    CSymbolTable table;
    CSymbolTableFunction& routine = AddFunction(
        table, {.procName = "Routine7", .kind = FUNC_STATIC, .result = Base(VT_VOID)});
    // The table builder gives every function a name, so it is taken away again. The count is set
    // to zero along with it to keep the two in agreement.
    routine.m_names[0].Reset();
    routine.m_nameCount = 0;
    CapturingGenerator gen;
    CModuleEntry* entry = gen.AddModule("LIB", "LIB_TYPES", 1);
    CInterfaceBlock* block = gen.OpenInterfaceBlock(entry);
    gen.WriteInterfaceEntry(block, routine);
    EXPECT_NE(gen.text.find("\t\t\t! Exported by ordinal only: no entry name to link with, the "
                            "name below is made up\n"
                            "\t\t\t!KVR$ IF DEFINED (RAVEN)\n"),
              std::string::npos)
        << gen.text;
}

// ---- Optional parameters -----------------------------------------------------------------

TEST(ParamDefault, OptionalRangeTailLcidAndDefaults) {
    // An optional count marks parameters from the end of the list, but not all places at the end
    // count: a result, an LCID and the value of a property put are passed over.
    constexpr USHORT in = PARAMFLAG_FIN;
    constexpr USHORT retval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    constexpr USHORT lcid = PARAMFLAG_FIN | PARAMFLAG_FLCID;
    constexpr USHORT opt = PARAMFLAG_FIN | PARAMFLAG_FOPT;
    // One case is a parameter list reduced to its flags, with the expected answer spelled as a
    // string whose letters stand in the order of the parameters.
    struct Case {
        const char* what;
        std::vector<USHORT> flags;
        SHORT optCount;
        INVOKEKIND invkind;
        int defaulted;        // index of a parameter with a default value, or -1
        std::string optional; // one letter per parameter: o optional, l LCID, - required
    };
    // For {in, lcid, retval} with a count of 1 the result and the LCID are skipped and the first
    // parameter becomes optional: "ol-". A count of 0 switches everything off, the flag, the
    // default and the LCID alike, hence "---". A count of -1 gives no range and leaves only
    // PARAMFLAG_FOPT to decide. In the last case the range covers the second parameter and the
    // default makes the first optional as well.
    const Case cases[] = {
        {"no optional count", {in, opt, lcid}, 0, INVOKE_FUNC, 0, "---"},
        {"last of two", {in, in}, 1, INVOKE_FUNC, -1, "-o"},
        {"before the result", {in, in, retval}, 1, INVOKE_FUNC, -1, "-o-"},
        {"before the value of a put", {in, in}, 1, INVOKE_PROPERTYPUT, -1, "o-"},
        {"before an LCID and the result", {in, lcid, retval}, 1, INVOKE_FUNC, -1, "ol-"},
        {"vararg count: flags only", {in, opt, in}, -1, INVOKE_FUNC, -1, "-o-"},
        {"default outside the range", {in, in}, 1, INVOKE_FUNC, 0, "oo"},
    };
    for (const Case& c : cases) {
        Function wanted{.procName = "f", .optCount = c.optCount};
        wanted.invkind = c.invkind;
        for (std::size_t i = 0; i < c.flags.size(); ++i) {
            Param p{"p" + std::to_string(i), Base(VT_I4), c.flags[i]};
            // An index of -1 matches no parameter, so such a case has no default at all.
            if (static_cast<int>(i) == c.defaulted)
                p.def = IntDefault(5);
            wanted.params.push_back(p);
        }
        CSymbolTable table;
        const CSymbolTableFunction& function = AddFunction(table, wanted);
        std::string found;
        // Builds the answer letter by letter in the spelling of the case, so a failure shows the
        // whole list at once instead of a single parameter.
        for (LONG i = 0; i < function.m_paramCount; ++i) {
            VARIANT value;
            BOOL isLcid = 0;
            // The parameter index starts at 0 here, unlike the argument numbers of MakeArgName,
            // which start at 1.
            const bool optional = CModuleGenerator::GetParamDefault(function, i, &value, &isLcid);
            // The LCID is asked about first, so an LCID parameter shows as l whatever the return
            // value says.
            found += isLcid ? 'l' : optional ? 'o' : '-';
            // An LCID that the caller leaves out has to be passed as a 4-byte zero.
            if (isLcid) {
                EXPECT_TRUE(value.vt == VT_I4 && value.lVal == 0) << c.what;
            }
            // The first case has a default on a parameter that is not optional, so the value is
            // looked at only when the answer was yes.
            if (optional && static_cast<int>(i) == c.defaulted) {
                EXPECT_TRUE(value.vt == VT_I4 && value.lVal == 5) << c.what;
            }
            // The value is cleared for required parameters too and is not initialised above, so
            // GetParamDefault has to leave a valid VARIANT behind whatever it returns.
            VariantClear(&value);
        }
        EXPECT_EQ(found, c.optional) << c.what;
    }
}

// The number counts from 1, and the last argument asks for the positional name even where a real
// one exists.
TEST(ArgumentNames, PlainPositionalAndUnnamed) {
    CSymbolTable table;
    const CSymbolTableFunction& named = AddFunction(
        table, {.procName = "f", .params = {{"_first", Base(VT_I4)}, {"my_second", Base(VT_I4)}}});
    // The leading underscore turns into $ because Fortran does not allow it there; the one inside
    // my_second is legal and stays.
    EXPECT_EQ(CModuleGenerator::MakeArgName(named, 1, false), "$first");
    EXPECT_EQ(CModuleGenerator::MakeArgName(named, 2, false), "my_second");
    EXPECT_EQ(CModuleGenerator::MakeArgName(named, 2, true), "$ARG2");
    // The function has two parameters. A number beyond them, and likewise an empty name as below,
    // falls back to the positional form.
    EXPECT_EQ(CModuleGenerator::MakeArgName(named, 3, false), "$ARG3");
    const CSymbolTableFunction& noIds = AddFunction(
        table,
        {.procName = "g", .params = {{"a", Base(VT_I4)}, {"", Base(VT_I4)}}, .nameIds = false});
    EXPECT_EQ(CModuleGenerator::MakeArgName(noIds, 1, true), "$ARG1");
    EXPECT_EQ(CModuleGenerator::MakeArgName(noIds, 2, false), "$ARG2");
}

// A wrapper is worth writing only where a caller would otherwise have to convert something. These
// cases mark the border, and nothing is written, so the plain generator will do.
TEST(ModuleProcedures, WhichFunctionsGetThem) {
    CSymbolTable table;
    CModuleGenerator gen(Fortran90());
    CModuleEntry* with = gen.AddModule("M", nullptr, 1);
    CModuleEntry* without = gen.AddModule("N", nullptr, 0);
    const auto& numbers =
        AddFunction(table, {.procName = "a", .kind = FUNC_STATIC, .params = {{"n", Base(VT_I4)}}});
    const auto& text = AddFunction(
        table, {.procName = "b", .kind = FUNC_STATIC, .params = {{"s", Base(VT_LPSTR)}}});
    const auto& deep =
        AddFunction(table, {.procName = "c",
                            .kind = FUNC_STATIC,
                            .params = {{"s", Base(VT_LPSTR)}, {"p", Ptr(Ptr(Ptr(Base(VT_I4))))}}});
    const auto& event = AddFunction(table, {.procName = "d", .kind = FUNC_DISPATCH, .source = 2});
    const auto& method = AddFunction(table, {.procName = "e", .kind = FUNC_DISPATCH});
    // Plain integers need no conversion, so the routine can be called through its interface alone;
    // the C string in the next line needs a copy with a NUL.
    EXPECT_FALSE(gen.NeedsModuleProcedure(with, numbers));
    EXPECT_TRUE(gen.NeedsModuleProcedure(with, text));
    EXPECT_FALSE(gen.NeedsModuleProcedure(without, text));
    // The string would ask for a wrapper, but the parameter with three pointer levels rules one
    // out for the whole routine.
    EXPECT_FALSE(gen.NeedsModuleProcedure(with, deep));
    // A member of a source interface is called by the object and not by the Fortran program, so it
    // gets an interface and no wrapper.
    EXPECT_FALSE(gen.NeedsModuleProcedure(with, event));
    EXPECT_TRUE(gen.NeedsInterface(with, event));
    EXPECT_TRUE(gen.NeedsModuleProcedure(with, method));
    // A dispatch method is invoked through the Automation calls, as in the wrappers above. There
    // is no routine to call directly, so an interface would describe nothing.
    EXPECT_FALSE(gen.NeedsInterface(with, method));
}

// Here a default meets a string that goes both ways, so the text passes through two locals:
// $VAL_prefix for the value or its default, and $COPY_prefix for the NUL-terminated form.
TEST(ComWrapper, DefaultedCStringIsConvertedFromItsLocal) {
    CSymbolTable table;
    const std::string text = ModuleProcedure(
        table,
        {.procName = "IShape_SetPrefix",
         .params = {{"prefix", Base(VT_LPSTR), PARAMFLAG_FIN | PARAMFLAG_FOUT, TextDefault("pre")}},
         .optCount = 1,
         .oVft = 20});
    // The copy's length comes from the local, 2048 + 1, because LEN(prefix) may not be asked of an
    // absent argument. With the default, LEN_TRIM gives 3 and the NUL goes to position 4. On the
    // way back the text up to the NUL returns to the local first, and the last line hands it to
    // prefix only if the caller passed one.
    const std::string body = "\t\t\t\tCHARACTER(LEN = 2048 + 1) $COPY_prefix\n"
                             "\t\t\t\tCHARACTER(LEN=2048) :: $VAL_prefix\n"
                             "\t\t\t\tINTEGER(4) $LENGTH\n"
                             "\t\t\t\tIF (PRESENT(prefix)) THEN \n"
                             "\t\t\t\t\t$VAL_prefix = prefix\n"
                             "\t\t\t\tELSE\n"
                             "\t\t\t\t\t$VAL_prefix = \"pre\"\n"
                             "\t\t\t\tEND IF\n"
                             "\t\t\t\t$LENGTH = LEN_TRIM($VAL_prefix) + 1\n"
                             "\t\t\t\t$COPY_prefix = $VAL_prefix\n"
                             "\t\t\t\t$COPY_prefix($LENGTH:$LENGTH) = CHAR(0)\n" +
                             Lookup("IShape_SetPrefix_PTR", 20) +
                             "\t\t\t\t$RETURN = IShape_SetPrefix($OBJECT, $COPY_prefix)\n"
                             "\t\t\t\t$LENGTH = SCAN($COPY_prefix, CHAR(0))\n"
                             "\t\t\t\tIF ($LENGTH == 0) $LENGTH = LEN($COPY_prefix)\n"
                             "\t\t\t\t$VAL_prefix = $COPY_prefix(1:$LENGTH-1)\n"
                             "\t\t\t\tIF (PRESENT(prefix)) prefix = $VAL_prefix\n";
    EXPECT_NE(text.find(body), std::string::npos) << text;
}
