// Bodies of Automation wrappers: the member is called late-bound through the run time's
// argument list, by member id or by name.
#include "generator/f90/fortran90_dialect.h"
#include "generator/f90/templates.h"
#include "generator/fortran_text.h"
#include "generator/module_generator.h"
#include "symtab/type_desc.h"
#include "typemap/fortran_type.h"

namespace tarvik {

namespace {

// Writes the body of a wrapper that calls an Automation member through the run time's argument
// list, as a series of filled templates. A function that takes or returns a record gets a single
// template and no call. For the rest the order is prologue, the result's entry if there is one,
// the parameters, the call by member id or by name, and the epilogue. ArgumentKind turns a
// parameter's intent into the direction constant of its entry.
std::string ArgumentKind(std::string_view intent, bool inputToo) {
    if (intent == "OUT")
        return "AUTO_ARG_OUT";
    if (intent == "INOUT")
        return "AUTO_ARG_INOUT";
    return inputToo ? "AUTO_ARG_IN" : "";
}

// A record beneath the pointer and array levels of a type, the support library's GUID too.
bool IsRecordBelow(const TYPEDESC& type) {
    const TYPEDESC* td = &type;
    // The bound ends the walk even for a description that leads back to itself; after 64 levels,
    // or at a null pointer, the answer is false.
    for (int depth = 0; td && depth < 64; ++depth) {
        switch (BaseVt(*td)) {
        case VT_PTR:
            td = td->lptdesc;
            break;
        case VT_SAFEARRAY:
        case VT_CARRAY:
            td = td->lpadesc ? &td->lpadesc->tdescElem : nullptr;
            break;
        case VT_USERDEFINED: {
            const CSymbolTableNode* node = UserNodeOf(*td);
            // Only a record node counts; a user type of another sort, or one without a node, gives
            // false.
            return node && node->Is<CSymbolTableRecord>();
        }
        default:
            return false;
        }
    }
    return false;
}

// The run time's argument list takes numbers, strings, VARIANTs and handles, not the library's
// own derived types.
bool PassesRecord(const CSymbolTableFunction& function) {
    const FUNCDESC& desc = function.m_funcDesc;
    if (IsRecordBelow(desc.elemdescFunc.tdesc))
        return true;
    for (LONG i = 0; i < function.m_paramCount; ++i)
        if (IsRecordBelow(desc.lprgelemdescParam[i].tdesc))
            return true;
    return false;
}

} // namespace

void Fortran90Dialect::WriteAutomationBody(CModuleGenerator& generator, CModuleEntry*,
                                           const CSymbolTableFunction& function,
                                           const std::string& procName, bool hasResult) const {
    const FUNCDESC& desc = function.m_funcDesc;
    if (PassesRecord(function)) {
        generator.WriteTemplate(f90::kAutoRecordNotCalled);
        return;
    }
    // Names the call passes stand between quotes, which none of their bytes may end.
    const std::string memberName = ConstantText(
        function.m_names.empty() ? std::string() : ToAnsi(function.m_names[0].Get()), '\'');
    // Ids are used when the function has no parameters or its name ids are known; otherwise the
    // member and its arguments go by name.
    const bool byId = function.m_paramCount == 0 || function.m_nameIds != nullptr;
    const bool isGet = desc.invkind == INVOKE_PROPERTYGET;
    const bool isPut = desc.invkind == INVOKE_PROPERTYPUT || desc.invkind == INVOKE_PROPERTYPUTREF;

    generator.WriteTemplate(f90::kAutoPrologue);
    if (hasResult) {
        const CFortranType result(desc.elemdescFunc, desc.funckind, kResultOptions);
        // A property get marks its result as output whatever its type. For other functions that
        // depends on the type having a VT name.
        std::string inout = isGet ? "AUTO_ARG_OUT" : "";
        std::string vt;
        if (!result.m_vtName.empty()) {
            inout = "AUTO_ARG_OUT";
            // A VARIANT result is given no VT name here, just as VARIANT parameters are given none
            // below.
            if (result.m_vt != VT_VARIANT)
                vt = result.m_vtName;
        }
        // A property get's result is entered under the member's name, a method's under $RETURN.
        generator.WriteTemplate(f90::kAutoArgument, {{"argname", isGet ? memberName : "$RETURN"},
                                                     {"arg", "$RETURN"},
                                                     {"inout", inout},
                                                     {"vt", vt}});
    }
    const LONG count = function.m_paramCount;
    // For a put with 3 parameters, k = 0, 1, 2 visits p = 2, 0, 1: the last parameter is the
    // assigned value, and the index arguments keep their order behind it.
    for (LONG k = 0; k < count; ++k) {
        // A property put passes the value being assigned first, under the member's name.
        const LONG p = isPut ? (k == 0 ? count - 1 : k - 1) : k;
        const std::string arg = generator.ArgumentName(function, p + 1);
        const std::string argName =
            isPut && p == count - 1
                ? memberName
                : ConstantText(CModuleGenerator::MakeArgName(function, p + 1, byId), '\'');
        const CFortranType type(desc.lprgelemdescParam[p], desc.funckind, FortranTypeOptions{});
        const bool hasVtName = !type.m_vtName.empty();
        // argp is filled only for a parameter that GetParamDefault reports as having a default or
        // being optional; for others it is empty.
        generator.WriteTemplate(
            f90::kAutoArgument,
            {{"argp", CModuleGenerator::GetParamDefault(function, p, nullptr, nullptr) ? arg : ""},
             {"argname", argName},
             {"arg", arg},
             {"inout", ArgumentKind(type.m_intent, hasVtName)},
             {"vt", hasVtName && type.m_vt != VT_VARIANT ? type.m_vtName : ""}});
    }

    const std::string memid = byId ? std::to_string(desc.memid) : "";
    if (isGet)
        generator.WriteTemplate(byId ? f90::kAutoPropertyGetById : f90::kAutoPropertyGetByName,
                                {{"memid", memid}});
    else if (isPut)
        generator.WriteTemplate(byId ? f90::kAutoPropertyPutById : f90::kAutoPropertyPutByName,
                                {{"memid", memid}});
    else
        generator.WriteTemplate(f90::kAutoMethod,
                                {{"memid", memid}, {"methodname", byId ? "" : memberName}});
    // Without a result fname is empty, and the name of the procedure is not passed on.
    generator.WriteTemplate(f90::kAutoEpilogue, {{"fname", hasResult ? procName : ""}});
}

} // namespace tarvik
