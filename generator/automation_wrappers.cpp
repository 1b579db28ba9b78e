// Bodies of Automation wrappers: the member is called late-bound through the run time's
// argument list, by member id or by name.
#include "generator/module_generator.h"

#include "generator/module_templates.h"
#include "typemap/fortran_type.h"

namespace {

// The kind constant for a parameter's intent. Any intent other than OUT or INOUT gives AUTO_ARG_IN
// when inputToo is set, and otherwise an empty string, which leaves the kind out.
std::string ArgumentKind(const std::string& intent, bool inputToo) {
    if (intent == "OUT")
        return "AUTO_ARG_OUT";
    if (intent == "INOUT")
        return "AUTO_ARG_INOUT";
    return inputToo ? "AUTO_ARG_IN" : "";
}

} // namespace

// Writes the body in call order: prologue, the result's argument if there is one, the parameters,
// the invocation, the epilogue. All of it runs inside RunEmitter, whose value is returned.
int CModuleGenerator::WriteAutomationBody(CModuleEntry*, const CSymbolTableFunction& function,
                                          const std::string& procName, bool hasResult) {
    return RunEmitter([&] {
        const FUNCDESC& desc = function.m_funcDesc;
        const std::string memberName =
            function.m_names.empty() ? std::string() : ToAnsi(function.m_names[0].Get());
        // A member with parameters goes by id only when m_nameIds is there; one without parameters
        // always does. The same flag picks the form of the argument names and the invocation
        // template.
        const bool byId = function.m_paramCount == 0 || function.m_nameIds != nullptr;
        const bool isGet = desc.invkind == INVOKE_PROPERTYGET;
        const bool isPut =
            desc.invkind == INVOKE_PROPERTYPUT || desc.invkind == INVOKE_PROPERTYPUTREF;

        WriteTemplate(tmpl::kAutoPrologue);
        if (hasResult) {
            // The result is passed as an output argument named $RETURN, or after the member for a
            // property get. A VARIANT result is marked as output but leaves vt empty, while a
            // BSTR, say, fills in its type name if the mapping has one.
            const CFortranType result(desc.elemdescFunc, desc.funckind, true, true, false);
            std::string inout = isGet ? "AUTO_ARG_OUT" : "";
            std::string vt;
            if (!result.m_vtName.empty()) {
                inout = "AUTO_ARG_OUT";
                if (result.m_vt != VT_VARIANT)
                    vt = result.m_vtName;
            }
            WriteTemplate(tmpl::kAutoArgument, {{"argname", isGet ? memberName : "$RETURN"},
                                                {"arg", "$RETURN"},
                                                {"inout", inout},
                                                {"vt", vt}});
        }
        const LONG count = function.m_paramCount;
        // For a put with three parameters, k = 0, 1, 2 gives p = 2, 0, 1: the new value first,
        // then the indexes in their declared order. Other calls keep p equal to k.
        for (LONG k = 0; k < count; ++k) {
            // A property put passes the value being assigned first, under the member's name.
            const LONG p = isPut ? (k == 0 ? count - 1 : k - 1) : k;
            // p counts from 0, while MakeArgName is given positions from 1.
            const std::string arg = MakeArgName(function, p + 1, false);
            const std::string argName =
                isPut && p == count - 1 ? memberName : MakeArgName(function, p + 1, byId);
            const CFortranType type(desc.lprgelemdescParam[p], desc.funckind, false, false, false);
            const bool hasVtName = !type.m_vtName.empty();
            // argp is filled only for a parameter that GetParamDefault reports a default for.
            WriteTemplate(tmpl::kAutoArgument,
                          {{"argp", GetParamDefault(function, p, nullptr, nullptr) ? arg : ""},
                           {"argname", argName},
                           {"arg", arg},
                           {"inout", ArgumentKind(type.m_intent, hasVtName)},
                           {"vt", hasVtName && type.m_vt != VT_VARIANT ? type.m_vtName : ""}});
        }

        // Written as a signed decimal, so a member id of -4 becomes "-4"; it stays empty for a
        // call by name.
        const std::string memid = byId ? std::to_string(desc.memid) : "";
        if (isGet)
            WriteTemplate(byId ? tmpl::kAutoPropertyGetById : tmpl::kAutoPropertyGetByName,
                          {{"memid", memid}});
        else if (isPut)
            WriteTemplate(byId ? tmpl::kAutoPropertyPutById : tmpl::kAutoPropertyPutByName,
                          {{"memid", memid}});
        else
            WriteTemplate(tmpl::kAutoMethod,
                          {{"memid", memid}, {"methodname", byId ? "" : memberName}});
        // fname is empty for a procedure without a result.
        WriteTemplate(tmpl::kAutoEpilogue, {{"fname", hasResult ? procName : ""}});
    });
}
