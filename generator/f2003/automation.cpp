// Automation wrappers: a subroutine per member that builds the support library's argument
// list and calls the member late-bound, by its dispatch id when the names allow it.
#include "generator/f2003/c_types.h"
#include "generator/f2003/fortran2003_generator.h"
#include "generator/f2003/names.h"
#include "generator/f2003/parameters.h"
#include "generator/f2003/procedures.h"
#include "generator/module_generator.h"
#include "generator/module_sections.h"
#include "typemap/fortran_type.h"

#include <vector>

namespace tarvik::f2003 {

namespace {

// The first entry of m_names is the member's own name; the parameter names are not needed here.
std::string MemberName(const CSymbolTableFunction& function) {
    return function.m_names.empty() ? std::string() : ToAnsi(function.m_names[0].Get());
}

// Gives the use argument of AUTOAddArg. An empty result means the argument is left out of the
// call; inputToo forces AUTO_ARG_IN for a plain input, because a variant type can only be written
// after a use.
std::string ArgumentUse(std::string_view intent, bool inputToo) {
    if (intent == "OUT")
        return "AUTO_ARG_OUT";
    if (intent == "INOUT")
        return "AUTO_ARG_INOUT";
    return inputToo ? "AUTO_ARG_IN" : "";
}

// The base type of an Automation item or array element as the wrapper declares it.
std::string AutomationBase(const CFortranType& type, FortranTypeOptions options,
                           const RecordTypeName& recordName) {
    // The order of the tests matters: an item held at pointer width stays an address whatever its
    // variant type. LOGICAL and assumed-length text are the wrapper's own choices, where
    // CScalarType would give INTEGER(C_SHORT) for a VT_BOOL and possibly a fixed-length string.
    if (IsPointerSized(type))
        return kPointerSized;
    if (type.m_vt == VT_BOOL)
        return "LOGICAL";
    if (IsText(type, options))
        return "CHARACTER(LEN=*)";
    return CScalarType(type, options, recordName);
}

// The wrapper's type of an Automation item; empty when the support library cannot pass it.
std::string AutomationType(const MappedItem& item, bool asResult,
                           const RecordTypeName& recordName) {
    const CFortranType& type = item.mapped;
    // The support library passes no records, nor decimals yet.
    if (type.m_userNode && type.m_userNode->Is<CSymbolTableRecord>())
        return {};
    if (type.m_vt == VT_DECIMAL && !IsPointerSized(type))
        return {};
    // A result that comes back by reference, other than a string, is received as the address
    // itself.
    if (asResult && type.m_passMech == "REFERENCE" && !type.m_isString)
        return kPointerSized;
    if (type.m_isSafeArray && !IsPointerSized(type))
        return AutomationBase(type, item.options, recordName) + ", DIMENSION(:)";
    // Just arrays of one dimension get their shape here. One with more dimensions falls through to
    // the last line and is typed from the array's own mapping instead of its element's.
    if (const std::optional<FixedArray> array = FixedArrayOf(item);
        array && array->rank == 1 && !IsPointerSized(type)) {
        if (array->OfCharacters())
            return "CHARACTER(LEN=*)";
        return AutomationBase(array->element, item.options, recordName) + ", DIMENSION(" +
               array->shape + ")";
    }
    return AutomationBase(type, item.options, recordName);
}

// What the first pass over the parameters finds out and the later ones reuse: the dummy name, its
// declared type, the mapping (for intent and variant type) and whether it may be absent.
struct Argument {
    std::string name;
    std::string type;
    CFortranType mapped;
    bool optional;
};

} // namespace

// Works in two stages. All argument and result types are settled first, so that one that cannot be
// passed leaves a single comment line and no half-written subroutine. Then the Fortran text is
// written in the order it runs: declarations, empty outputs, argument list, call, release of the
// list, status.
void WriteAutomationWrapper(CFortran2003Generator& generator,
                            const CSymbolTableFunction& function) {
    CPrinter& out = generator.Out();
    const FUNCDESC& desc = function.m_funcDesc;
    const std::string name = generator.ProcedureName(function);
    const std::string memberName = MemberName(function);
    // Calling by dispatch id needs ids for the parameter names as well. A member without
    // parameters has none to look up, so its own id is enough.
    const bool byId = function.m_paramCount == 0 || function.m_nameIds != nullptr;
    const bool isGet = desc.invkind == INVOKE_PROPERTYGET;
    const bool isPutRef = desc.invkind == INVOKE_PROPERTYPUTREF;
    const bool isPut = desc.invkind == INVOKE_PROPERTYPUT || isPutRef;
    const LONG count = function.m_paramCount;
    const RecordTypeName recordName = [&generator](const CSymbolTableRecord& r) {
        return generator.RecordName(r);
    };

    std::vector<Argument> args;
    for (LONG i = 0; i < count; ++i) {
        const ELEMDESC& elem = desc.lprgelemdescParam[i];
        CFortranType mapped(elem, desc.funckind, FortranTypeOptions{});
        std::string type =
            AutomationType({elem, desc.funckind, FortranTypeOptions{}, mapped}, false, recordName);
        // An empty type is AutomationType's sign that the item cannot be passed. Nothing but this
        // note has been written so far, so returning here is still possible.
        if (type.empty()) {
            out.Line("! " + name + ": an argument of a type that IDispatch cannot pass; left out");
            return;
        }
        args.push_back({ArgName(generator, function, i), type, mapped,
                        IsOptionalArgument(function, i, nullptr)});
    }
    const bool hasResult = !IsSubroutine(function);
    std::string resultType;
    CFortranType result(desc.elemdescFunc, desc.funckind, kResultOptions);
    if (hasResult) {
        resultType =
            AutomationType({desc.elemdescFunc, desc.funckind, kResultOptions, result}, true,
                           recordName);
        if (resultType.empty()) {
            out.Line("! " + name + ": a result of a type that IDispatch cannot pass; left out");
            return;
        }
    }

    // The dummy arguments are OBJECT_, the member's own parameters in library order, RESULT_ if
    // there is one, and STATUS_ last. The declarations below must cover the same names.
    std::vector<std::string> names;
    for (const Argument& a : args)
        names.push_back(a.name);
    if (hasResult)
        names.push_back("RESULT_");
    names.push_back("STATUS_");
    generator.WriteProcedureNote(function);
    out.Line("SUBROUTINE " + name + "(" + ArgumentList("OBJECT_", names) + ")");
    {
        const CPrinter::Block body = out.Indent();
        out.Line(std::string(kPointerSized) + ", INTENT(IN) :: OBJECT_");
        for (const Argument& a : args) {
            std::string line = a.type;
            // The mapping may leave the intent empty; that counts as INTENT(IN), and such an
            // argument gets no TARGET.
            const std::string_view intent = a.mapped.m_intent;
            line += ", INTENT(";
            line += intent.empty() ? std::string_view("IN") : intent;
            line += ")";
            if (a.optional)
                line += ", OPTIONAL";
            // An output is handed to AUTOAddArg but filled by the later call, so its address has
            // to stay valid between the two; TARGET is what allows that. RESULT_ has it for the
            // same reason.
            if (intent == "OUT" || intent == "INOUT")
                line += ", TARGET";
            out.Line(line + " :: " + a.name);
        }
        if (hasResult)
            out.Line(resultType + ", INTENT(OUT), TARGET :: RESULT_");
        // STATUS_ may be absent, so the call's outcome goes to the local HR_ first and is copied
        // at the end if the caller asked for it.
        out.Line("INTEGER(C_INT32_T), INTENT(OUT), OPTIONAL :: STATUS_");
        out.Line("INTEGER(C_INT32_T) :: HR_");
        out.Line(std::string(kPointerSized) + " :: ARGS_");
        // The call writes the outputs only when it succeeds: on any failure they stay empty.
        if (hasResult)
            out.Line("RESULT_ = " + EmptyValue(resultType, "RESULT_"));
        for (const Argument& a : args)
            if (a.mapped.m_intent == "OUT")
                out.Line(a.name + " = " + EmptyValue(a.type, a.name));
        out.Line("ARGS_ = AUTOAllocateInvokeArgs()");

        // Writes one AUTOAddArg line. A non-empty present guards it with IF (PRESENT(...)), so an
        // absent optional argument never enters the list. The variant type follows the use by
        // position, so vt is dropped when use is empty.
        const auto addArg = [&](const std::string& present, const std::string& argName,
                                const std::string& value, const std::string& use,
                                std::string_view vt) {
            std::string call = "CALL AUTOAddArg(ARGS_, " + Quoted(argName) + ", " + value;
            if (!use.empty()) {
                call += ", " + use;
                if (!vt.empty())
                    call.append(", ").append(vt);
            }
            call += ")";
            out.Line(present.empty() ? call : "IF (PRESENT(" + present + ")) " + call);
        };
        // The result goes into the list ahead of the parameters. A property get files it under the
        // member's name, any other call under "$RETURN". A VARIANT result is marked as output but
        // gets no variant type.
        if (hasResult) {
            std::string use = isGet ? "AUTO_ARG_OUT" : "";
            std::string vt;
            if (!result.m_vtName.empty()) {
                use = "AUTO_ARG_OUT";
                if (result.m_vt != VT_VARIANT)
                    vt = result.m_vtName;
            }
            addArg("", isGet ? memberName : "$RETURN", "RESULT_", use, vt);
        }
        for (LONG k = 0; k < count; ++k) {
            // A property put passes the value being assigned first, under the member's name.
            const LONG p = isPut ? (k == 0 ? count - 1 : k - 1) : k;
            const Argument& a = args[static_cast<std::size_t>(p)];
            // MakeArgName gets the position counted from 1, hence p + 1. It is also told whether
            // the call goes by id, so that the names in the list suit the kind of call chosen
            // below.
            const std::string argName = isPut && p == count - 1
                                            ? memberName
                                            : CModuleGenerator::MakeArgName(function, p + 1, byId);
            const bool hasVtName = !a.mapped.m_vtName.empty();
            addArg(a.optional ? a.name : "", argName, a.name,
                   ArgumentUse(a.mapped.m_intent, hasVtName),
                   hasVtName && a.mapped.m_vt != VT_VARIANT ? a.mapped.m_vtName : "");
        }
        const std::string memid = std::to_string(desc.memid) + "_C_INT32_T";
        // The InvokeArgs forms for properties take no member name: they rely on the list entry
        // filed under it above, the result of a get or the new value of a put. AUTOInvoke has no
        // such entry, so it is given the id or the quoted name itself.
        std::string call;
        if (isGet)
            call = byId ? "AUTOGetPropertyByID(OBJECT_, " + memid + ", ARGS_)"
                        : "AUTOGetPropertyInvokeArgs(OBJECT_, ARGS_)";
        else if (isPut)
            call = byId ? std::string(isPutRef ? "AUTOSetPropertyRefByID" : "AUTOSetPropertyByID") +
                              "(OBJECT_, " + memid + ", ARGS_)"
                        : std::string(isPutRef ? "AUTOSetPropertyRefInvokeArgs"
                                               : "AUTOSetPropertyInvokeArgs") +
                              "(OBJECT_, ARGS_)";
        else
            call = "AUTOInvoke(OBJECT_, " + (byId ? memid : Quoted(memberName)) + ", ARGS_)";
        out.Line("HR_ = " + call);
        // The list is released before the status is handed over and without looking at HR_, so a
        // failed call frees it too.
        out.Line("CALL AUTODeallocateInvokeArgs(ARGS_)");
        out.Line("IF (PRESENT(STATUS_)) STATUS_ = HR_");
    }
    out.Line("END SUBROUTINE " + name);
}

} // namespace tarvik::f2003
