// The last lines of every procedure: the calling-convention directive of an interface body,
// with the external name of a DLL routine, and the END line.
#include "generator/module_generator.h"

#include <algorithm>

namespace tarvik {

namespace {

const char* CallingConventionWord(CALLCONV callconv) {
    switch (callconv) {
    case CC_CDECL:
        return "C";
    case CC_STDCALL:
        return "STDCALL";
    default:
        return "UNSUPPORTED_CALLING_CONVENTION";
    }
}

bool HasUpperCaseLetter(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool GetsDirective(const CSymbolTableFunction& function) {
    switch (function.m_funcDesc.funckind) {
    case FUNC_STATIC:
    case FUNC_VIRTUAL:
    case FUNC_PUREVIRTUAL:
        return true;
    case FUNC_DISPATCH:
        return function.m_sourceInterface != 0;
    default:
        return false;
    }
}

} // namespace

void CModuleGenerator::WriteProcedureEnd(CModuleEntry*, CInterfaceBlock* block,
                                         const CSymbolTableFunction& function,
                                         const std::string& procName, ULONG byteCount) {
    const FUNCDESC& desc = function.m_funcDesc;
    if (block && GetsDirective(function)) {
        const char* cconv = CallingConventionWord(desc.callconv);
        if (desc.funckind == FUNC_STATIC && HasUpperCaseLetter(procName)) {
            const std::string decorated =
                "_" + procName + (desc.callconv == CC_CDECL ? "" : "@" + std::to_string(byteCount));
            WriteTemplate(Text().aliasDirective, {{"cconv", cconv},
                                                  {"fname", procName},
                                                  {"alias", procName},
                                                  {"aliaswithdec", decorated}});
        } else {
            WriteTemplate(Text().plainDirective, {{"cconv", cconv}, {"fname", procName}});
        }
    }
    const VARTYPE vt = desc.elemdescFunc.tdesc.vt;
    const bool subroutine = vt == VT_EMPTY || vt == VT_VOID;
    WriteTemplate(Text().procedureEnd, {{subroutine ? "subname" : "funcname", procName}});
}

} // namespace tarvik
