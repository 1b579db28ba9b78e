// The standard dialect: Fortran 2003 with ISO_C_BINDING, compiled unchanged by any Fortran
// 2003 compiler, over the support modules of runtime/ (KFWINTY, KFCOM, KFAUTO).
//  - no name begins with "$"; the names the generator adds (the object, the status, the
//    result, locals and the interfaces behind wrappers) end with "_", are unique without
//    regard to case and at most 63 characters long;
//  - records are TYPE, BIND(C) with C kinds; pointers, BSTRs and interface pointers are
//    INTEGER(C_INTPTR_T), VARIANT_BOOL fields INTEGER(C_SHORT);
//  - function-table methods are abstract interfaces; each wrapper takes the method from the
//    object's table when it is called (no routine pointers at module level);
//  - DLL routines are BIND(C, NAME=...) interfaces; for 32-bit x86 (SYS_WIN32) the STDCALL
//    routines get gfortran's one directive line.
#pragma once

#include "generator/dialect.h"

namespace tarvik {

class Fortran2003Dialect final : public Dialect {
public:
    const ModuleTemplates& Templates() const override;
    const SupportModuleNames& SupportModules() const override;
    const char* PointerSizedInteger() const override;
    std::string TypeText(const CFortranType& type) const override;
    const char* StringConstantType() const override;
    std::string HeaderLines(HeaderSubject subject, std::string_view source) const override;
    void WriteComBody(CModuleGenerator& generator, CModuleEntry* entry,
                      const CSymbolTableFunction& function, const std::string& procName,
                      bool hasResult) const override;
    void WriteAutomationBody(CModuleGenerator& generator, CModuleEntry* entry,
                             const CSymbolTableFunction& function, const std::string& procName,
                             bool hasResult) const override;
    std::string Name(std::string f90Name) const override;
    std::string StorageTypeText(const std::string& typeText, bool pointer) const override;
    bool WriteProcedure(CModuleGenerator& generator, CModuleEntry* entry, CInterfaceBlock* block,
                        const CSymbolTableFunction& function) const override;
};

// The one instance (/FORTRAN:2003).
const Dialect& Fortran2003();

} // namespace tarvik
