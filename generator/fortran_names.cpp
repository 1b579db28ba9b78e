#include "generator/fortran_names.h"

#include "generator/fortran_text.h"
#include "generator/module_generator.h"
#include "generator/module_sections.h"
#include "generator/type_walk.h"
#include "symtab/string_map.h"
#include "symtab/type_desc.h"
#include "typemap/fortran_type.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tarvik {

namespace {

// The names made from one name: prefix + name + suffix.
struct Form {
    std::string_view prefix;
    std::string_view suffix;
};

// A few forms held in place: a name's forms are chosen per item, and the most an item has is
// the nine locals a body makes from an argument.
class Forms {
public:
    Forms(std::initializer_list<Form> forms) { Add(forms); }
    void Add(std::initializer_list<Form> forms) {
        for (const Form& form : forms)
            m_forms.at(m_count++) = form;
    }
    const Form* begin() const { return m_forms.data(); }
    const Form* end() const { return m_forms.data() + m_count; }

private:
    std::array<Form, 9> m_forms{};
    std::size_t m_count = 0;
};
const Forms kPlain = {{"", ""}};
// The locals a body may make from an argument's name; each argument's name takes them all.
const Forms kLocals = {{"", ""},           {"$COPY_", ""},     {"$BSTR_", ""},
                       {"$VAL_", ""},      {"$VAR_", ""},      {"$COPY_", "_PTR"},
                       {"$BSTR_", "_PTR"}, {"$COPY_", "_MEM"}, {"$BSTR_", "_MEM"}};

constexpr std::array<char, 256> MakeUpperCase() {
    std::array<char, 256> upper{};
    for (std::size_t c = 0; c < upper.size(); ++c)
        upper[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}
constexpr std::array<char, 256> kUpperCase = MakeUpperCase();

// A set of names compared as Fortran compares them, without case. The upper-case forms lie
// back to back in one buffer, found through an open-addressed table of their offsets, so that
// a scope cleared and refilled for every procedure stops allocating once it has grown. A scope
// may stand on shared scopes (what every body holds), which it reads and never copies.
class Scope {
public:
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Empties the scope and sets the scopes it stands on (null entries are skipped).
    void Reset(std::initializer_list<const Scope*> bases = {}) {
        m_chars.clear();
        for (const std::uint32_t used : m_used)
            m_slots[used] = Slot{};
        m_used.clear();
        m_count = 0;
        m_bases.fill(nullptr);
        m_stems = nullptr;
        m_stemForms = {};
        for (const Scope* base : bases)
            if (base)
                AddBase(*base);
    }
    void AddBase(const Scope& base) {
        *std::find(m_bases.begin(), m_bases.end(), nullptr) = &base;
    }
    // The scope also holds every name that the forms make from a name of stems, which is
    // found when asked for instead of being added form by form.
    void SetMadeNames(const Scope& stems, std::span<const Form> forms) {
        m_stems = &stems;
        m_stemForms = forms;
    }

    bool Has(std::string_view prefix, std::string_view name, std::string_view suffix) const {
        const std::size_t hash = Fold(prefix, name, suffix);
        return HasFolded(m_key, hash) || IsMadeName(m_key, hash);
    }
    bool Has(std::string_view name) const { return Has({}, name, {}); }

    // A name that a base holds may be added again: the scopes only answer Has.
    void Add(std::string_view prefix, std::string_view name, std::string_view suffix) {
        const std::size_t hash = Fold(prefix, name, suffix);
        if (Contains(m_key, hash))
            return;
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        const std::uint32_t offset = static_cast<std::uint32_t>(m_chars.size());
        m_chars.append(m_key);
        Place(Slot{hash, offset, static_cast<std::uint32_t>(m_key.size())});
        ++m_count;
    }
    void Add(std::string_view name) { Add({}, name, {}); }
    void Add(std::initializer_list<const char*> names) {
        for (const char* n : names)
            Add(n);
    }
    void Add(const std::vector<std::string>& names) {
        for (const std::string& n : names)
            Add(n);
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        std::size_t hash = 0;
        std::uint32_t offset = kEmpty;
        std::uint32_t length = 0;
    };

    // Puts the upper-case form of prefix + name + suffix into m_key; returns its hash.
    std::size_t Fold(std::string_view prefix, std::string_view name,
                     std::string_view suffix) const {
        m_key.resize(prefix.size() + name.size() + suffix.size());
        char* out = m_key.data();
        for (const std::string_view part : {prefix, name, suffix}) {
            for (const char c : part)
                *out++ = kUpperCase[static_cast<unsigned char>(c)];
        }
        return HashFolded(m_key);
    }

    static std::size_t HashFolded(std::string_view key) {
        return static_cast<std::size_t>(HashBytes(key));
    }

    // Whether the folded key is a form made from one of the stems (all forms are upper case).
    bool IsMadeName(std::string_view key, std::size_t hash) const {
        if (!m_stems)
            return false;
        for (const Form& form : m_stemForms) {
            if (form.prefix.empty() && form.suffix.empty()) {
                if (m_stems->HasFolded(key, hash))
                    return true;
                continue;
            }
            if (key.size() < form.prefix.size() + form.suffix.size() ||
                !key.starts_with(form.prefix) || !key.ends_with(form.suffix))
                continue;
            const std::string_view stem = key.substr(
                form.prefix.size(), key.size() - form.prefix.size() - form.suffix.size());
            if (m_stems->HasFolded(stem, HashFolded(stem)))
                return true;
        }
        return false;
    }

    bool HasFolded(std::string_view key, std::size_t hash) const {
        if (Contains(key, hash))
            return true;
        for (const Scope* base : m_bases)
            if (base && base->HasFolded(key, hash))
                return true;
        return false;
    }

    bool Contains(std::string_view key, std::size_t hash) const {
        if (m_slots.empty())
            return false;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.offset == kEmpty)
                return false;
            if (slot.hash == hash && slot.length == key.size() &&
                std::string_view(m_chars).substr(slot.offset, slot.length) == key)
                return true;
        }
    }

