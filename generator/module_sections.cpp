/*
 * Chooses which parts of a symbol table go into a generated Fortran module and in what order they
 * are written. Predicates on a function's kind, types and source interface lead up to
 * NeedsInterface and NeedsModuleProcedure, and these two drive the support modules, the naming
 * options and the main walk, which keeps the three in step. WalkMainModule writes no text itself:
 * it calls a CModuleSections for the headings and items. Records are ordered separately, by a
 * depth-first walk over the types they hold by value.
 */
#include "generator/module_sections.h"

#include "generator/type_walk.h"
#include "symtab/type_desc.h"
#include "typemap/fortran_type.h"

#include <unordered_set>

namespace tarvik {

namespace {

// Whether a mapped item of a DLL wrapper goes through a BSTR conversion.
bool IsBstrString(const CFortranType& type) {
    return type.m_isString && type.m_vt == VT_BSTR;
}

// Called for FUNC_STATIC functions that NeedsModuleProcedure has accepted. It maps the result and
// the parameters with the same options as that function, so both see the same Fortran types.
bool DllWrapperConvertsBstr(const CSymbolTableFunction& function) {
    const FUNCDESC& desc = function.m_funcDesc;
    if (IsBstrString(CFortranType(desc.elemdescFunc, FUNC_STATIC, kResultOptions)))
        return true;
    for (LONG i = 0; i < function.m_paramCount; ++i) {
        if (IsBstrString(
                CFortranType(desc.lprgelemdescParam[i], desc.funckind, FortranTypeOptions{})))
            return true;
    }
    return false;
}

} // namespace

const char* HeaderLead(HeaderSubject subject) {
    switch (subject) {
    case HeaderSubject::AutomationObject:
        return "! This module contains the Automation interfaces of the object \n! ";
    case HeaderSubject::AutomationInterfaces:
        return "! This module contains the Automation interfaces of the objects defined in \n! ";
    case HeaderSubject::ComInterfaces:
        return "! This module contains the COM interfaces of the objects defined in \n! ";
    // Leaves the switch for the DLL text below, which also keeps the function returning a string
    // for a value outside the enumeration.
    case HeaderSubject::DllRoutines:
        break;
    }
    return "! This module contains the APIs of the DLL defined in \n! ";
}

bool IsTableMethod(const CSymbolTableFunction& function) {
    const FUNCKIND kind = function.m_funcDesc.funckind;
    return kind == FUNC_VIRTUAL || kind == FUNC_PUREVIRTUAL;
}

// An entry name is returned untouched. Only the fallback name is altered, and only in its first
// character: "$open$" becomes "_open$".
std::string DllEntryName(const CSymbolTableFunction& function) {
    if (function.m_entryName)
        return ToAnsi(function.m_entryName.Get());
    std::string name = ToAnsi(function.m_procName.Get());
    if (!name.empty() && name[0] == '$')
        name[0] = '_';
    return name;
}

// The tests for a member name run left to right, so m_names[0] is read only when the list has an
// element. A null first name counts as no name.
bool IsOrdinalOnly(const CSymbolTableFunction& function) {
    const bool named =
        function.m_nameCount >= 1 && !function.m_names.empty() && function.m_names[0];
    return !function.m_entryName && !named &&
           ToAnsi(function.m_procName.Get()).starts_with("Routine");
}

// Member names play no part here, unlike in IsOrdinalOnly: a routine with ordinal 5, a member name
// and no entry name passes this test and fails that one. Ordinal 0 means none was given.
bool IsEntryByOrdinal(const CSymbolTableFunction& function) {
    return function.m_funcDesc.funckind == FUNC_STATIC && !function.m_entryName &&
           function.m_ordinal != 0;
}

// NeedsInterface and NeedsModuleProcedure ask this first, so the latter builds no CFortranType for
// such a function. The parameter array must hold at least m_paramCount elements; with a count of 0
// the result alone decides.
bool HasCyclicType(const CSymbolTableFunction& function) {
    const FUNCDESC& desc = function.m_funcDesc;
    if (IsCyclicType(desc.elemdescFunc.tdesc))
        return true;
    for (LONG i = 0; i < function.m_paramCount; ++i)
        if (IsCyclicType(desc.lprgelemdescParam[i].tdesc))
            return true;
    return false;
}

bool IsSubroutine(const CSymbolTableFunction& function) {
    const VARTYPE vt = function.m_funcDesc.elemdescFunc.tdesc.vt;
    return vt == VT_EMPTY || vt == VT_VOID;
}

bool NeedsInterface(const CSymbolTableFunction& function) {
    if (HasCyclicType(function))
        return false;
    const FUNCKIND kind = function.m_funcDesc.funckind;
    if (kind == FUNC_VIRTUAL || kind == FUNC_PUREVIRTUAL || kind == FUNC_STATIC)
        return true;
    // For the remaining kinds this is the opposite of the test in NeedsModuleProcedure, so a
    // FUNC_DISPATCH function gets either an interface or a wrapper, not both. A virtual method
    // with no source interface gets both.
    return function.m_sourceInterface != 0;
}

bool NeedsModuleProcedure(bool generateProcedures, const CSymbolTableFunction& function) {
    if (HasCyclicType(function))
        return false;
    const FUNCDESC& desc = function.m_funcDesc;
    // Outside DLL routines generateProcedures has no say; the source interface alone decides.
    if (desc.funckind != FUNC_STATIC)
        return function.m_sourceInterface == 0;
    if (!generateProcedures)
        return false;
    // Two conditions are gathered in one pass: no type may exceed two pointer levels, and at least
    // one must be a string. A string followed by an argument at level 3 gives false at once,
    // whereas a string and an argument at level 2 give true.
    bool anyString = false;
    const auto consider = [&anyString](const CFortranType& type) {
        anyString = anyString || type.m_isString;
        return type.m_pointerLevel <= 2;
    };
    if (!consider(CFortranType(desc.elemdescFunc, FUNC_STATIC, kResultOptions)))
        return false;
    for (LONG i = 0; i < function.m_paramCount; ++i) {
        if (!consider(CFortranType(desc.lprgelemdescParam[i], desc.funckind, FortranTypeOptions{})))
            return false;
    }
    return anyString;
}

SupportUses NeededSupportModules(const CSymbolTable& table, bool generateProcedures) {
    bool dispatchFunctions = false;
    bool tableMethods = false;
    bool dllWrappers = false;
    bool dllBstr = false;
    const bool guidConstants = !table.NodesOf(SymbolKind::CoClass).empty() ||
                               !table.NodesOf(SymbolKind::Interface).empty();
    ForEachFetchedAhead<const CSymbolTableFunction>(
        table.NodesOf(SymbolKind::Function), [&](const CSymbolTableFunction& function) {
            const FUNCKIND kind = function.m_funcDesc.funckind;
            dispatchFunctions = dispatchFunctions || kind == FUNC_DISPATCH;
            tableMethods = tableMethods || IsTableMethod(function);
            if (kind == FUNC_STATIC && NeedsModuleProcedure(generateProcedures, function)) {
                dllWrappers = true;
                dllBstr = dllBstr || DllWrapperConvertsBstr(function);
            }
        });
    // A table with one virtual method and nothing else needs the Windows types and COM. A DLL
    // wrapper whose strings are not BSTR adds the Windows types alone, and a table of enums needs
    // none of the three.
    SupportUses uses;
    uses.windowsTypes = dispatchFunctions || tableMethods || guidConstants || dllWrappers;
    uses.automation = dispatchFunctions;
    uses.com = tableMethods || dllBstr;
    return uses;
}

NamingOptions ModuleNamingOptions(const SupportUses& uses, bool generateProcedures,
                                  NameRules rules) {
    NamingOptions options;
    options.rules = std::move(rules);
    options.windowsTypes = uses.windowsTypes;
    options.automation = uses.automation;
    options.com = uses.com;
    // Read from options.rules because rules has been moved from by now. The lambda captures
    // copies, as it outlives this call. dialectUse is called without a check, so the rules must
    // supply it; alsoWrapped may be null.
    const auto dialectUse = options.rules.procedureUse;
    const auto alsoWrapped = options.rules.alsoWrapped;
    options.procedureUse = [generateProcedures, dialectUse,
                            alsoWrapped](const CSymbolTableFunction& f) {
        // The same condition as in the second function pass of WalkMainModule. If one changes
        // without the other, names are chosen for a different set of procedures than the one
        // written.
        const bool wrapped = NeedsModuleProcedure(generateProcedures, f) ||
                             (alsoWrapped && alsoWrapped(f) && !HasCyclicType(f));
        return dialectUse(NeedsInterface(f), wrapped, f.m_funcDesc.funckind);
    };
    return options;
}

// A record is appended once everything it holds has been appended. For a table A, B, C where A
// holds C by value, the result is C, A, B.
std::vector<const CSymbolTableRecord*> RecordsInDefinitionOrder(const CSymbolTable& table) {
    std::vector<const CSymbolTableRecord*> records;
    for (const CSymbolTableNode* node : table.NodesOf(SymbolKind::Record)) {
        const auto* record = static_cast<const CSymbolTableRecord*>(node);
        if (!IsSupportGuidRecord(record))
            records.push_back(record);
    }
    // Built after the support GUID record has been filtered out, so a field of that type does not
    // bring it back into the order.
    const std::unordered_set<const CSymbolTableRecord*> inTable(records.begin(), records.end());
    std::unordered_set<const CSymbolTableRecord*> written;
    std::unordered_set<const CSymbolTableRecord*> visiting;
    std::vector<const CSymbolTableRecord*> ordered;
    ordered.reserve(records.size());
    // A suspended visit: next is the position in held at which it resumes when the records pushed
    // above it are done.
    struct Frame {
        const CSymbolTableRecord* record;
        std::vector<const CSymbolTableRecord*> held;
        std::size_t next = 0;
    };
    const auto makeFrame = [&](const CSymbolTableRecord* record) {
        Frame frame{record, {}};
        for (UINT i = 0; i < record->m_fieldCount; ++i)
            ForEachRecordByValue(record->m_fields[i].elemdescVar.tdesc,
                                 [&](const CSymbolTableRecord& held) {
                                     if (inTable.count(&held))
                                         frame.held.push_back(&held);
                                 });
        // Marked as soon as its frame exists, before any held record is examined, so that a path
        // leading back to this record is noticed.
        visiting.insert(record);
        return frame;
    };
    // Depth-first, without recursion: a chain of nested records may be as long as the table.
    for (const CSymbolTableRecord* root : records) {
        if (written.count(root))
            continue;
        std::vector<Frame> stack;
        stack.push_back(makeFrame(root));
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.held.size()) {
                // next advances before the push, because push_back may move the frames and leave
                // top dangling. The loop then fetches the top again.
                const CSymbolTableRecord* held = top.held[top.next++];
                // written skips a record already placed, such as the type of two fields. visiting
                // skips one still on the stack, so records that hold each other end the walk
                // instead of growing the stack for ever.
                if (!written.count(held) && !visiting.count(held))
                    stack.push_back(makeFrame(held));
                continue;
            }
            // Copied out first, since pop_back destroys the frame top refers to.
            const CSymbolTableRecord* record = top.record;
            stack.pop_back();
            visiting.erase(record);
            ordered.push_back(record);
            written.insert(record);
        }
    }
    return ordered;
}

