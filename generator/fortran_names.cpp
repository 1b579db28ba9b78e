/*
 * Chooses Fortran names for the symbol table's types, constants, enumeration members, procedures
 * and arguments, and answers later lookups by node. Assign runs a CNamingPass, which first
 * reserves support and intrinsic names, then names the kinds in a fixed order. Choose finds a name
 * whose derived forms are all free, and the caller then enters it in the scope. Module-level names
 * share one Scope, while a record's fields and a procedure's arguments each get a fresh one.
 * Procedures come last because their argument scopes need the finished type names.
 */
#include "generator/fortran_names.h"

#include "generator/fortran_text.h"
#include "generator/module_generator.h"
#include "generator/type_walk.h"
#include "symtab/type_desc.h"
#include "typemap/fortran_type.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string_view>
#include <unordered_set>

namespace tarvik {

namespace {

// Fortran compares names without case: the scopes hold the upper-case forms.
std::string Folded(std::string_view name) {
    // Only ASCII letters change, whatever the locale; other bytes are compared exactly as they
    // stand.
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

// The names made from one name: prefix + name + suffix.
using Forms = std::vector<std::pair<std::string, std::string>>;
// The form that adds nothing: just the name itself must be free, and it may use the full 63
// characters.
const Forms kPlain = {{"", ""}};

// A set of taken names. Both Has and Add fold their argument, so callers pass names as spelled:
// after Add("Foo"), Has("FOO") is true. Adding a name twice changes nothing.
class Scope {
public:
    bool Has(std::string_view name) const { return m_names.count(Folded(name)) != 0; }
    void Add(std::string_view name) { m_names.insert(Folded(name)); }
    // A braced list of literals picks this overload, since the others would need a user-defined
    // conversion.
    void Add(std::initializer_list<const char*> names) {
        for (const char* n : names)
            Add(n);
    }
    void Add(const std::vector<std::string>& names) {
        for (const std::string& n : names)
            Add(n);
    }

private:
    std::unordered_set<std::string> m_names;
};

// The result ends up in generated names, so it must not vary between builds, as std::hash may. The
// cast to unsigned char gives the same hash whether char is signed or not, and the multiplication
// wraps modulo 2^32 by design.
std::uint32_t NameHash(std::string_view name) {
    std::uint32_t h = 2166136261u; // FNV-1a
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// The support modules' names, as far as generated text can meet them.
const std::vector<std::string>& WindowsTypesNames() {
    static const std::vector<std::string> names = {
        "GUID", "VARIANT", "VT_BSTR", "VT_DISPATCH", "VT_VARIANT", "VT_UNKNOWN",
        "OPTIONAL_VARIANT"};
    return names;
}
const std::vector<std::string>& AutomationNames() {
    static const std::vector<std::string> names = {
        "AUTO_ARG_IN",          "AUTO_ARG_OUT",          "AUTO_ARG_INOUT",
        "AUTOALLOCATEINVOKEARGS", "AUTOADDARG",          "AUTOINVOKE",
        "AUTOGETPROPERTYBYID",  "AUTOSETPROPERTYBYID",   "AUTOGETPROPERTYINVOKEARGS",
        "AUTOSETPROPERTYINVOKEARGS", "AUTODEALLOCATEINVOKEARGS"};
    return names;
}
const std::vector<std::string>& ComNames() {
    static const std::vector<std::string> names = {"ConvertStringToBSTR", "ConvertBSTRToString",
                                                   "SysFreeString"};
    return names;
}
// What a COM or DLL wrapper body calls for its strings, and for its optional arguments.
const std::vector<std::string>& StringBodyNames() {
    static const std::vector<std::string> names = {
        "LEN", "LEN_TRIM", "CHAR", "SCAN", "MALLOC", "FREE", "TRIM", "INT_PTR_KIND",
        "ConvertStringToBSTR", "ConvertBSTRToString", "SysFreeString"};
    return names;
}
const std::vector<std::string>& OptionalBodyNames() {
    static const std::vector<std::string> names = {"PRESENT", "OPTIONAL_VARIANT", "TRIM"};
    return names;
}
// The hidden arguments and the locals of every body, with and without "$".
const std::vector<std::string>& HiddenNames() {
    static const std::vector<std::string> names = {
        "$OBJECT", "$STATUS",     "$$STATUS",    "$RETURN",      "$RETURN_PTR",
        "$RETURN_BSTR", "$RETURN_PTR2", "$RETURN_PTR_PTR", "$VTBL", "$VPTR",
        "$LENGTH"};
    return names;
}

// Sorting makes the result independent of the table's iteration order. That order decides which of
// two clashing items keeps its name.
std::vector<std::string> SortedKeysOf(const CSymbolTable& table, SymbolKind kind) {
    std::vector<std::string> keys;
    for (const auto& [key, node] : table)
        if (node->IsKindOf(kind))
            keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The names a declaration of a type needs in scope: its record's name, VARIANT or GUID. An
// interface body that names a record USEs the whole types module, with what that USEs.
bool AddTypeNamesOf(const TYPEDESC& type, const CFortranNames& names, Scope& scope) {
    const TypeNeeds needs = NeedsOfType(type);
    if (needs.windowsTypes)
        scope.Add({"VARIANT", "GUID"});
    // A record that has no chosen name adds nothing to the scope but still makes the function
    // return true, because the declaration refers to a record all the same.
    if (needs.record) {
        if (const ChosenName* name = names.Type(*needs.record))
            scope.Add(name->name);
    }
    return needs.record != nullptr;
}

} // namespace

std::string ShortenedName(const std::string& name, std::size_t limit) {
    constexpr std::size_t kSuffix = 7; // "_" and six digits
    // A limit of seven or less leaves no room for a prefix before the suffix, so the name comes
    // back whole even if it is too long.
    if (name.size() <= limit || limit <= kSuffix)
        return name;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::uint32_t hash = NameHash(name);
    std::string suffix = "_";
    // Takes the low 24 bits of the hash, highest digit first: shifts 20, 16, 12, 8, 4 and 0 give
    // six digits.
    for (int shift = 20; shift >= 0; shift -= 4)
        suffix += kDigits[(hash >> shift) & 0xF];
    // With a limit of 57, a 70-character name keeps its first 50 characters and gains the
    // 7-character suffix. Names that differ only after the prefix still get different suffixes
    // unless their hashes collide, which Choose then handles as a clash.
    return name.substr(0, limit - kSuffix) + suffix;
}

// The pass itself: one object per Assign, filling the names in the order of writing.
class CNamingPass {
public:
    CNamingPass(const CSymbolTable& table, const NamingOptions& options)
        : m_table(table), m_options(options) {}

    // The order sets priority, as earlier names win: support names, then types, CLSID and IID
    // constants, enumeration members and procedures. Moving a step changes which items are
    // renamed. The result is moved out, so a pass object serves for one run.
    CFortranNames Run() {
        ReserveSupportNames();
        NameTypes();
        NameConstants(SymbolKind::CoClass, "CLSID_");
        NameConstants(SymbolKind::Interface, "IID_");
        NameMembers();
        NameProcedures();
        return std::move(m_names);
    }

private:
    // The first of the candidates (each shortened so that the names made from it by forms fit)
    // whose forms are all free in scope; numbered forms of the first candidate after them.
    ChosenName Choose(const std::string& original, const std::vector<std::string>& candidates,
                      const Forms& forms, const Scope& scope) {
        // The longest form sets the room left for the name. For CLSID_ the extra is 6, so the
        // limit is 57; for $COPY_x_PTR it is 6 + 4 = 10, so the limit is 53. The std::min keeps
        // the limit at 16 or more, however long a prefix and suffix are.
        std::size_t extra = 0;
        for (const auto& [prefix, suffix] : forms)
            extra = std::max(extra, prefix.size() + suffix.size());
        const std::size_t limit = kFortranNameLimit - std::min(extra, kFortranNameLimit - 16);
        // One taken form rejects the whole name, since the forms are written together and must
        // agree on the same base.
        const auto isFree = [&](const std::string& name) {
            for (const auto& [prefix, suffix] : forms)
                if (scope.Has(prefix + name + suffix))
                    return false;
            return true;
        };
        const std::string& plain = candidates.front();
        const std::string shortened = ShortenedName(plain, limit);
        // An empty original in the result marks a name that was kept, which is what Renamed()
        // tests. A name that was merely too long counts as shortened, not as a clash.
        if (isFree(shortened)) {
            if (shortened == plain)
                return ChosenName{plain, {}};
            ++m_names.m_counts.shortened;
            return ChosenName{shortened, original};
        }
        // Counted once here, whichever alternative wins below, and not also as shortened.
        ++m_names.m_counts.clashes;
        for (std::size_t i = 1; i < candidates.size(); ++i) {
            const std::string candidate = ShortenedName(candidates[i], limit);
            if (isFree(candidate))
                return ChosenName{candidate, original};
        }
        // The number's length is taken off the limit before shortening, so the suffix always
        // survives. "Open" becomes "Open_2"; a 70-character name with limit 63 is cut to 61, as 54
        // + 7, and "_2" brings it back to 63. The loop ends because a scope holds finitely many
        // names.
        for (unsigned n = 2;; ++n) {
            const std::string number = "_" + std::to_string(n);
            const std::string candidate = ShortenedName(plain, limit - number.size()) + number;
            if (isFree(candidate))
                return ChosenName{candidate, original};
        }
    }

    // Choose only tests a scope. Whoever calls it must enter the chosen name, here with its forms,
    // before the next choice, or two items could receive the same name.
    static void Occupy(Scope& scope, const std::string& name, const Forms& forms) {
        for (const auto& [prefix, suffix] : forms)
            scope.Add(prefix + name + suffix);
    }

    // Must run before anything is chosen: a name reserved later could already have been given to
    // an item. INT_PTR_KIND is reserved whatever the options say.
    void ReserveSupportNames() {
        m_module.Add("INT_PTR_KIND");
        if (m_options.windowsTypes)
            m_module.Add(WindowsTypesNames());
        if (m_options.automation)
            m_module.Add(AutomationNames());
        if (m_options.com)
            m_module.Add(ComNames());
        // A module-level name would hide an intrinsic from every body that calls it.
        for (const auto& [key, node] : m_table) {
            const auto* function = node->As<CSymbolTableFunction>();
            if (function && Use(*function).body)
                m_module.Add(BodyNames(*function));
        }
    }

    // Calling an empty std::function would throw, so a missing callback gives a use with all flags
    // false, and NameProcedures then skips the function.
    ProcedureUse Use(const CSymbolTableFunction& function) const {
        return m_options.procedureUse ? m_options.procedureUse(function) : ProcedureUse{};
    }

    // What a wrapper body of the function calls or declares besides its arguments.
    std::vector<std::string> BodyNames(const CSymbolTableFunction& function) const {
        const FUNCDESC& desc = function.m_funcDesc;
        if (desc.funckind == FUNC_DISPATCH) {
            std::vector<std::string> names = AutomationNames();
            names.insert(names.end(), {"PRESENT", "VT_BSTR", "VT_DISPATCH", "VT_UNKNOWN",
                                       "VT_VARIANT"});
            return names;
        }
        // One string, as result or as parameter, is enough to bring in the string names; likewise
        // one parameter default for the optional ones. A function with neither adds no names.
        bool strings = CFortranType(desc.elemdescFunc, desc.funckind, kResultOptions).m_isString;
        bool optional = false;
        for (LONG i = 0; i < function.m_paramCount; ++i) {
            strings = strings ||
                      CFortranType(desc.lprgelemdescParam[i], desc.funckind, FortranTypeOptions{})
                          .m_isString;
            optional = optional || CModuleGenerator::GetParamDefault(function, i, nullptr, nullptr);
        }
        std::vector<std::string> names;
        if (strings)
            names = StringBodyNames();
        if (optional)
            names.insert(names.end(), OptionalBodyNames().begin(), OptionalBodyNames().end());
        return names;
    }

    // Goes through the table in its own iteration order, unlike the other kinds, which are sorted
    // by key. The chosen names are also collected in m_typeNames for the argument scopes.
    void NameTypes() {
        for (const auto& [key, node] : m_table) {
            const auto* record = node->As<CSymbolTableRecord>();
            if (!record || IsSupportGuidRecord(record))
                continue;
            const std::string original = ToAnsi(record->m_name.Get());
            CFortranNames::NodeNames& names = m_names.m_nodes[record];
            names.own = Choose(original, {FortranName(original)}, kPlain, m_module);
            m_module.Add(names.own.name);
            m_typeNames.push_back(names.own.name);
            // The first of the pair is the spelling after the "$" rule, as it would appear in text
            // written without the pass, so it can be matched against such text.
            if (names.own.Renamed())
                m_names.m_renamedTypes.emplace_back(FortranName(original), names.own.name);

            // A fresh scope for each record: two records may both have a field "x", and fields
            // never compete with module names.
            Scope fields;
            for (UINT i = 0; i < record->m_fieldCount; ++i) {
                const BSTR field = record->m_fieldNames[i].Get();
                const std::string fieldName = ToAnsi(field);
                if (!field) {
                    // The empty entry keeps parts aligned with the record's field indexes; Field()
                    // returns null for it.
                    names.parts.push_back(ChosenName{});
                    continue;
                }
                const std::string plain = FortranName(fieldName);
                names.parts.push_back(Choose(fieldName, {plain, plain + "_"}, kPlain, fields));
                fields.Add(names.parts.back().name);
            }
        }
    }

    // The prefix is part of the form, so an interface "Shape" takes IID_Shape and leaves the plain
    // name Shape free. A leading "_" stays, as the prefix comes before it: "_Shape" gives
    // IID__Shape.
    void NameConstants(SymbolKind kind, const std::string& prefix) {
        for (const std::string& key : SortedKeysOf(m_table, kind)) {
            const CSymbolTableNode* node = m_table.Lookup(key);
            BSTR name = nullptr;
            if (const auto* coclass = node->As<CSymbolTableCoClass>())
                name = coclass->m_name.Get();
            else if (const auto* iface = node->As<CSymbolTableInterface>())
                name = iface->m_name.Get();
            const std::string original = ToAnsi(name);
            // An unnamed item gets no entry in m_nodes, so Constant() returns null for it.
            if (original.empty())
                continue;
            const Forms forms = {{prefix, ""}};
            ChosenName chosen = Choose(original, {original}, forms, m_module);
            m_module.Add(prefix + chosen.name);
            m_names.m_nodes[node].own = std::move(chosen);
        }
    }

    // Members enter the module's scope, so equal names in two enumerations clash. If "Red" is
    // taken, the "Red" of Mood becomes "Mood_Red", and if that is taken too, "Red_2". The
    // enumeration's own name is not chosen or reserved here.
    void NameMembers() {
        for (const std::string& key : SortedKeysOf(m_table, SymbolKind::Enum)) {
            const auto* enumeration = m_table.Lookup(key)->As<CSymbolTableEnum>();
            const std::string enumName = FortranName(ToAnsi(enumeration->m_name.Get()));
            CFortranNames::NodeNames& names = m_names.m_nodes[enumeration];
            for (UINT i = 0; i < enumeration->m_memberCount; ++i) {
                const BSTR member = enumeration->m_memberNames[i].Get();
                // Anything but a named constant gets an empty entry, which keeps the later members
                // at their own indexes.
                if (!member || enumeration->m_members[i].varkind != VAR_CONST) {
                    names.parts.push_back(ChosenName{});
                    continue;
                }
                const std::string original = ToAnsi(member);
                const std::string plain = FortranName(original);
                names.parts.push_back(
                    Choose(original, {plain, enumName + "_" + plain}, kPlain, m_module));
                m_module.Add(names.parts.back().name);
            }
        }
    }

    void NameProcedures() {
        for (const std::string& key : SortedKeysOf(m_table, SymbolKind::Function)) {
            const auto* function = m_table.Lookup(key)->As<CSymbolTableFunction>();
            const ProcedureUse use = Use(*function);
            if (!use.Any())
                continue;
            // Lists what will be written under this name. With a routine pointer and a "$"
            // wrapper, "Open" needs Open, Open_PTR and $Open all free; with only a wrapper it
            // needs just $Open.
            Forms forms;
            if (use.plainName || use.routinePointer || !use.dollarWrapper)
                forms.push_back({"", ""});
            if (use.routinePointer)
                forms.push_back({"", "_PTR"});
            if (use.dollarWrapper)
                forms.push_back({"$", ""});
            const std::string original = ToAnsi(function->m_procName.Get());
            CFortranNames::NodeNames& names = m_names.m_nodes[function];
            names.own = Choose(original, {original}, forms, m_module);
            Occupy(m_module, names.own.name, forms);
            NameArguments(*function, use, forms, names);
        }
    }

    // Fills the scope with everything an argument must not hide before choosing the first
    // argument. It reads the procedure's chosen name and the type names, so both must be settled
    // by then.
    void NameArguments(const CSymbolTableFunction& function, const ProcedureUse& use,
                       const Forms& procedureForms, CFortranNames::NodeNames& names) {
        const FUNCDESC& desc = function.m_funcDesc;
        Scope scope;
        scope.Add(HiddenNames());
        scope.Add("INT_PTR_KIND");
        // Without this, an argument could share its procedure's name: for "Size" with an argument
        // "size", the argument becomes "size_".
        Occupy(scope, names.own.name, procedureForms);
        if (use.body)
            scope.Add(BodyNames(function));
        if (use.body && desc.funckind == FUNC_DISPATCH)
            scope.Add("invokeargs");
        bool usesTypes = AddTypeNamesOf(desc.elemdescFunc.tdesc, m_names, scope);
        // The call stands to the left of || so that it runs for every parameter; the other way
        // round, the first record found would stop later type names from being added.
        for (LONG i = 0; i < function.m_paramCount; ++i)
            usesTypes = AddTypeNamesOf(desc.lprgelemdescParam[i].tdesc, m_names, scope) || usesTypes;
        if (usesTypes) {
            scope.Add(m_typeNames);
            scope.Add(WindowsTypesNames());
        }

        // The forms entered for each argument, whether or not its body uses them. After an
        // argument "x", a later one called "$VAL_x" is therefore renamed.
        static const Forms kLocals = {{"", ""},           {"$COPY_", ""}, {"$BSTR_", ""},
                                      {"$VAL_", ""},      {"$VAR_", ""},  {"$COPY_", "_PTR"},
                                      {"$BSTR_", "_PTR"}, {"$COPY_", "_MEM"},
                                      {"$BSTR_", "_MEM"}};
        for (LONG i = 0; i < function.m_paramCount; ++i) {
            const std::string plain = CModuleGenerator::MakeArgName(function, i + 1, false);
            // Kept for the record of a rename: the type information's spelling where there is one,
            // otherwise the text from MakeArgName.
            std::string original = plain;
            if (static_cast<UINT>(i + 1) < function.m_nameCount && function.m_names[i + 1])
                original = ToAnsi(function.m_names[i + 1].Get());
            // The locals a body makes from the name: $COPY_x_PTR is the longest.
            Forms forms = kPlain;
            // Tests just the locals this argument needs, so that names are not shortened without
            // cause. A plain argument may have 63 characters, a string 57 and a string at pointer
            // level 2 only 53.
            if (use.body && desc.funckind != FUNC_DISPATCH) {
                const CFortranType type(desc.lprgelemdescParam[i], desc.funckind, FortranTypeOptions{});
                if (type.m_isString) {
                    forms.insert(forms.end(), {{"$COPY_", ""}, {"$BSTR_", ""}});
                    if (type.m_pointerLevel == 2)
                        forms.insert(forms.end(), {{"$COPY_", "_PTR"}, {"$BSTR_", "_PTR"},
                                                   {"$COPY_", "_MEM"}, {"$BSTR_", "_MEM"}});
                }
                if (CModuleGenerator::GetParamDefault(function, i, nullptr, nullptr))
                    forms.insert(forms.end(), {{"$VAL_", ""}, {"$VAR_", ""}});
            }
            names.parts.push_back(Choose(original, {plain, plain + "_"}, forms, scope));
            Occupy(scope, names.parts.back().name, kLocals);
        }
    }

    const CSymbolTable& m_table;
    const NamingOptions& m_options;
    // Taken names at module level, upper-case. It grows through the whole run, and nothing is ever
    // removed.
    Scope m_module;
    std::vector<std::string> m_typeNames;
    CFortranNames m_names;
};

CFortranNames CFortranNames::Assign(const CSymbolTable& table, const NamingOptions& options) {
    return CNamingPass(table, options).Run();
}

// The map is keyed by node address, so a lookup finds only nodes of the table that Assign walked;
// a copied node is unknown. The pointers returned by the lookups point into this map and live no
// longer than the CFortranNames object.
const CFortranNames::NodeNames* CFortranNames::Find(const CSymbolTableNode& node) const {
    const auto it = m_nodes.find(&node);
    return it == m_nodes.end() ? nullptr : &it->second;
}

const ChosenName* CFortranNames::Procedure(const CSymbolTableFunction& function) const {
    const NodeNames* names = Find(function);
    return names ? &names->own : nullptr;
}

// The index counts from 1 while parts counts from 0. Zero, negative and too large indexes give
// null.
const ChosenName* CFortranNames::Argument(const CSymbolTableFunction& function,
                                          long nameIndex) const {
    const NodeNames* names = Find(function);
    if (!names || nameIndex < 1 || static_cast<std::size_t>(nameIndex) > names->parts.size())
        return nullptr;
    return &names->parts[static_cast<std::size_t>(nameIndex - 1)];
}

const ChosenName* CFortranNames::Type(const CSymbolTableRecord& record) const {
    const NodeNames* names = Find(record);
    return names ? &names->own : nullptr;
}

const ChosenName* CFortranNames::Field(const CSymbolTableRecord& record, unsigned index) const {
    const NodeNames* names = Find(record);
    if (!names || index >= names->parts.size() || names->parts[index].name.empty())
        return nullptr;
    return &names->parts[index];
}

const ChosenName* CFortranNames::Member(const CSymbolTableEnum& enumeration,
                                        unsigned index) const {
    const NodeNames* names = Find(enumeration);
    if (!names || index >= names->parts.size() || names->parts[index].name.empty())
        return nullptr;
    return &names->parts[index];
}

// The test for an empty name covers nodes such as enumerations, which have parts but no name of
// their own.
const ChosenName* CFortranNames::Constant(const CSymbolTableNode& coclassOrInterface) const {
    const NodeNames* names = Find(coclassOrInterface);
    return names && !names->own.name.empty() ? &names->own : nullptr;
}

} // namespace tarvik
