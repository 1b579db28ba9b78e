// Interface-section entries, and the wrappers of function-table methods (through the object's
// table) and of DLL routines (through their BIND(C) interfaces).
#include "generator/f2003/procedures.h"

#include "generator/f2003/c_types.h"
#include "generator/f2003/fortran2003_generator.h"
#include "generator/f2003/names.h"
#include "generator/f2003/parameters.h"
#include "generator/module_sections.h"
#include "platform/api/oleauto.h"

#include <cctype>
#include <vector>

namespace tarvik::f2003 {

namespace {

// Writes the Fortran 2003 text for one function at a time through the generator's printer. An
// interface entry declares the routine with its C types, and a wrapper with Fortran types converts
// the arguments, makes the call and converts the results back. Both take their arguments from
// Parameters and their names from NamesFor, so a wrapper's target is the interface written for the
// same function. Within a wrapper the declarations precede the lookup of the routine, then come
// input conversions, the call and output conversions. Automation members go another way: a note
// stands in for the interface, and WriteAutomationWrapper writes the wrapper.
constexpr int kReaderPointerSize = 8;

std::vector<std::string> NamesOf(const std::vector<Parameter>& params) {
    std::vector<std::string> names;
    for (const Parameter& p : params)
        names.push_back(p.name);
    return names;
}

// A stdcall routine on 32-bit Windows pops its own arguments, so a caller that assumes the C
// convention would unbalance the stack. Both tests are needed, because the convention makes no
// such difference on 64-bit Windows.
bool GetsStdcallLine(const CFortran2003Generator& generator,
                     const CSymbolTableFunction& function) {
    return generator.GetSysKind() == SYS_WIN32 && function.m_funcDesc.callconv == CC_STDCALL;
}

// An interface body: the routine as C sees it.
void WriteInterfaceBody(CFortran2003Generator& generator, const CSymbolTableFunction& function,
                        const std::string& name, const std::string& binding,
                        const std::vector<Parameter>& params) {
    CPrinter& out = generator.Out();
    const ResultType result = ResultOf(generator, function);
    const bool table = IsTableMethod(function);
    const std::string kind = result.present ? "FUNCTION" : "SUBROUTINE";
    out.Line(kind + " " + name + "(" + ArgumentList(table ? "OBJECT_" : "", NamesOf(params)) +
             ") " + binding);
    {
        const CPrinter::Block body = out.Indent();
        // An interface body has its own scope and does not see the names of the module around it;
        // without IMPORT the C kinds and the library's types would be unknown in it.
        out.Line("IMPORT");
        // The directive starts with "!", so compilers other than gfortran read it as a comment.
        if (GetsStdcallLine(generator, function))
            out.Line("!GCC$ ATTRIBUTES STDCALL :: " + name);
        // A COM method takes its object as a hidden first argument in C; here it is an address
        // passed by value.
        if (table)
            out.Line(std::string(kPointerSized) + ", VALUE :: OBJECT_");
        for (const Parameter& p : params)
            out.Line(p.interfaceType + (p.byValue ? ", VALUE" : "") + " :: " + p.name);
        // The interface has no RESULT clause, so the result is declared under the function's own
        // name. The wrapper uses RESULT_ instead.
        if (result.present)
            out.Line(result.interfaceType + " :: " + name);
    }
    out.Line("END " + kind + " " + name);
}

// Works in two passes, all dummies first and then the locals, because a local's length can refer
// to a dummy. needsLength is only ever switched on, so a true value from the caller survives.
void WriteWrapperDeclarations(CPrinter& out, const std::vector<Parameter>& params,
                              bool& needsLength) {
    for (const Parameter& p : params) {
        std::string line = p.wrapperType;
        // A stated intent wins. Without one, a by-value or converted argument becomes INTENT(IN),
        // and an unconverted argument passed by reference is declared with no intent.
        if (!p.intent.empty())
            line += ", INTENT(" + p.intent + ")";
        else if (p.byValue || p.conversion != Conversion::None)
            line += ", INTENT(IN)";
        if (p.optional)
            line += ", OPTIONAL";
        out.Line(line + " :: " + p.name);
    }
    for (const Parameter& p : params) {
        switch (p.conversion) {
        case Conversion::Bstr:
            out.Line(std::string(kPointerSized) + " :: " + p.Local("_BSTR_"));
            // LENGTH_ serves the conversion back, so a string that is only input does not ask for
            // it.
            needsLength = needsLength || p.output;
            break;
        case Conversion::Bool:
            // At level 0 a flag is passed as an expression and needs no variable of its own; from
            // level 1 the routine gets a variable it can write to.
            if (p.level >= 1)
                out.Line("INTEGER(C_SHORT) :: " + p.Local("_VB_"));
            break;
        case Conversion::CString:
            // The extra character is for the NUL: a text of length 10 gets a copy of length 11, so
            // even a text without trailing blanks can be terminated.
            out.Line("CHARACTER(KIND=C_CHAR, LEN=LEN(" + p.name + ") + 1) :: " + p.Local("_C_"));
            needsLength = needsLength || p.output;
            break;
        case Conversion::None:
            break;
        }
        // _V_ holds either the argument or its absent value. A BSTR needs no such local, since its
        // _BSTR_ local takes the absent value itself.
        if (p.optional && p.conversion != Conversion::Bstr)
            out.Line(p.interfaceType + " :: " + p.Local("_V_"));
    }
}

// A LOGICAL named FLAG becomes MERGE(-1_C_SHORT, 0_C_SHORT, FLAG), because true in a VARIANT_BOOL
// is -1, with all bits set, and not 1.
std::string BoolOf(const std::string& name) {
    return "MERGE(" + std::string(kTrue) + ", " + kFalse + ", " + name + ")";
}

// IF (PRESENT(name)) THEN target = present ELSE target = absent END IF
void WritePresentOrAbsent(CPrinter& out, const Parameter& p, const std::string& target,
                          const std::string& present) {
    // A block IF keeps the absent argument out of evaluation. MERGE could evaluate both of its
    // sources, and an absent dummy must not be referenced.
    out.Line("IF (PRESENT(" + p.name + ")) THEN");
    {
        const CPrinter::Block then = out.Indent();
        out.Line(target + " = " + present);
    }
    out.Line("ELSE");
    {
        const CPrinter::Block otherwise = out.Indent();
        out.Line(target + " = " + p.absentValue);
    }
    out.Line("END IF");
}

// The conversions before the call; gives the actual arguments.
std::vector<std::string> WriteInputs(CPrinter& out, const std::vector<Parameter>& params) {
    std::vector<std::string> actuals;
    for (const Parameter& p : params) {
        const bool cell = p.level >= 1;
        switch (p.conversion) {
        case Conversion::Bstr: {
            const std::string bstr = p.Local("_BSTR_");
            // An optional or input BSTR is made from the text. An output-only one starts at 0, a
            // null BSTR, so that SysFreeString in WriteOutputs does not get an undefined value
            // when the routine leaves it alone.
            if (p.optional)
                WritePresentOrAbsent(out, p, bstr, "ConvertStringToBSTR(" + p.name + ")");
            else if (p.input)
                out.Line(bstr + " = ConvertStringToBSTR(" + p.name + ")");
            else
                out.Line(bstr + " = 0");
            actuals.push_back(bstr);
            continue;
        }
        case Conversion::Bool:
            if (cell) {
                // An output-only flag starts as false, so it has a defined value even if the
                // routine does not set it.
                out.Line(p.Local("_VB_") + " = " + (p.input ? BoolOf(p.name) : kFalse));
                actuals.push_back(p.Local("_VB_"));
                continue;
            }
            break;
        case Conversion::CString:
            // TRIM drops the blanks that pad a Fortran text, which C would take as part of the
            // string. An output-only copy starts as an empty C string, so an untouched one comes
            // back as blanks.
            out.Line(p.Local("_C_") + " = " +
                     (p.input ? "TRIM(" + p.name + ") // C_NULL_CHAR" : "C_NULL_CHAR"));
            actuals.push_back(p.Local("_C_"));
            continue;
        case Conversion::None:
            break;
        }
        // Flags at level 0 leave the switch by break and arrive here, to be passed as the MERGE
        // expression; unconverted arguments arrive here too and are passed by name.
        const std::string present = p.conversion == Conversion::Bool ? BoolOf(p.name) : p.name;
        if (p.optional) {
            WritePresentOrAbsent(out, p, p.Local("_V_"), present);
            actuals.push_back(p.Local("_V_"));
        } else {
            actuals.push_back(present);
        }
    }
    return actuals;
}

void WriteOutputs(CPrinter& out, const std::vector<Parameter>& params) {
    for (const Parameter& p : params) {
        switch (p.conversion) {
        case Conversion::Bstr:
            if (p.output)
                out.Line("LENGTH_ = ConvertBSTRToString(" + p.Local("_BSTR_") + ", " + p.name +
                         ")");
            // Freed after the text has been copied, and for input-only arguments as well, since
            // the wrapper made the BSTR. If the routine put another BSTR in the local, that one is
            // freed.
            out.Line("CALL SysFreeString(" + p.Local("_BSTR_") + ")");
            break;
        case Conversion::Bool:
            // Any nonzero value counts as true, not just -1.
            if (p.output)
                out.Line(p.name + " = " + p.Local("_VB_") + " /= 0");
            break;
        case Conversion::CString:
            if (p.output) {
                const std::string copy = p.Local("_C_");
                // With "AB" and a NUL in the copy, INDEX gives 3 and characters 1 to 2 are taken.
                // If a copy of length 11 holds no NUL, INDEX gives 0, LENGTH_ becomes 12 and the
                // substring 1 to 11 stays within bounds.
                out.Line("LENGTH_ = INDEX(" + copy + ", C_NULL_CHAR)");
                out.Line("IF (LENGTH_ == 0) LENGTH_ = LEN(" + copy + ") + 1");
                out.Line(p.name + " = " + copy + "(1:LENGTH_ - 1)");
            }
            break;
        case Conversion::None:
            break;
        }
    }
}

// After a failed call every output is empty, whatever the routine left in it.
void WriteEmptyOutputsOnFailure(CPrinter& out, const std::vector<Parameter>& params) {
    std::vector<const Parameter*> outputs;
    // Only pure outputs are collected; an INOUT argument keeps what WriteOutputs gave it.
    for (const Parameter& p : params)
        if (p.intent == "OUT")
            outputs.push_back(&p);
    // Without this return an empty IF block would be written for methods that have no outputs.
    if (outputs.empty())
        return;
    out.Line("IF (RESULT_ < 0) THEN");
    {
        const CPrinter::Block then = out.Indent();
        for (const Parameter* p : outputs)
            out.Line(p->name + " = " + EmptyValue(p->wrapperType, p->name));
    }
    out.Line("END IF");
}

// A C-string result copied up to its NUL into a blank-padded text.
void WriteCStringResult(CPrinter& out, const std::string& call) {
    // The address is kept as an integer so that a null result can be tested before a pointer is
    // made from it.
    out.Line("ADDRESS_ = " + call);
    // Blanks go in first: they are the whole result for a null address, and the padding behind a
    // shorter text.
    out.Line("RESULT_ = ' '");
    out.Line("IF (ADDRESS_ /= 0) THEN");
    {
        const CPrinter::Block then = out.Indent();
        out.Line("CALL C_F_POINTER(TRANSFER(ADDRESS_, C_NULL_PTR), CHARS_, [LEN(RESULT_)])");
        // For "AB" the loop copies positions 1 and 2 and leaves at 3, so nothing is read beyond
        // the NUL. A text longer than RESULT_ is cut at its length.
        out.Line("DO LENGTH_ = 1, LEN(RESULT_)");
        {
            const CPrinter::Block loop = out.Indent();
            out.Line("IF (CHARS_(LENGTH_) == C_NULL_CHAR) EXIT");
            out.Line("RESULT_(LENGTH_:LENGTH_) = CHARS_(LENGTH_)");
        }
        out.Line("END DO");
    }
    out.Line("END IF");
}

// The method's entry in the object's function table, as METHOD_.
void WriteTableLookup(CPrinter& out, const CSymbolTableFunction& function,
                      const std::string& target) {
    // The reader gives function-table offsets in units of its own (8-byte) pointers, whatever
    // the library's platform: the slot is the same on both.
    const std::string slot = std::to_string(function.m_funcDesc.oVft / kReaderPointerSize);
    // Declarations and statements are written together here, so this must come after the wrapper's
    // other declarations and before the statements of WriteInputs.
    out.Line("PROCEDURE(" + target + "), POINTER :: METHOD_");
    out.Line("TYPE(C_PTR), POINTER :: TABLE_");
    out.Line("TYPE(C_FUNPTR), POINTER :: ENTRIES_(:)");
    // The first word of a COM object holds the address of its function table, hence two steps:
    // object to table, then table to entries.
    out.Line("CALL C_F_POINTER(TRANSFER(OBJECT_, C_NULL_PTR), TABLE_)");
    // An offset of 24 gives slot 3, and the entry is ENTRIES_(3 + 1), as Fortran arrays start at
    // 1. The array is made just long enough to reach it.
    out.Line("CALL C_F_POINTER(TABLE_, ENTRIES_, [" + slot + " + 1])");
    out.Line("CALL C_F_PROCPOINTER(ENTRIES_(" + slot + " + 1), METHOD_)");
}

// The value a wrapper's result takes when the routine cannot be called; empty for a type
// without one.
std::string EmptyResult(const ResultType& result, bool cString) {
    // Tested before the interface type, because RESULT_ is then a CHARACTER and a 0 could not be
    // assigned to it. The flag test comes early for the same reason, RESULT_ being LOGICAL there.
    if (cString)
        return "' '";
    if (result.isBool)
        return ".FALSE.";
    // The prefix covers every kind, such as INTEGER(C_INT). Other types give an empty text, and
    // WriteEntryLookup then writes no assignment.
    if (result.interfaceType.starts_with("INTEGER") || result.interfaceType.starts_with("REAL"))
        return "0";
    return "";
}

// The entry of a routine that no binding label names, looked up in its DLL once, by name or by
// ordinal, into ENTRY_; a routine that is not found is not called and gives STATUS_.
void WriteEntryLookup(CPrinter& out, const CSymbolTableFunction& function,
                      const std::string& emptyResult) {
    const bool byOrdinal = IsEntryByOrdinal(function);
    // Set before the test, since a call that finds ENTRY_ already associated skips the lookup and
    // must still report success.
    out.Line("HR_ = 0");
    // ENTRY_ keeps its value between calls, so a successful lookup is not repeated. A failed one
    // leaves it unassociated, and the next call tries again.
    out.Line("IF (.NOT. ASSOCIATED(ENTRY_)) THEN");
    {
        const CPrinter::Block lookup = out.Indent();
        out.Line("CALL COMGetDllEntry(" + Quoted(ToAnsi(function.m_dllName.Get())) + ", " +
                 (byOrdinal ? std::string("''") : Quoted(DllEntryName(function))) + ", " +
                 std::to_string(byOrdinal ? function.m_ordinal : 0) + "_C_INT32_T, ADDRESS_, HR_)");
        out.Line("IF (HR_ >= 0) CALL C_F_PROCPOINTER(ADDRESS_, ENTRY_)");
    }
    out.Line("END IF");
    // Written ahead of the failure branch, so that STATUS_ is set on both paths.
    out.Line("IF (PRESENT(STATUS_)) STATUS_ = HR_");
    // The return comes before the input conversions, so no BSTR has been made that would need
    // freeing.
    out.Line("IF (HR_ < 0) THEN");
    {
        const CPrinter::Block failed = out.Indent();
        if (!emptyResult.empty())
            out.Line("RESULT_ = " + emptyResult);
        out.Line("RETURN");
    }
    out.Line("END IF");
}

// A wrapper of a function-table method (through the object's table) or of a DLL routine
// (through its interface named target, or an entry of that interface looked up at run time).
void WriteWrapper(CFortran2003Generator& generator, const CSymbolTableFunction& function,
                  const std::string& name, const std::string& target) {
    CPrinter& out = generator.Out();
    const std::vector<Parameter> params = Parameters(generator, function);
    const ResultType result = ResultOf(generator, function);
    const bool table = IsTableMethod(function);
    const bool lookup = ReachedAtRunTime(function);
    const bool cStringResult = !table && ReturnsCString(function);
    const std::string kind = result.present ? "FUNCTION" : "SUBROUTINE";
    std::vector<std::string> dummies = NamesOf(params);
    // STATUS_ goes last and is declared OPTIONAL, so a program can call the wrapper with the
    // routine's own arguments alone.
    if (lookup)
        dummies.push_back("STATUS_");
    out.Line(kind + " " + name + "(" + ArgumentList(table ? "OBJECT_" : "", dummies) + ")" +
             (result.present ? " RESULT(RESULT_)" : ""));
    {
        const CPrinter::Block body = out.Indent();
        if (table)
            out.Line(std::string(kPointerSized) + ", INTENT(IN) :: OBJECT_");
        // Starts true for a C-string result, whose copying loop counts with LENGTH_.
        bool needsLength = cStringResult;
        WriteWrapperDeclarations(out, params, needsLength);
        if (cStringResult) {
            out.Line("CHARACTER(LEN=2048) :: RESULT_");
            out.Line(std::string(kPointerSized) + " :: ADDRESS_");
            out.Line("CHARACTER(KIND=C_CHAR), POINTER :: CHARS_(:)");
        } else if (result.present) {
            out.Line((result.isBool ? "LOGICAL" : result.interfaceType) + " :: RESULT_");
        }
        if (needsLength)
            out.Line("INTEGER :: LENGTH_");
        if (lookup) {
            out.Line("INTEGER(C_INT32_T), INTENT(OUT), OPTIONAL :: STATUS_");
            // SAVE keeps the pointer from one call to the next, and NULL() gives it a defined
            // status for the ASSOCIATED test of the first call.
            out.Line("PROCEDURE(" + target + "), POINTER, SAVE :: ENTRY_ => NULL()");
            out.Line("TYPE(C_FUNPTR) :: ADDRESS_");
            out.Line("INTEGER(C_INT32_T) :: HR_");
            WriteEntryLookup(out, function, result.present ? EmptyResult(result, cStringResult) : "");
        }
        if (table)
            WriteTableLookup(out, function, target);
        const std::string callee = table ? "METHOD_" : (lookup ? "ENTRY_" : target);
        // This writes the conversion statements as well as giving the argument texts, so it has to
        // run before the line with the call is written.
        const std::vector<std::string> actuals = WriteInputs(out, params);
        const std::string call = callee + "(" + ArgumentList(table ? "OBJECT_" : "", actuals) + ")";
        if (cStringResult)
            WriteCStringResult(out, call);
        else if (!result.present)
            out.Line("CALL " + call);
        else if (result.isBool)
            out.Line("RESULT_ = " + call + " /= 0");
        else
            out.Line("RESULT_ = " + call);
        WriteOutputs(out, params);
        // Comes after WriteOutputs, which must run even on failure to free the BSTRs, so the empty
        // values replace whatever was copied back.
        if (result.isStatus)
            WriteEmptyOutputsOnFailure(out, params);
    }
    out.Line("END " + kind + " " + name);
}

// The names of a COM method's or DLL routine's wrapper and of the interface it calls.
struct ProcedureNames {
    std::string wrapper;
    std::string target;
};

// A wrapped routine gets an interface name besides its own. An unwrapped one has the same name in
// both fields, and WriteInterface takes that equality to mean that the program calls the interface
// directly.
ProcedureNames NamesFor(CFortran2003Generator& generator, const CSymbolTableFunction& function) {
    const bool wrapped = IsTableMethod(function) || ReachedAtRunTime(function) ||
                         NeedsModuleProcedure(generator.GeneratesProcedures(), function);
    ProcedureNames names;
    names.wrapper = generator.ProcedureName(function);
    names.target = wrapped ? generator.InterfaceName(function, names.wrapper) : names.wrapper;
    return names;
}

} // namespace

std::string ArgumentList(const std::string& first, const std::vector<std::string>& names) {
    std::string list = first;
    // The comma depends on the text so far: "OBJECT_" with A and B gives "OBJECT_, A, B", an empty
    // first gives "A, B", and nothing at all gives an empty list.
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

// ArgumentName counts from 1, so index 0 asks it for argument 1.
std::string ArgName(const CFortran2003Generator& generator, const CSymbolTableFunction& function,
                    LONG index) {
    return generator.ArgumentName(function, index + 1);
}

void WriteInterface(CFortran2003Generator& generator, const CSymbolTableFunction& function) {
    CPrinter& out = generator.Out();
    if (function.m_funcDesc.funckind == FUNC_DISPATCH) {
        out.Line("! " + generator.ProcedureName(function) +
                 ": a member of an outgoing interface, which the program implements");
        return;
    }
    // A routine that no binding label names has the shape of its entry, found at run time.
    const bool table = IsTableMethod(function) || ReachedAtRunTime(function);
    const ProcedureNames names = NamesFor(generator, function);
    // Fortran does not allow NAME= in an abstract interface, so only a routine bound by the linker
    // gets its entry name here.
    std::string binding = "BIND(C)";
    if (!table)
        binding = "BIND(C, NAME=" + Quoted(DllEntryName(function)) + ")";
    if (names.wrapper == names.target) // the program calls the interface itself
        generator.WriteProcedureNote(function);
    // An abstract interface only describes a shape, used by the procedure pointers METHOD_ and
    // ENTRY_; a plain one declares a real external routine.
    out.Line(table ? "ABSTRACT INTERFACE" : "INTERFACE");
    {
        const CPrinter::Block block = out.Indent();
        WriteInterfaceBody(generator, function, names.target, binding,
                           Parameters(generator, function));
    }
    out.Line("END INTERFACE");
}

void WriteModuleProcedure(CFortran2003Generator& generator, const CSymbolTableFunction& function) {
    if (function.m_funcDesc.funckind == FUNC_DISPATCH) {
        WriteAutomationWrapper(generator, function);
        return;
    }
    const ProcedureNames names = NamesFor(generator, function);
    generator.WriteProcedureNote(function);
    WriteWrapper(generator, function, names.wrapper, names.target);
}

} // namespace tarvik::f2003
