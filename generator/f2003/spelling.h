// What the standard dialect's writers share: names, C-interoperable type texts and the
// emission of one line.
#pragma once

#include <string>
#include <string_view>

namespace tarvik {

class CFortranType;
class CModuleGenerator;

namespace f2003 {

inline constexpr std::size_t kMaxNameLength = 63;
inline constexpr char kPointerSized[] = "INTEGER(C_INTPTR_T)";

// A library name as a Fortran name: a leading "_" (written "$" by the Fortran 90 dialect)
// becomes "U_", and the name is cut to 63 characters.
std::string LibraryName(std::string name);
// A generated name: base (cut so that the whole fits) followed by suffix, which ends in "_".
std::string HelperName(std::string_view base, std::string_view suffix);

// The C-interoperable spelling of a Fortran 90 type text ("INTEGER(4)" is INTEGER(C_INT),
// LOGICAL(2) INTEGER(C_SHORT), a pointer-sized integer INTEGER(C_INTPTR_T), ...).
std::string CTypeText(const std::string& f90Type);

// Writes text, and a line end, through the generator's template protocol; a line longer
// than 132 columns is continued with "&" after a comma.
void WriteLine(CModuleGenerator& generator, int indent, const std::string& text);

} // namespace f2003
} // namespace tarvik