    void Place(const Slot& entry) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = entry.hash & mask;
        while (m_slots[i].offset != kEmpty)
            i = (i + 1) & mask;
        m_slots[i] = entry;
        m_used.push_back(static_cast<std::uint32_t>(i));
    }

    void Grow() {
        std::vector<Slot> old(std::max<std::size_t>(m_slots.size() * 2, 32));
        old.swap(m_slots);
        m_used.clear();
        for (const Slot& slot : old)
            if (slot.offset != kEmpty)
                Place(slot);
    }

    std::string m_chars;
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_used; // the slots in use, so that a reset clears only them
    std::size_t m_count = 0;
    std::array<const Scope*, 3> m_bases{};
    const Scope* m_stems = nullptr;
    std::span<const Form> m_stemForms;
    mutable std::string m_key; // the folded form of the name being looked up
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

// What a wrapper body calls or declares besides its arguments comes in a few sets.
enum class BodyKind { None, Strings, Optional, StringsAndOptional, Dispatch };
constexpr std::size_t kBodyKinds = 5;

std::vector<std::string> BodyNamesOf(BodyKind kind) {
    std::vector<std::string> names;
    if (kind == BodyKind::Dispatch) {
        names = AutomationNames();
        names.insert(names.end(), {"PRESENT", "VT_BSTR", "VT_DISPATCH", "VT_UNKNOWN",
                                   "VT_VARIANT"});
        return names;
    }
    if (kind == BodyKind::Strings || kind == BodyKind::StringsAndOptional)
        names = StringBodyNames();
    if (kind == BodyKind::Optional || kind == BodyKind::StringsAndOptional)
        names.insert(names.end(), OptionalBodyNames().begin(), OptionalBodyNames().end());
    return names;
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

std::string NameRules::Fortran90Valid(std::string name, bool leading) {
    name = NameBytesOnly(std::move(name), leading);
    if (leading && !name.empty() && name[0] >= '0' && name[0] <= '9')
        name.insert(0, 1, '$');
    return name;
}

std::string NameRules::DollarSpelling(std::string name) {
    return FortranName(std::move(name));
}

ProcedureUse NameRules::Fortran90ProcedureUse(bool interfaceBody, bool wrapper, FUNCKIND kind) {
    ProcedureUse use;
    use.plainName = interfaceBody || (wrapper && kind == FUNC_DISPATCH);
    use.routinePointer = interfaceBody && (kind == FUNC_VIRTUAL || kind == FUNC_PUREVIRTUAL);
    use.dollarWrapper = wrapper && kind != FUNC_DISPATCH;
    use.body = wrapper;
    return use;
}

std::string NameRules::DollarArgument(long n) {
    return "$ARG" + std::to_string(n);
}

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

    CFortranNames Run() {
        m_names.Reserve(m_table.GetCount());
        PlanProcedures();
        ReserveSupportNames();
        NameTypes();
        NameConstants(SymbolKind::CoClass, "CLSID_");
        NameConstants(SymbolKind::Interface, "IID_");
        NameMembers();
        NameProcedures();
        if (m_options.inheritedNames)
            NameInheritedMethods();
        return std::move(m_names);
    }

private:
    std::string Spell(std::string name) const {
        return m_options.rules.spell(m_options.rules.valid(std::move(name), true));
    }
    // Whether the library's name has bytes that no Fortran name may hold, so that the name
    // written is not the library's and its original goes into a comment.
    bool MadeValid(const std::string& name, bool leading = true) const {
        return m_options.rules.valid(name, leading) != name;
    }

    // An argument's name in the dialect's alphabet (name index 1 is the first parameter).
    std::string ArgumentSpelling(const CSymbolTableFunction& function, LONG nameIndex) const {
        const bool named = static_cast<UINT>(nameIndex) < function.m_nameCount &&
                           static_cast<std::size_t>(nameIndex) < function.m_names.size() &&
                           function.m_names[nameIndex];
        if (!named)
            return m_options.rules.unnamedArgument(nameIndex);
        return Spell(ToAnsi(function.m_names[nameIndex].Get()));
    }

    // The first of the name and its alternative (each shortened so that the names made from
    // it by forms fit) whose forms are all free in scope; numbered forms of the name after them.
    ChosenName Choose(const std::string& original, std::string plain,
                      const std::optional<Form>& alternative, const Forms& forms,
                      const Scope& scope) {
        const std::size_t limit = NameLimit(forms);
        if (plain.size() <= limit && IsFree(plain, forms, scope))
            return ChosenName{std::move(plain), MadeValid(original) ? original : std::string()};
        return Rename(original, plain, limit, alternative, forms, scope);
    }

    // The same for a name that is its own plain form: a name that stays is moved, not copied.
    ChosenName Choose(std::string name, const Forms& forms, const Scope& scope) {
        const std::size_t limit = NameLimit(forms);
        if (name.size() <= limit && IsFree(name, forms, scope))
            return ChosenName{std::move(name), {}};
        return Rename(name, name, limit, std::nullopt, forms, scope);
    }

    // The longest name that leaves room for every form's prefix and suffix.
    static std::size_t NameLimit(const Forms& forms) {
        std::size_t extra = 0;
        for (const Form& form : forms)
            extra = std::max(extra, form.prefix.size() + form.suffix.size());
        return kFortranNameLimit - std::min(extra, kFortranNameLimit - 16);
    }

    static bool IsFree(std::string_view name, const Forms& forms, const Scope& scope) {
        for (const Form& form : forms)
            if (scope.Has(form.prefix, name, form.suffix))
                return false;
        return true;
    }

    // A plain name that is too long or taken: shortened, else the alternative form, else
    // numbered.
    ChosenName Rename(const std::string& original, const std::string& plain, std::size_t limit,
                      const std::optional<Form>& alternative, const Forms& forms,
                      const Scope& scope) {
        const auto isFree = [&](std::string_view name) { return IsFree(name, forms, scope); };
        if (plain.size() > limit) {
            std::string shortened = ShortenedName(plain, limit);
            if (isFree(shortened)) {
                ++m_names.m_counts.shortened;
                return ChosenName{std::move(shortened), original};
            }
        }
        ++m_names.m_counts.clashes;
        if (alternative) {
            std::string candidate = ShortenedName(
                std::string(alternative->prefix) + plain + std::string(alternative->suffix), limit);
            if (isFree(candidate))
                return ChosenName{std::move(candidate), original};
        }
        for (unsigned n = 2;; ++n) {
            std::string number = "_";
            number += std::to_string(n);
            std::string candidate = ShortenedName(plain, limit - number.size()) + number;
            if (isFree(candidate))
                return ChosenName{std::move(candidate), original};
        }
    }

    static void Occupy(Scope& scope, std::string_view name, const Forms& forms) {
        for (const Form& form : forms)
            scope.Add(form.prefix, name, form.suffix);
    }

    void ReserveSupportNames() {
        m_module.Add("INT_PTR_KIND");
        const NameRules& rules = m_options.rules;
        const auto either = [](const std::vector<std::string>& all,
                               const std::vector<std::string>& met) -> const auto& {
            return all.empty() ? met : all;
        };
        m_module.Add(rules.moduleScope);
        if (m_options.windowsTypes) {
            m_module.Add(either(rules.windowsTypesNames, WindowsTypesNames()));
            m_module.Add(rules.supportTypes);
        }
        if (m_options.automation)
            m_module.Add(either(rules.automationNames, AutomationNames()));
        if (m_options.com)
            m_module.Add(either(rules.comNames, ComNames()));
        m_module.Add(m_options.reservedNames);
        // A module-level name would hide an intrinsic from every body that calls it.
        std::array<bool, kBodyKinds> reserved{};
        for (const ProcedurePlan& plan : m_plans) {
            const auto kind = static_cast<std::size_t>(plan.body);
            if (plan.use.body && !std::exchange(reserved[kind], true))
                m_module.Add(BodyNamesOf(plan.body));
        }
        m_hidden.Add(HiddenNames());
        m_hidden.Add(m_options.rules.procedureScope);
        m_hidden.Add("INT_PTR_KIND");
        for (std::size_t kind = 0; kind < kBodyKinds; ++kind) {
            m_bodies[kind].Add(BodyNamesOf(static_cast<BodyKind>(kind)));
            if (static_cast<BodyKind>(kind) == BodyKind::Dispatch)
                m_bodies[kind].Add("invokeargs");
        }
    }

    // How each function of the table is written, in the order of their keys, asked once.
    struct ProcedurePlan {
        ProcedureUse use;
        BodyKind body = BodyKind::None; // with use.body
    };
    void PlanProcedures() {
        const auto& functions = m_table.SortedByKey(SymbolKind::Function);
        m_plans.reserve(functions.size());
        ForEachFetchedAhead<const CSymbolTableFunction>(
            functions, [&](const CSymbolTableFunction& function) {
                ProcedurePlan plan;
                plan.use = Use(function);
                if (plan.use.body)
                    plan.body = BodyKindOf(function);
                m_plans.push_back(plan);
            });
    }

    // Calling an empty std::function would throw, so a missing callback gives a use with all flags
    // false, and NameProcedures then skips the function.
    ProcedureUse Use(const CSymbolTableFunction& function) const {
        return m_options.procedureUse ? m_options.procedureUse(function) : ProcedureUse{};
    }

    BodyKind BodyKindOf(const CSymbolTableFunction& function) const {
        const FUNCDESC& desc = function.m_funcDesc;
        if (desc.funckind == FUNC_DISPATCH)
            return BodyKind::Dispatch;
        bool strings = CFortranType(desc.elemdescFunc, desc.funckind, kResultOptions).m_isString;
        bool optional = false;
        for (LONG i = 0; i < function.m_paramCount; ++i) {
            strings = strings ||
                      CFortranType(desc.lprgelemdescParam[i], desc.funckind, FortranTypeOptions{})
                          .m_isString;
            optional = optional || CModuleGenerator::GetParamDefault(function, i, nullptr, nullptr);
        }
        if (strings)
            return optional ? BodyKind::StringsAndOptional : BodyKind::Strings;
        return optional ? BodyKind::Optional : BodyKind::None;
    }

    void NameTypes() {
        for (const CSymbolTableNode* node : m_table.NodesOf(SymbolKind::Record)) {
            const auto* record = static_cast<const CSymbolTableRecord*>(node);
            if (IsSupportGuidRecord(record))
                continue;
            const std::string original = ToAnsi(record->m_name.Get());
            CFortranNames::NodeNames& names = m_names.Entry(*record);
            names.own = Choose(original, Spell(original), std::nullopt, kPlain, m_module);
            m_module.Add(names.own.name);
            m_types.Add(names.own.name);
            if (names.own.Renamed()) // the type text spells the name as FortranName does
                m_names.m_renamedTypes.emplace_back(FortranName(original), names.own.name);

            m_fields.Reset();
            names.parts.reserve(record->m_fieldCount);
            for (UINT i = 0; i < record->m_fieldCount; ++i) {
                const BSTR field = record->m_fieldNames[i].Get();
                const std::string fieldName = ToAnsi(field);
                if (!field) {
                    names.parts.push_back(ChosenName{});
                    continue;
                }
                names.parts.push_back(
                    Choose(fieldName, Spell(fieldName), Form{"", "_"}, kPlain, m_fields));
                m_fields.Add(names.parts.back().name);
            }
        }
        m_types.Add(WindowsTypesNames());
        m_types.Add(m_options.rules.supportTypes);
    }

    void NameConstants(SymbolKind kind, std::string_view prefix) {
        for (const auto& [key, node] : m_table.SortedByKey(kind)) {
            BSTR name = nullptr;
            if (const auto* coclass = node->As<CSymbolTableCoClass>())
                name = coclass->m_name.Get();
            else if (const auto* iface = node->As<CSymbolTableInterface>())
                name = iface->m_name.Get();
            std::string original = ToAnsi(name);
            if (original.empty())
                continue;
            ChosenName chosen;
            if (MadeValid(original, false)) {
                chosen = Choose(original, m_options.rules.valid(original, false), std::nullopt,
                                Forms{{prefix, ""}}, m_module);
                if (!chosen.Renamed())
                    chosen.original = std::move(original);
            } else {
                chosen = Choose(std::move(original), Forms{{prefix, ""}}, m_module);
            }
            m_module.Add(prefix, chosen.name, "");
            m_names.Entry(*node).own = std::move(chosen);
        }
    }

    void NameMembers() {
        for (const auto& [key, node] : m_table.SortedByKey(SymbolKind::Enum)) {
            const auto* enumeration = node->As<CSymbolTableEnum>();
            const std::string memberPrefix = Spell(ToAnsi(enumeration->m_name.Get())) + "_";
            CFortranNames::NodeNames& names = m_names.Entry(*enumeration);
            names.parts.reserve(enumeration->m_memberCount);
            for (UINT i = 0; i < enumeration->m_memberCount; ++i) {
                const BSTR member = enumeration->m_memberNames[i].Get();
                if (!member || enumeration->m_members[i].varkind != VAR_CONST) {
                    names.parts.push_back(ChosenName{});
                    continue;
                }
                const std::string original = ToAnsi(member);
                names.parts.push_back(Choose(original, Spell(original),
                                             Form{memberPrefix, ""}, kPlain, m_module));
                m_module.Add(names.parts.back().name);
            }
        }
    }

    void NameProcedures() {
        const auto& functions = m_table.SortedByKey(SymbolKind::Function);
        const auto functionAt = [&](std::size_t i) {
            return static_cast<const CSymbolTableFunction*>(functions[i].second);
        };
        for (std::size_t i = 0; i < functions.size(); ++i) {
            // The node, and then the name the pass reads first from it.
            if (i + kFetchAhead < functions.size())
                PrefetchObject(functionAt(i + kFetchAhead));
            if (i + kFetchAhead / 2 < functions.size())
                PrefetchObject(functionAt(i + kFetchAhead / 2)->m_procName.Get());
            const auto* function = functionAt(i);
            const ProcedurePlan& plan = m_plans[i];
            const ProcedureUse& use = plan.use;
            if (!use.Any())
                continue;
            Forms forms = {};
            if (use.plainName || use.routinePointer || !use.dollarWrapper)
                forms.Add({{"", ""}});
            if (use.routinePointer)
                forms.Add({{"", "_PTR"}});
            if (use.dollarWrapper)
                forms.Add({{"$", ""}});
            if (use.underscoreInterface)
                forms.Add({{"", "_"}});
            CFortranNames::NodeNames& names = m_names.Entry(*function);
            std::string name = ToAnsi(function->m_procName.Get());
            if (MadeValid(name)) {
                // A DLL routine's original is the entry name the library exports.
                std::string original = function->m_funcDesc.funckind == FUNC_STATIC
                                           ? DllEntryName(*function)
                                           : name;
                names.own = Choose(original, Spell(std::move(name)), std::nullopt, forms, m_module);
                if (!names.own.Renamed())
                    names.own.original = std::move(original);
            } else {
                names.own = Choose(Spell(std::move(name)), forms, m_module);
            }
            Occupy(m_module, names.own.name, forms);
            NameArguments(*function, plan, forms, names);
        }
    }

    // Each interface's names for the methods of its bases, nearest base first; the chain is
    // walked through the table's interfaces and stops at IUnknown, IDispatch, a base that
    // the table lacks, or an interface met before.
    void NameInheritedMethods() {
        const std::unordered_map<std::string, std::vector<const CSymbolTableFunction*>> methods =
            WrappedMethodsByInterface();
        if (methods.empty())
            return;
        std::unordered_set<const CSymbolTableInterface*> walked;
        for (const auto& [key, node] : m_table.SortedByKey(SymbolKind::Interface)) {
            const auto* derived = node->As<CSymbolTableInterface>();
            const std::string derivedName = ToAnsi(derived->m_name.Get());
            walked = {derived};
            for (const CSymbolTableInterface* base = BaseOf(*derived);
                 base && walked.insert(base).second; base = BaseOf(*base)) {
                const auto found = methods.find(GuidKey(base->m_iid));
                if (found == methods.end())
                    continue;
                const std::string baseName = ToAnsi(base->m_name.Get()) + "_";
                for (const CSymbolTableFunction* method : found->second)
                    NameInherited(derivedName, baseName, *method);
            }
        }
    }

    // The methods with a wrapper, by the key of the interface that declares them.
    std::unordered_map<std::string, std::vector<const CSymbolTableFunction*>>
    WrappedMethodsByInterface() const {
        std::unordered_map<std::string, std::vector<const CSymbolTableFunction*>> methods;
        const auto& functions = m_table.SortedByKey(SymbolKind::Function);
        for (std::size_t i = 0; i < functions.size(); ++i) {
            const auto* function = static_cast<const CSymbolTableFunction*>(functions[i].second);
            if (m_plans[i].use.body && IsTableMethod(*function) &&
                function->m_interfaceIid != GUID_NULL)
                methods[GuidKey(function->m_interfaceIid)].push_back(function);
        }
        return methods;
    }

    const CSymbolTableInterface* BaseOf(const CSymbolTableInterface& iface) const {
        if (iface.m_baseIids.empty())
            return nullptr;
        const GUID& base = iface.m_baseIids.front();
        if (base == GUID_NULL || base == IID_IUnknown || base == IID_IDispatch)
            return nullptr;
        const CSymbolTableNode* node = m_table.Lookup(GuidKey(base));
        return node ? node->As<CSymbolTableInterface>() : nullptr;
    }

    // Derived_Member for the method Base_Member (its key, numbered as it may be).
    void NameInherited(const std::string& derivedName, const std::string& basePrefix,
                       const CSymbolTableFunction& method) {
        const std::string key = ToAnsi(method.m_procName.Get());
        if (!key.starts_with(basePrefix) || key.size() == basePrefix.size())
            return;
        ChosenName chosen =
            Choose(Spell(derivedName + "_" + key.substr(basePrefix.size())), kPlain, m_module);
        m_module.Add(chosen.name);
        m_names.m_inherited.push_back({&method, std::move(chosen)});
    }

    void NameArguments(const CSymbolTableFunction& function, const ProcedurePlan& plan,
                       const Forms& procedureForms, CFortranNames::NodeNames& names) {
        const FUNCDESC& desc = function.m_funcDesc;
        const ProcedureUse& use = plan.use;
        Scope& scope = m_arguments;
        scope.Reset({&m_hidden,
                     use.body ? &m_bodies[static_cast<std::size_t>(plan.body)] : nullptr});
        bool usesTypes = AddTypeNamesOf(desc.elemdescFunc.tdesc, m_names, scope);
        for (LONG i = 0; i < function.m_paramCount; ++i)
            usesTypes = AddTypeNamesOf(desc.lprgelemdescParam[i].tdesc, m_names, scope) || usesTypes;
        if (usesTypes)
            scope.AddBase(m_types);
        m_argumentNames.Reset();
        scope.SetMadeNames(m_argumentNames, std::span<const Form>(kLocals.begin(), kLocals.end()));
        Occupy(scope, names.own.name, procedureForms);

        names.parts.reserve(static_cast<std::size_t>(std::max<LONG>(function.m_paramCount, 0)));
        for (LONG i = 0; i < function.m_paramCount; ++i) {
            const std::string plain = ArgumentSpelling(function, i + 1);
            std::string original = plain;
            if (static_cast<UINT>(i + 1) < function.m_nameCount && function.m_names[i + 1])
                original = ToAnsi(function.m_names[i + 1].Get());
            // The locals a body makes from the name: $COPY_x_PTR is the longest.
            Forms forms = kPlain;
            if (use.body && desc.funckind != FUNC_DISPATCH) {
                const CFortranType type(desc.lprgelemdescParam[i], desc.funckind, FortranTypeOptions{});
                if (type.m_isString) {
                    forms.Add({{"$COPY_", ""}, {"$BSTR_", ""}});
                    if (type.m_pointerLevel == 2)
                        forms.Add({{"$COPY_", "_PTR"}, {"$BSTR_", "_PTR"},
                                   {"$COPY_", "_MEM"}, {"$BSTR_", "_MEM"}});
                }
                if (CModuleGenerator::GetParamDefault(function, i, nullptr, nullptr))
                    forms.Add({{"$VAL_", ""}, {"$VAR_", ""}});
            }
            names.parts.push_back(Choose(original, plain, Form{"", "_"}, forms, scope));
            m_argumentNames.Add(names.parts.back().name);
        }
    }

    const CSymbolTable& m_table;
    const NamingOptions& m_options;
    Scope m_module;
    Scope m_fields;    // of the record being named
    Scope m_arguments; // of the procedure being named
    Scope m_argumentNames; // the names its arguments got, each standing for its locals too
    Scope m_hidden;    // what every procedure's scope holds
    std::array<Scope, kBodyKinds> m_bodies; // what a body of each kind adds
    std::vector<ProcedurePlan> m_plans;     // one per function, in the order of their keys
    Scope m_types;     // what a procedure that names a record USEs
    CFortranNames m_names;
};

