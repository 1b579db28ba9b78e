// What the generators of both dialects share: the walks over the table's nodes (in the order
// of their keys), which functions get an interface body or a module procedure, the support
// modules the main module USEs, the order in which records are defined, and the order of the
// main module's sections.
#pragma once

#include "generator/fortran_names.h"
#include "symtab/symtab.h"

#include <vector>

namespace tarvik {

// What a module was generated from, for its header lines.
enum class HeaderSubject {
    DllRoutines,          // the modules (DLL routines) of a type library
    ComInterfaces,        // the COM interfaces of a type library
    AutomationInterfaces, // the Automation interfaces of a type library
    AutomationObject,     // the Automation interfaces of one registered object
};
// The header's first line and the start of the second, which the library's name completes.
const char* HeaderLead(HeaderSubject subject);

// The nodes of kind Node in the order of their keys, walked in the table's own sorted list.
template <class Node>
class NodesInKeyOrder {
public:
    explicit NodesInKeyOrder(const CSymbolTable& table)
        : m_entries(table.SortedByKey(Node::kKind)) {}

    template <class Visit>
    void ForEach(Visit visit) const {
        ForEachFetchedAhead<Node>(m_entries, visit);
    }
    bool Any() const { return !m_entries.empty(); }

private:
    const std::vector<CSymbolTable::SortedEntry>& m_entries;
};

bool IsTableMethod(const CSymbolTableFunction& function);
// The name a DLL exports the routine under, as the library gives it; for a routine the table
// knows by no entry name, the table's name (whose leading "$" stands for "_").
std::string DllEntryName(const CSymbolTableFunction& function);
// A DLL routine exported by ordinal only, with no member name either (the table's
// Routine<n>).
bool IsOrdinalOnly(const CSymbolTableFunction& function);
// A DLL routine whose entry the library gives by its ordinal, not by a name.
bool IsEntryByOrdinal(const CSymbolTableFunction& function);
bool IsSubroutine(const CSymbolTableFunction& function);
// A function whose result or an argument has a type that leads back to itself: it is left out.
bool HasCyclicType(const CSymbolTableFunction& function);

// A function-table method, a DLL routine or a member of an outgoing interface is declared in
// the interface section.
bool NeedsInterface(const CSymbolTableFunction& function);
// A COM method or an Automation member gets a wrapper; a DLL routine one only with
// generateProcedures, when it takes or gives a string, through at most two levels of pointer.
bool NeedsModuleProcedure(bool generateProcedures, const CSymbolTableFunction& function);

// The support modules the main module's scope needs: the GUID constants and every wrapper
// need the Windows types; Automation wrappers the Automation calls; BSTR conversions the COM
// conversions.
struct SupportUses {
    bool windowsTypes = false;
    bool automation = false;
    bool com = false;
};
SupportUses NeededSupportModules(const CSymbolTable& table, bool generateProcedures);

// The options of the naming pass for a module whose procedures are chosen as above, with
// the dialect's name rules.
NamingOptions ModuleNamingOptions(const SupportUses& uses, bool generateProcedures,
                                  NameRules rules = {});

// The records that become derived types, in the table's order except that a record held by
// value (or as an array) by another comes before it: Fortran needs a type defined before
// such a component.
std::vector<const CSymbolTableRecord*> RecordsInDefinitionOrder(const CSymbolTable& table);
// Whether a field of the records names a type of the support library (VARIANT, GUID).
bool RecordsNeedWindowsTypes(const std::vector<const CSymbolTableRecord*>& records);

// The sections of the main module after its USE lines, in their order; a generator says how
// each one is written. A heading comes before the first item of its section.
class CModuleSections {
public:
    virtual ~CModuleSections() = default;
    virtual void ClsidHeading() = 0;
    virtual void Clsid(CSymbolTableCoClass& coclass) = 0;
    virtual void IidHeading() = 0;
    virtual void Iid(CSymbolTableInterface& iface) = 0;
    virtual void EnumsHeading() = 0;
    virtual void Enum(CSymbolTableEnum& enumeration) = 0;
    virtual void InterfacesHeading() = 0;
    virtual void Interface(CSymbolTableFunction& function) = 0;
    virtual void InterfacesEnd() {}
    virtual void ModuleProceduresHeading() = 0;
    virtual void ModuleProcedure(CSymbolTableFunction& function) = 0;
    // Neither interfaces nor module procedures were written.
    virtual void NoInterfaces() = 0;
    // A function left out (HasCyclicType), where its interface would have been.
    virtual void LeftOut(CSymbolTableFunction& function) = 0;
};
// alsoWrapped: the functions a dialect wraps besides those NeedsModuleProcedure names.
void WalkMainModule(const CSymbolTable& table, bool generateProcedures,
                    CModuleSections& sections,
                    bool (*alsoWrapped)(const CSymbolTableFunction&) = nullptr);

} // namespace tarvik
