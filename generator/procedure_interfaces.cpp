// What interface bodies and module procedures share: the procedure name, the header line,
// the USE lines of an interface body, the dummy-argument and result declarations, and the
// rules for optional arguments and default values.
#include "generator/module_generator.h"

#include "generator/fortran_text.h"
#include "generator/type_walk.h"
#include "platform/api/comptr.h"
#include "typemap/fortran_type.h"

namespace tarvik {

namespace {

// The trailing status argument, its declaration and the VOLATILE marks all depend on this one
// test, so that they stay in step. A dispatch member of a source interface gets none of them.
bool IsAutomationWrapper(const CSymbolTableFunction& function) {
    return function.m_funcDesc.funckind == FUNC_DISPATCH && function.m_sourceInterface == 0;
}

// The text starts with a space because the header puts it straight after the procedure name. Only
// a SAFEARRAY result of a dispatch member is marked unsupported.
std::string PointerReturnComment(const Dialect& dialect, const CFortranType& type, FUNCKIND kind) {
    const std::string unsupported = kind == FUNC_DISPATCH ? " - Unsupported type -" : "";
    if (type.m_pointerLevel == 1) {
        if (type.m_isSafeArray)
            return unsupported + " return type is SAFEARRAY*";
        return " return type is POINTER(p, " + dialect.TypeText(type) + ")";
    }
    if (type.m_isSafeArray)
        return unsupported + " return type is SAFEARRAY**";
    return " return type is multiple levels of pointer to " + dialect.TypeText(type);
}

USHORT ParamFlags(const CSymbolTableFunction& function, LONG index) {
    return function.m_funcDesc.lprgelemdescParam[index].paramdesc.wParamFlags;
}

} // namespace

// A table method also gets a pointer declaration after its interface body, so IShape_Move gives
// IShape_Move_PTR; DLL routines and dispatch members get none.
void CModuleGenerator::WriteInterfaceEntry(CInterfaceBlock* block, CSymbolTableFunction& function) {
    if (!IsInterfaceBlock(block))
        throw GenerationError();
    WriteTemplate(Text().interfaceOpening);
    WriteProcedure(block->m_module, block, function);
    WriteTemplate(Text().interfaceClosing);
    const FUNCKIND kind = function.m_funcDesc.funckind;
    if (kind == FUNC_VIRTUAL || kind == FUNC_PUREVIRTUAL) {
        const std::string& name = ProcedureBaseName(function);
        m_routinePointerName.assign(name).append("_PTR");
        WriteTemplate(Text().routinePointer, {{"pname", m_routinePointerName}, {"iname", name}});
    }
}

// Serves both forms of a procedure: with a block it writes an interface body, with a null block a
// module procedure, which also has a body. The header must come first because it marks in the
// block the USE lines it wrote; the declarations then add only what is still lacking.
void CModuleGenerator::WriteProcedure(CModuleEntry* entry, CInterfaceBlock* block,
                                      CSymbolTableFunction& function) {
    std::string& procName = m_procName;
    procName.clear();
    const FUNCKIND kind = function.m_funcDesc.funckind;
    if (block) {
        // Each interface body is a scope of its own and needs its own USE lines, so the marks left
        // by the body before must be cleared.
        block->m_hasTypesUse = 0;
        block->m_hasWindowsTypesUse = 0;
    } else if (kind == FUNC_STATIC || kind == FUNC_VIRTUAL || kind == FUNC_PUREVIRTUAL) {
        // The "$" keeps the wrapper apart from the interface body of the same routine: IShape_Move
        // is the body, $IShape_Move the wrapper. A dispatch member keeps its plain name.
        procName = "$";
    }
    procName += ProcedureBaseName(function);
    ULONG byteCount = 0;
    WriteProcedureHeader(entry, block, function, procName);
    WriteDummyArguments(entry, block, function, procName, byteCount);
    if (!block)
        WriteProcedureBody(entry, function, procName);
    WriteProcedureEnd(entry, block, function, procName, byteCount);
}

// The USE lines that one mapped item of an interface body needs: the types module for a
// record, the Windows types for a VARIANT or the support library's GUID, also as array
// elements.
void CModuleGenerator::WriteInterfaceUses(CModuleEntry* entry, CInterfaceBlock* block,
                                          const TYPEDESC& type, const CFortranType& mapped) {
    // The mapped type shows the item itself, the needs also what its array elements refer to. A
    // support GUID is a record node too, so the mapped-node test leaves it out and it counts with
    // the Windows types instead.
    const TypeNeeds needs = NeedsOfType(type);
    const bool guidRecord = IsSupportGuidRecord(mapped.m_userNode);
    const bool record =
        (mapped.m_userNode && mapped.m_userNode->Is<CSymbolTableRecord>() && !guidRecord) ||
        needs.record;
    const bool windowsTypes = mapped.m_vt == VT_VARIANT || guidRecord || needs.windowsTypes;
    if (record && !block->m_hasTypesUse) {
        WriteUse(entry->m_use, 4);
        block->m_hasTypesUse = 1;
    }
    if (windowsTypes && !block->m_hasWindowsTypesUse) {
        WriteUse(SupportModules().windowsTypes, 4);
        block->m_hasWindowsTypesUse = 1;
    }
}

void CModuleGenerator::WriteProcedureHeader(CModuleEntry* entry, CInterfaceBlock* block,
                                            const CSymbolTableFunction& function,
                                            const std::string& procName) {
    const FUNCDESC& desc = function.m_funcDesc;
    WriteRenamedNote(m_names ? m_names->Procedure(function) : nullptr, 3);
    CScopedTemplate header(*this, Text().procedureHeader);
    if (function.m_docString)
        header.Set("docstring", LeadingCommentText(ToAnsi(function.m_docString.Get())));
    if (function.m_sourceInterface)
        header.Set("memberid", std::to_string(desc.memid));
    const CSymbolTableNode* resultRecord = nullptr;
    if (IsSubroutine(function)) {
        header.Set("subname", procName);
    } else {
        const CFortranType type(desc.elemdescFunc, desc.funckind,
                                FortranTypeOptions{.byteAsInteger = true,
                                                   .fixedLengthString = true,
                                                   .rawForm = block != nullptr});
        if (type.m_userNode && type.m_userNode->Is<CSymbolTableRecord>())
            resultRecord = type.m_userNode;
        // Three outcomes: a result by reference is returned as an address-sized integer with its
        // real type in a comment, except a string in a wrapper; another result gets its type here;
        // a VARIANT by value gets none, and WriteDummyArguments declares it by the function's name
        // once the USE lines are out.
        if (type.m_passMech == "REFERENCE" && !(type.m_isString && !block)) {
            header.Set("returntype", m_dialect->PointerSizedInteger());
            header.Set("returntypecomment",
                       LeadingCommentText(procName +
                                          PointerReturnComment(*m_dialect, type, desc.funckind)));
        } else if (type.m_vt != VT_VARIANT) {
            header.Set("returntype", TypeTextOf(type));
        }
        header.Set("funcname", procName);
    }
    header.Emit();

    // A static routine has no object, so its own first parameter opens the list; everywhere else
    // $OBJECT does and the parameters follow it. The status argument comes last.
    if (desc.funckind != FUNC_STATIC)
        WriteTemplate(Text().firstArgument, {{"argname", "$OBJECT"}});
    for (LONG k = 1; k <= function.m_paramCount; ++k) {
        const bool first = desc.funckind == FUNC_STATIC && k == 1;
        WriteTemplate(first ? Text().firstArgument : Text().furtherArgument,
                      {{"argname", ArgumentName(function, k)}});
    }
    if (IsAutomationWrapper(function))
        WriteTemplate(Text().statusArgument);
    WriteTemplate(Text().headerEnd);

    // USE lines must stand before any declaration, so the result's modules are named here, right
    // after the statement; the marks keep WriteDummyArguments from naming them again.
    if (block) {
        const bool guidResult = IsSupportGuidRecord(resultRecord);
        if (!block->m_hasTypesUse && resultRecord && !guidResult) {
            WriteUse(entry->m_use, 4);
            block->m_hasTypesUse = 1;
        }
        if (!block->m_hasWindowsTypesUse &&
            (desc.elemdescFunc.tdesc.vt == VT_VARIANT || guidResult)) {
            WriteUse(SupportModules().windowsTypes, 4);
            block->m_hasWindowsTypesUse = 1;
        }
    } else {
        WriteTemplate(Text().exportDirective, {{"fname", procName}});
        WriteImplicitNone(entry, 4);
    }
}

void CModuleGenerator::WriteDummyArguments(CModuleEntry* entry, CInterfaceBlock* block,
                                           const CSymbolTableFunction& function,
                                           const std::string& procName, ULONG& byteCount) {
    byteCount = 0;
    const FUNCDESC& desc = function.m_funcDesc;
    // The parameters are searched for USE lines before the first of them is declared, because
    // Fortran wants USE ahead of declarations. The scan ends early once both modules are marked,
    // as there is no third one to find.
    if (block) {
        for (LONG i = 0;
             i < function.m_paramCount && !(block->m_hasTypesUse && block->m_hasWindowsTypesUse);
             ++i) {
            const ELEMDESC& param = desc.lprgelemdescParam[i];
            WriteInterfaceUses(
                entry, block, param.tdesc,
                CFortranType(param, desc.funckind, FortranTypeOptions{.rawForm = true}));
        }
    }
    if (desc.funckind != FUNC_STATIC)
        WriteTemplate(Text().objectPointerDeclaration, {{"passmech", "VALUE"}});

    for (LONG i = 0; i < function.m_paramCount; ++i) {
        CScopedTemplate declaration(*this, Text().argumentDeclaration);
        declaration.Set("argname", KeptArgumentName(function, i + 1));
        const CFortranType type(desc.lprgelemdescParam[i], desc.funckind,
                                FortranTypeOptions{.rawForm = block != nullptr});
        std::string comment(type.m_comment.View());
        // The type text is made only where it is written.
        if (block && type.m_pointerLevel > 1) {
            if (type.m_pointerLevel == 2) {
                if (comment.empty())
                    comment = " Type is POINTER(p, " + TypeTextOf(type) + ")";
            } else {
                comment += " - Unsupported type - too many levels of indirection";
            }
            declaration.Set("argtype", m_dialect->PointerSizedInteger());
        } else if (!block && desc.funckind != FUNC_DISPATCH && type.m_pointerLevel >= 2 &&
                   !type.m_isString) {
            // The wrapper passes the argument on to the interface body, which takes an
            // address at this level.
            declaration.Set("argtype", m_dialect->PointerSizedInteger());
        } else {
            declaration.Set("argtype", TypeTextOf(type));
        }
        if (!type.m_passMech.empty())
            declaration.Set("passmech", block ? type.m_passMech : std::string_view("REFERENCE"));
        declaration.Set("intent", type.m_intent);
        // Rounds each size up to a multiple of 4 before adding: sizes 2, 8 and 10 count as 4, 8
        // and 12. $OBJECT and the status argument are not in the sum.
        byteCount += (type.m_size + 3u) & ~3u;

        UniqueVariant defaultValue;
        BOOL lcid = 0;
        // A wrapper marks each such argument OPTIONAL, an interface body only when no other case
        // fits. The LCID test must come before the VT_EMPTY test: GetParamDefault gives an LCID
        // the value VT_I4 0, which would otherwise be labelled a default value.
        if (GetParamDefault(function, i, defaultValue.Get(), &lcid)) {
            if (!block)
                declaration.Set("optional", "OPTIONAL");
            else if (type.m_vt == VT_VARIANT && type.m_passMech == "VALUE")
                comment += " (Optional Arg)";
            else if (lcid)
                comment += " (LCID Arg)";
            else if (defaultValue.Get()->vt != VT_EMPTY)
                comment += " (Default value)";
            else
                declaration.Set("optional", "OPTIONAL");
        }
        if (IsAutomationWrapper(function) && (type.m_intent == "OUT" || type.m_intent == "INOUT"))
            declaration.Set("volatile", "VOLATILE");
        if (const std::string original = OriginalArgumentName(function, i + 1); !original.empty())
            comment += " (Original name: " + CommentText(original) + ")";
        declaration.Set("comment", comment);
        declaration.Emit();
    }

    if (IsAutomationWrapper(function))
        WriteTemplate(Text().statusDeclaration, {{"passmech", "REFERENCE"}});
    if (IsSubroutine(function))
        return;
    const CFortranType result(desc.elemdescFunc, desc.funckind, kResultOptions);
    if (!block) {
        const std::string value = result.m_passMech != "REFERENCE" || result.m_isString
                                      ? TypeTextOf(result)
                                      : std::string(m_dialect->PointerSizedInteger());
        WriteTemplate(Text().resultVariable,
                      {{desc.funckind == FUNC_DISPATCH ? "returntyped" : "returntype", value}});
    }
    // This is the condition under which the header left the type out; without this declaration the
    // function's result would have no declared type.
    if (result.m_vt == VT_VARIANT && result.m_passMech != "REFERENCE")
        WriteTemplate(Text().functionResultDeclaration,
                      {{"returntype2", TypeTextOf(result)}, {"fname", procName}});
}

void CModuleGenerator::WriteProcedureBody(CModuleEntry* entry, const CSymbolTableFunction& function,
                                          const std::string& procName) {
    const bool hasResult = !IsSubroutine(function);
    if (function.m_funcDesc.funckind == FUNC_DISPATCH)
        WriteAutomationBody(entry, function, procName, hasResult);
    else
        WriteComBody(entry, function, procName, hasResult);
}

void CModuleGenerator::WriteAutomationBody(CModuleEntry* entry,
                                           const CSymbolTableFunction& function,
                                           const std::string& procName, bool hasResult) {
    m_dialect->WriteAutomationBody(*this, entry, function, procName, hasResult);
}

void CModuleGenerator::WriteComBody(CModuleEntry* entry, const CSymbolTableFunction& function,
                                    const std::string& procName, bool hasResult) {
    m_dialect->WriteComBody(*this, entry, function, procName, hasResult);
}

// Name 0 is the procedure's own and name 1 its first parameter's. A name that is absent, null or
// beyond either count gives $ARG and the index, so a third parameter without a name becomes $ARG3.
std::string CModuleGenerator::MakeArgName(const CSymbolTableFunction& function, LONG nameIndex,
                                          bool positional) {
    const bool named = nameIndex >= 0 && static_cast<UINT>(nameIndex) < function.m_nameCount &&
                       static_cast<std::size_t>(nameIndex) < function.m_names.size() &&
                       function.m_names[nameIndex];
    if (!named)
        return "$ARG" + std::to_string(nameIndex);
    if (!positional)
        return FortranName(ToAnsi(function.m_names[nameIndex].Get()));
    // One is added to the stored id, so id 2 gives $ARG3. The sum is made in long long so that the
    // largest id cannot overflow.
    if (function.m_nameIds)
        return "$ARG" + std::to_string(static_cast<long long>(function.m_nameIds[nameIndex]) + 1);
    return "$ARG" + std::to_string(nameIndex);
}

// Returns whether the parameter counts as optional, and fills value with the default if there is
// one. Both outputs are set before any return. VariantInit does not free, so value must own
// nothing on entry.
bool CModuleGenerator::GetParamDefault(const CSymbolTableFunction& function, LONG index,
                                       VARIANT* value, BOOL* lcid) {
    if (lcid)
        *lcid = 0;
    if (value)
        VariantInit(value);
    const LONG count = function.m_paramCount;
    if (function.m_optParamCount == 0 || index < 0 || index >= count)
        return false;

    const INVOKEKIND invkind = function.m_funcDesc.invkind;
    // tail counts the closing parameters that the optional ones stand in front of: the return
    // value or the value of a property put, then an LCID just before it. For (a, b, lcid, retval)
    // with one optional parameter tail becomes 2, so first is 1 and end is 2: b is optional by
    // position, a and retval are not.
    LONG tail = (ParamFlags(function, count - 1) & PARAMFLAG_FRETVAL) ? 1 : 0;
    if (invkind == INVOKE_PROPERTYPUT || invkind == INVOKE_PROPERTYPUTREF)
        tail = 1;
    const LONG beforeTail = count - tail - 1;
    if (count - tail != 0 && beforeTail >= 0 &&
        (ParamFlags(function, beforeTail) & PARAMFLAG_FLCID))
        tail += 1;

    const USHORT flags = ParamFlags(function, index);
    bool optional = false;
    if (flags & PARAMFLAG_FLCID) {
        optional = true;
        if (lcid)
            *lcid = 1;
        if (value) {
            value->vt = VT_I4;
            value->lVal = 0;
        }
    } else {
        // Unsigned, so that a count of optional parameters larger than the list makes nothing
        // optional by position: count 2, three optional and no tail give -1, which turns into
        // 4294967295, and no index reaches it. PARAMFLAG_FOPT still counts on its own.
        const auto i = static_cast<std::uint32_t>(index);
        const auto first = static_cast<std::uint32_t>(count - function.m_optParamCount - tail);
        const auto end = static_cast<std::uint32_t>(count - tail);
        optional = (i >= first && i < end) || (flags & PARAMFLAG_FOPT);
    }
    if (flags & PARAMFLAG_FHASDEFAULT) {
        optional = true;
        // pparamdescex is meaningful only with this flag, so it must not be read without it.
        // VariantCopy clears the target first, so a stored default also replaces the 0 set for an
        // LCID.
        const PARAMDESCEX* ex = function.m_funcDesc.lprgelemdescParam[index].paramdesc.pparamdescex;
        if (value && ex)
            VariantCopy(value, const_cast<VARIANTARG*>(&ex->varDefaultValue));
    }
    return optional;
}

} // namespace tarvik