CFortranNames CFortranNames::Assign(const CSymbolTable& table, const NamingOptions& options) {
    return CNamingPass(table, options).Run();
}

namespace {

// What identifies a function in a table and in another of the same library: the name it was
// made from (its key without the number that made it unique), its member's name, kind and
// member id.
std::string FunctionIdentity(const CSymbolTableFunction& function) {
    std::string name = ToAnsi(function.m_procName.Get());
    if (function.m_keyNumber) {
        const std::string number = std::to_string(function.m_keyNumber);
        if (name.ends_with(number))
            name.resize(name.size() - number.size());
    }
    const FUNCDESC& desc = function.m_funcDesc;
    if (function.m_nameCount >= 1 && !function.m_names.empty())
        name += '\n' + ToAnsi(function.m_names[0].Get());
    return name + '\n' + std::to_string(desc.funckind) + '\n' + std::to_string(desc.invkind) +
           '\n' + std::to_string(desc.memid);
}

} // namespace

CFortranNames CFortranNames::Assign(const CSymbolTable& table, const CSymbolTable& whole,
                                    const NamingOptions& options) {
    CFortranNames names = CNamingPass(table, options).Run();
    const CFortranNames wholeNames = CNamingPass(whole, options).Run();
    // Functions by their identity, the n-th of one identity for the n-th; every other node by
    // its key, which names it the same in both tables.
    std::unordered_map<std::string, std::vector<const CSymbolTableFunction*>> wholeFunctions;
    for (const auto& [key, node] : whole.SortedByKey(SymbolKind::Function)) {
        const auto* function = static_cast<const CSymbolTableFunction*>(node);
        wholeFunctions[FunctionIdentity(*function)].push_back(function);
    }
    std::unordered_map<std::string, std::size_t> seen;
    for (const SymbolKind kind : {SymbolKind::Function, SymbolKind::Record, SymbolKind::Enum,
                                  SymbolKind::CoClass, SymbolKind::Interface}) {
        for (const auto& [key, node] : table.SortedByKey(kind)) {
            const CSymbolTableNode* counterpart = nullptr;
            if (kind == SymbolKind::Function) {
                const std::string identity =
                    FunctionIdentity(*static_cast<const CSymbolTableFunction*>(node));
                const auto found = wholeFunctions.find(identity);
                const std::size_t n = seen[identity]++;
                if (found != wholeFunctions.end() && n < found->second.size())
                    counterpart = found->second[n];
            } else {
                counterpart = whole.Lookup(std::string(key));
            }
            const NodeNames* named = counterpart ? wholeNames.Find(*counterpart) : nullptr;
            if (named && counterpart->Kind() == node->Kind())
                names.Entry(*node) = *named;
        }
    }
    return names;
}

