// The Fortran names of one generation, chosen once over the whole symbol table before anything
// is written, so that every declaration and every reference of an item uses the same name.
// A name stays as the type information gives it (with a leading "_" written as "$") unless
// Fortran would refuse it:
// - longer than 63 characters, itself or a name made from it (IID_x, x_PTR, $x, $COPY_x_PTR):
//   a readable prefix and "_" and six hexadecimal digits of a hash of the whole name;
// - the same as another name of its scope, letters compared without case: procedures,
//   routine pointers, wrappers, GUID constants, derived types, enumeration members and the
//   support modules' names share the module's scope; the arguments of one procedure share
//   its scope with its hidden names ($OBJECT, $STATUS, $RETURN, invokeargs, the locals of
//   its body), the intrinsics and support routines its body calls and the types its
//   declarations name; the fields of one derived type share theirs.
// The first item in the order of writing keeps its name; a later one gets a suffix. The same
// table and options always give the same names. Names are spelled by the dialect's rules
// (NameRules) before they are compared, so that two library names that the dialect would
// write alike ("_Alpha" and "U_Alpha" in the standard dialect) get two names.
#pragma once

#include "symtab/symtab.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

inline constexpr std::size_t kFortranNameLimit = 63;

// What one function puts into the module as the generator writes it.
struct ProcedureUse {
    bool plainName = false;      // an interface body or an Automation wrapper, named N
    bool routinePointer = false; // POINTER(N_PTR, N)
    bool dollarWrapper = false;  // a COM method or DLL routine wrapper, named $N
    bool body = false;           // a wrapper body, whose locals and calls count too
    bool underscoreInterface = false; // an interface body named N_ behind the wrapper N

    bool Any() const {
        return plainName || routinePointer || dollarWrapper || underscoreInterface || body;
    }
};

// A dialect's alphabet, which the pass applies before it makes a name unique and short
// enough, so that each name is chosen once as the dialect writes it.
struct NameRules {
    // A name from the library made of the bytes a name of the dialect may hold: every other
    // byte becomes "_". leading: the name starts the Fortran name (no prefix before it), so
    // that a first digit needs a letter or "$" before it; a leading "$" (the table's form of
    // "_") stays for spell.
    std::string (*valid)(std::string name, bool leading) = &Fortran90Valid;
    // A valid name from the library as the dialect writes it: the Fortran 90 text writes a
    // leading "_" as "$" (FortranName).
    std::string (*spell)(std::string name) = &DollarSpelling;
    // The name of argument n (from 1) that the library leaves unnamed.
    std::string (*unnamedArgument)(long n) = &DollarArgument;
    // The names every procedure's scope holds besides the pass's own: what the dialect's
    // bodies declare and call. An argument of such a name gets "_" after it.
    std::vector<std::string> procedureScope;
    // The support library's types the dialect declares items with beyond GUID and VARIANT
    // (the standard dialect's DECIMAL): taken wherever those are.
    std::vector<std::string> supportTypes;
    // The names every module's scope holds: those of the intrinsic modules it USEs.
    std::vector<std::string> moduleScope;
    // Every public name of each support module, which a module that USEs it cannot declare;
    // when empty, the names of it that generated text meets.
    std::vector<std::string> windowsTypesNames;
    std::vector<std::string> comNames;
    std::vector<std::string> automationNames;
    // What the dialect writes for a function that gets an interface body and/or a wrapper
    // (the Fortran 90 text: interface N with routine pointer N_PTR, wrapper $N).
    ProcedureUse (*procedureUse)(bool interfaceBody, bool wrapper, FUNCKIND kind) =
        &Fortran90ProcedureUse;
    // The functions the dialect wraps besides those that every dialect wraps; none when null.
    bool (*alsoWrapped)(const CSymbolTableFunction& function) = nullptr;

    static std::string Fortran90Valid(std::string name, bool leading);
    static std::string DollarSpelling(std::string name);
    static ProcedureUse Fortran90ProcedureUse(bool interfaceBody, bool wrapper, FUNCKIND kind);
    static std::string DollarArgument(long n);
};

