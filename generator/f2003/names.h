// The standard dialect's alphabet: how a library name, and a name the writers make from one,
// becomes a Fortran name that no "$" begins, of at most 63 characters.
#pragma once

#include "generator/fortran_names.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik::f2003 {

inline constexpr std::size_t kMaxNameLength = 63;

// The dialect's rules for the naming pass: a leading "_" (or the table's "$" for one) is
// written "U_", an unnamed argument n is ARGn_, and the names the bodies declare and call
// are taken in every procedure's scope.
NameRules StandardNameRules();

// A library name in the dialect's alphabet, without the pass: a leading "_" or "$" becomes
// "U_", and the name is cut to 63 characters.
std::string LibraryName(std::string name);
// A generated name: base (cut so that the whole fits) followed by suffix, which ends in "_".
std::string HelperName(std::string_view base, std::string_view suffix);
// The modules written beside the main module NAME: its declarations (NAME_D) and its groups
// of procedures (NAME_G01, NAME_G02 ... from group 1), cut to 63 characters like every name
// (a prefix and a hash of the whole name), so two libraries' modules never share one.
std::string DeclarationsModuleName(std::string_view module);
std::string GroupModuleName(std::string_view module, std::size_t group);
// A name as Fortran compares it: in upper case.
std::string Folded(std::string name);
// A Fortran character constant.
std::string Quoted(std::string_view text);

// Whether a text is a C identifier, as a binding label must be: a letter or "_", then letters,
// digits and "_".
bool IsCIdentifier(std::string_view text);
// A DLL routine that no binding label can name (its entry given by ordinal, or a name that is
// no C identifier): its wrapper looks the entry up in the DLL at run time.
bool ReachedAtRunTime(const CSymbolTableFunction& function);

} // namespace tarvik::f2003