namespace {

std::size_t SlotOf(const CSymbolTableNode* node, std::size_t mask) {
    return static_cast<std::size_t>(
               (reinterpret_cast<std::uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15u >> 32) &
           mask;
}

} // namespace

void CFortranNames::Reserve(std::size_t nodes) {
    m_entries.reserve(nodes);
    m_entryNodes.reserve(nodes);
    std::size_t size = 16;
    while (size < nodes * 2)
        size *= 2;
    if (size <= m_slots.size())
        return;
    m_slots.assign(size, 0);
    for (std::size_t entry = 0; entry < m_entryNodes.size(); ++entry) {
        std::size_t i = SlotOf(m_entryNodes[entry], size - 1);
        while (m_slots[i] != 0)
            i = (i + 1) & (size - 1);
        m_slots[i] = static_cast<std::uint32_t>(entry + 1);
    }
}

// The slot that holds the node's entry, or the free slot where the probe for it ended.
std::size_t CFortranNames::SlotFor(const CSymbolTableNode& node) const {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = SlotOf(&node, mask);
    while (m_slots[i] != 0 && m_entryNodes[m_slots[i] - 1] != &node)
        i = (i + 1) & mask;
    return i;
}

CFortranNames::NodeNames& CFortranNames::Entry(const CSymbolTableNode& node) {
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        Reserve(std::max<std::size_t>(m_entries.size() + 1, m_entries.size() * 2));
    const std::size_t i = SlotFor(node);
    if (m_slots[i] != 0)
        return m_entries[m_slots[i] - 1];
    m_entries.emplace_back();
    m_entryNodes.push_back(&node);
    m_slots[i] = static_cast<std::uint32_t>(m_entries.size());
    m_lastNode = nullptr; // the entries may have moved
    m_lastNames = nullptr;
    return m_entries.back();
}

const CFortranNames::NodeNames* CFortranNames::Find(const CSymbolTableNode& node) const {
    if (m_lastNode == &node)
        return m_lastNames;
    std::size_t entry = m_nextEntry;
    if (entry >= m_entryNodes.size() || m_entryNodes[entry] != &node) {
        if (m_slots.empty())
            return nullptr;
        const std::size_t i = SlotFor(node);
        if (m_slots[i] == 0)
            return nullptr;
        entry = m_slots[i] - 1;
    }
    m_lastNode = &node;
    m_lastNames = &m_entries[entry];
    m_nextEntry = entry + 1;
    return m_lastNames;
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
