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

// The name the DLL exports the routine under: the procedure's table name, whose leading "$"
// stands for the "_" of the entry; a Fortran name the pass shortened or renamed still links
// to it.
std::string EntryName(const CSymbolTableFunction& function) {
    std::string name = ToAnsi(function.m_procName.Get());
    if (!name.empty() && name[0] == '$')
        name[0] = '_';
    return name;
}

// A routine known by its ordinal alone, which the table names Routine<n>.
bool IsOrdinalOnly(const CSymbolTableFunction& function) {
    const bool named = function.m_nameCount >= 1 && !function.m_names.empty() &&
                       function.m_names[0];
    return !named && ToAnsi(function.m_procName.Get()).starts_with("Routine");
}

} // namespace

void CModuleGenerator::WriteProcedureEnd(CModuleEntry*, CInterfaceBlock* block,
                                         const CSymbolTableFunction& function,
                                         const std::string& procName, ULONG byteCount) {
    const FUNCDESC& desc = function.m_funcDesc;
    if (block && GetsDirective(function)) {
        const char* cconv = CallingConventionWord(desc.callconv);
        // Only a DLL routine is linked to by the name of its entry.
        const bool dllRoutine = desc.funckind == FUNC_STATIC;
        const std::string entryName = dllRoutine ? EntryName(function) : std::string();
        if (dllRoutine && IsOrdinalOnly(function))
            WriteTemplate(Text().ordinalNote);
        if (dllRoutine && (HasUpperCaseLetter(procName) || entryName != procName)) {
            const std::string decorated =
                "_" + entryName +
                (desc.callconv == CC_CDECL ? "" : "@" + std::to_string(byteCount));
            WriteTemplate(Text().aliasDirective, {{"cconv", cconv},
                                                  {"fname", procName},
                                                  {"alias", entryName},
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
