// The standard dialect's procedures, each written whole through the generator's printer at
// the printer's current indentation: interface-section entries (abstract interfaces of
// function-table methods, BIND(C) interfaces of DLL routines, the note on members of outgoing
// interfaces) and module procedures (wrappers of COM methods and DLL routines in
// procedures.cpp, of Automation members in automation.cpp).
#pragma once

#include "symtab/symtab.h"

#include <string>

namespace tarvik {

class CFortran2003Generator;

namespace f2003 {

void WriteInterface(CFortran2003Generator& generator, const CSymbolTableFunction& function);
void WriteModuleProcedure(CFortran2003Generator& generator, const CSymbolTableFunction& function);
void WriteAutomationWrapper(CFortran2003Generator& generator,
                            const CSymbolTableFunction& function);

// A dummy argument's name (index from 0), as the naming pass chose it.
std::string ArgName(const CFortran2003Generator& generator, const CSymbolTableFunction& function,
                    LONG index);
// "first, n1, n2, ..." (first may be empty).
std::string ArgumentList(const std::string& first, const std::vector<std::string>& names);

} // namespace f2003
} // namespace tarvik
