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

// An entry name inside ALIAS:'...': the library's bytes, with a quote doubled so that it
// cannot end the constant; a control character, which no source line can hold, becomes a
// blank.
std::string AliasText(const std::string& entryName) {
    std::string text;
    for (const char c : entryName) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte < 0x20 || byte == 0x7F ? ' ' : c;
        if (c == '\'')
            text += c;
    }
    return text;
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
        const std::string entryName = dllRoutine ? DllEntryName(function) : std::string();
        if (dllRoutine && IsOrdinalOnly(function))
            WriteTemplate(Text().ordinalNote);
        if (dllRoutine && (HasUpperCaseLetter(procName) || entryName != procName)) {
            const std::string decorated =
                "_" + entryName +
                (desc.callconv == CC_CDECL ? "" : "@" + std::to_string(byteCount));
            WriteTemplate(Text().aliasDirective, {{"cconv", cconv},
                                                  {"fname", procName},
                                                  {"alias", AliasText(entryName)},
                                                  {"aliaswithdec", AliasText(decorated)}});
        } else {
            WriteTemplate(Text().plainDirective, {{"cconv", cconv}, {"fname", procName}});
        }
    }
    const VARTYPE vt = desc.elemdescFunc.tdesc.vt;
    const bool subroutine = vt == VT_EMPTY || vt == VT_VOID;
    WriteTemplate(Text().procedureEnd, {{subroutine ? "subname" : "funcname", procName}});
}

} // namespace tarvik