struct NamingOptions {
    // The support modules that the main module USEs: their names are taken.
    bool windowsTypes = false;
    bool automation = false;
    bool com = false;
    // How the generator writes a function; a function with no use keeps its name.
    std::function<ProcedureUse(const CSymbolTableFunction&)> procedureUse;
    NameRules rules;
    // Further names of the module's scope that no library name may take (the names of the
    // modules the generator writes besides the main one).
    std::vector<std::string> reservedNames;
    // A further name for each function-table method that an interface inherits from a base
    // of the table (beyond IUnknown and IDispatch): Derived_Member beside Base_Member.
    bool inheritedNames = false;
};

struct ChosenName {
    std::string name;     // the name to write
    std::string original; // the name it replaces; empty when the name was kept

    bool Renamed() const { return !original.empty(); }
};

class CFortranNames {
public:
    CFortranNames() = default;
    CFortranNames(CFortranNames&&) = default;
    CFortranNames& operator=(CFortranNames&&) = delete;

    static CFortranNames Assign(const CSymbolTable& table, const NamingOptions& options);
    // The names of table's items as the pass gives them in whole, the table of the whole
    // library that table holds a selection of, so that an item's name does not depend on what
    // else is selected; an item that whole does not hold is named in table.
    static CFortranNames Assign(const CSymbolTable& table, const CSymbolTable& whole,
                                const NamingOptions& options);

    // Null for an item that the pass did not name (not in the table, or not written).
    const ChosenName* Procedure(const CSymbolTableFunction& function) const;
    // Name index 1 is the first parameter.
    const ChosenName* Argument(const CSymbolTableFunction& function, long nameIndex) const;
    const ChosenName* Type(const CSymbolTableRecord& record) const;
    const ChosenName* Field(const CSymbolTableRecord& record, unsigned index) const;
    const ChosenName* Member(const CSymbolTableEnum& enumeration, unsigned index) const;
    // The name after CLSID_ or IID_.
    const ChosenName* Constant(const CSymbolTableNode& coclassOrInterface) const;

    // The names an interface gives the methods it inherits, in the order they were chosen:
    // after every other name, so a name the interface declares itself wins.
    struct InheritedName {
        const CSymbolTableFunction* function; // the base's method
        ChosenName name;
    };
    const std::vector<InheritedName>& InheritedNames() const { return m_inherited; }

    // Derived types whose name changed: (the name as written without the pass, the new name).
    const std::vector<std::pair<std::string, std::string>>& RenamedTypes() const {
        return m_renamedTypes;
    }

    // How many names were changed, by cause.
    struct Counts {
        std::size_t shortened = 0;
        std::size_t clashes = 0;
    };
    const Counts& RenameCounts() const { return m_counts; }

private:
    struct NodeNames {
        ChosenName own;
        std::vector<ChosenName> parts; // arguments (from name index 1), fields or members
    };

    const NodeNames* Find(const CSymbolTableNode& node) const;
    // The node's entry, made empty when it has none.
    NodeNames& Entry(const CSymbolTableNode& node);
    std::size_t SlotFor(const CSymbolTableNode& node) const;
    void Reserve(std::size_t nodes);

    friend class CNamingPass;
    // The entries and their nodes, found through an open-addressed table on the nodes'
    // addresses (an entry's index + 1; 0 is a free slot). The table holds indexes alone, so
    // that it stays small enough for the processor's near caches.
    std::vector<NodeNames> m_entries;
    std::vector<const CSymbolTableNode*> m_entryNodes;
    std::vector<std::uint32_t> m_slots;
    // The last node asked for and its entry (a procedure's name and then its arguments' names
    // are asked for), and the entry after it: the writer walks the nodes in the order the pass
    // named them, so the next question is mostly for that one.
    mutable const CSymbolTableNode* m_lastNode = nullptr;
    mutable const NodeNames* m_lastNames = nullptr;
    mutable std::size_t m_nextEntry = 0;
    std::vector<std::pair<std::string, std::string>> m_renamedTypes;
    std::vector<InheritedName> m_inherited;
    Counts m_counts;
};

// The shortened form of a name over limit characters: a prefix, "_" and six hexadecimal
// digits of a hash of the whole name. A name within the limit comes back as it is.
std::string ShortenedName(const std::string& name, std::size_t limit);

} // namespace tarvik