bool RecordsNeedWindowsTypes(const std::vector<const CSymbolTableRecord*>& records) {
    for (const CSymbolTableRecord* record : records) {
        for (UINT i = 0; i < record->m_fieldCount; ++i)
            if (NeedsOfType(record->m_fields[i].elemdescVar.tdesc).windowsTypes)
                return true;
    }
    return false;
}

// The functions are walked twice because all interface bodies must precede the module procedures,
// and one function may need both. Headings are written on the first item found, so an empty
// section leaves no trace.
void WalkMainModule(const CSymbolTable& table, bool generateProcedures,
                    CModuleSections& sections,
                    bool (*alsoWrapped)(const CSymbolTableFunction&)) {
    const NodesInKeyOrder<CSymbolTableCoClass> coclasses(table);
    if (coclasses.Any()) {
        sections.ClsidHeading();
        coclasses.ForEach([&](CSymbolTableCoClass& c) { sections.Clsid(c); });
    }
    const NodesInKeyOrder<CSymbolTableInterface> interfaces(table);
    if (interfaces.Any()) {
        sections.IidHeading();
        interfaces.ForEach([&](CSymbolTableInterface& i) { sections.Iid(i); });
    }
    const NodesInKeyOrder<CSymbolTableEnum> enums(table);
    if (enums.Any()) {
        sections.EnumsHeading();
        enums.ForEach([&](CSymbolTableEnum& e) { sections.Enum(e); });
    }

    bool interfaceSection = false;
    const NodesInKeyOrder<CSymbolTableFunction> functions(table);
    functions.ForEach([&](CSymbolTableFunction& function) {
        // NeedsInterface is false for the same function, so it goes no further. LeftOut does not
        // open the interface section: a table with nothing but such functions still reaches
        // NoInterfaces. The second pass does not report them again.
        if (HasCyclicType(function))
            sections.LeftOut(function);
        if (!NeedsInterface(function))
            return;
        if (!interfaceSection) {
            sections.InterfacesHeading();
            interfaceSection = true;
        }
        sections.Interface(function);
    });
    if (interfaceSection)
        sections.InterfacesEnd();
    bool moduleProcedures = false;
    functions.ForEach([&](CSymbolTableFunction& function) {
        // The cyclic test is repeated for alsoWrapped, so a dialect's callback cannot bring back a
        // function that was left out.
        if (!NeedsModuleProcedure(generateProcedures, function) &&
            !(alsoWrapped && alsoWrapped(function) && !HasCyclicType(function)))
            return;
        if (!moduleProcedures) {
            sections.ModuleProceduresHeading();
            moduleProcedures = true;
        }
        sections.ModuleProcedure(function);
    });
    if (!interfaceSection && !moduleProcedures)
        sections.NoInterfaces();
}

} // namespace tarvik
