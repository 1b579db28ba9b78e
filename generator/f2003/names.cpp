#include "generator/f2003/names.h"

#include "generator/fortran_text.h"
#include "generator/module_sections.h"
#include "support_module_names.inc"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace tarvik::f2003 {

namespace {

// A leading "_", or the table's "$" for one, becomes "U_".
void Spell(std::string& name) {
    if (name.starts_with('$') || name.starts_with('_'))
        name.replace(0, 1, "U_");
}

std::string Spelling(std::string name) {
    Spell(name);
    return name;
}

// A name that begins with a digit gets an "N" before it.
std::string Valid(std::string name, bool leading) {
    name = NameBytesOnly(std::move(name), leading);
    if (leading && !name.empty() && name[0] >= '0' && name[0] <= '9')
        name.insert(0, 1, 'N');
    return name;
}

std::string UnnamedArgument(long n) {
    return "ARG" + std::to_string(n) + "_";
}

// What the wrappers refer to besides their arguments: intrinsics, ISO_C_BINDING and the
// support library's names, and the wrappers' own locals.
const char* const kBodyNames[] = {
    "TRANSFER", "MERGE", "TRIM", "LEN", "INDEX", "PRESENT", "C_F_POINTER", "C_F_PROCPOINTER",
    "C_SIZEOF", "C_NULL_PTR", "C_NULL_CHAR", "C_PTR", "C_FUNPTR", "C_INTPTR_T", "C_INT",
    "C_SHORT", "C_CHAR", "C_INT8_T", "C_INT16_T", "C_INT32_T", "C_FLOAT", "C_DOUBLE",
    "C_LONG_LONG", "C_INT64_T", "SPREAD", "GUID", "VARIANT", "DECIMAL", "OPTIONAL_VARIANT", "ConvertStringToBSTR",
    "ConvertBSTRToString", "SysFreeString", "AUTOAddArg", "AUTOInvoke",
    "AUTOAllocateInvokeArgs", "AUTODeallocateInvokeArgs", "AUTOGetPropertyByID",
    "AUTOSetPropertyByID", "AUTOSetPropertyRefByID", "AUTOGetPropertyInvokeArgs",
    "AUTOSetPropertyInvokeArgs", "AUTOSetPropertyRefInvokeArgs", "AUTO_ARG_IN", "AUTO_ARG_OUT",
    "AUTO_ARG_INOUT", "VT_BSTR", "VT_DISPATCH", "VT_UNKNOWN", "VT_VARIANT", "OBJECT_",
    "RESULT_", "STATUS_", "HR_", "ARGS_", "METHOD_", "TABLE_", "ENTRIES_", "LENGTH_",
    "ADDRESS_", "CHARS_", "ENTRY_", "ASSOCIATED", "NULL", "COMGetDllEntry"};

// What every module USEs from ISO_C_BINDING.
const char* const kIsoCBindingNames[] = {
    "C_INT", "C_SHORT", "C_LONG", "C_LONG_LONG", "C_SIGNED_CHAR", "C_SIZE_T", "C_INT8_T",
    "C_INT16_T", "C_INT32_T", "C_INT64_T", "C_INT_LEAST8_T", "C_INT_LEAST16_T", "C_INT_LEAST32_T",
    "C_INT_LEAST64_T", "C_INT_FAST8_T", "C_INT_FAST16_T", "C_INT_FAST32_T", "C_INT_FAST64_T",
    "C_INTMAX_T", "C_INTPTR_T", "C_PTRDIFF_T", "C_FLOAT", "C_DOUBLE", "C_LONG_DOUBLE",
    "C_FLOAT_COMPLEX", "C_DOUBLE_COMPLEX", "C_LONG_DOUBLE_COMPLEX", "C_BOOL", "C_CHAR",
    "C_NULL_CHAR", "C_ALERT", "C_BACKSPACE", "C_FORM_FEED", "C_NEW_LINE", "C_CARRIAGE_RETURN",
    "C_HORIZONTAL_TAB", "C_VERTICAL_TAB", "C_PTR", "C_FUNPTR", "C_NULL_PTR", "C_NULL_FUNPTR",
    "C_ASSOCIATED", "C_F_POINTER", "C_F_PROCPOINTER", "C_LOC", "C_FUNLOC", "C_SIZEOF"};

// A wrapper N, and the interface N_ it calls (an abstract interface of a function-table
// method, the BIND(C) interface of a DLL routine with a wrapper); a DLL routine without one
// is its interface N.
ProcedureUse StandardProcedureUse(bool interfaceBody, bool wrapper, FUNCKIND kind) {
    ProcedureUse use;
    use.plainName = interfaceBody || wrapper;
    use.underscoreInterface = wrapper && kind != FUNC_DISPATCH;
    use.body = wrapper;
    return use;
}

} // namespace

NameRules StandardNameRules() {
    NameRules rules;
    rules.valid = &Valid;
    rules.spell = &Spelling;
    rules.unnamedArgument = &UnnamedArgument;
    rules.procedureUse = &StandardProcedureUse;
    rules.alsoWrapped = &ReachedAtRunTime;
    rules.procedureScope.assign(std::begin(kBodyNames), std::end(kBodyNames));
    rules.supportTypes = {"DECIMAL"};
    // A module's own name may not repeat a name of a module it USEs.
    rules.moduleScope.assign(std::begin(kIsoCBindingNames), std::end(kIsoCBindingNames));
    rules.windowsTypesNames = {TARVIK_KFWINTY_PUBLIC_NAMES};
    rules.comNames = {TARVIK_KFCOM_PUBLIC_NAMES};
    rules.automationNames = {TARVIK_KFAUTO_PUBLIC_NAMES};
    return rules;
}

std::string LibraryName(std::string name) {
    Spell(name);
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    return name;
}

std::string HelperName(std::string_view base, std::string_view suffix) {
    std::string name = LibraryName(std::string(base));
    if (name.size() + suffix.size() > kMaxNameLength)
        name.resize(kMaxNameLength - std::min(suffix.size(), kMaxNameLength));
    return name + std::string(suffix);
}

std::string DeclarationsModuleName(std::string_view module) {
    return ShortenedName(std::string(module) + "_D", kMaxNameLength);
}

std::string GroupModuleName(std::string_view module, std::size_t group) {
    std::string number = std::to_string(group);
    if (number.size() < 2)
        number.insert(0, 1, '0');
    return ShortenedName(std::string(module) + "_G" + number, kMaxNameLength);
}

std::string Folded(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool IsCIdentifier(std::string_view text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
        return false;
    for (const char c : text)
        if (!IsNameByte(c, false))
            return false;
    return true;
}

bool ReachedAtRunTime(const CSymbolTableFunction& function) {
    return function.m_funcDesc.funckind == FUNC_STATIC &&
           (IsEntryByOrdinal(function) || !IsCIdentifier(DllEntryName(function)));
}

std::string Quoted(std::string_view text) {
    return "\"" + ConstantText(text, '"') + "\"";
}

} // namespace tarvik::f2003
