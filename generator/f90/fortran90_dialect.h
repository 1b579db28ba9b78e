// The specified dialect: Fortran 90 with the vendor's extensions (integer pointers,
// INT_PTR_KIND(), !KVR$ ATTRIBUTES directives) over the support modules KFWINTY, KFCOM and
// KFAUTO.
#pragma once

#include "generator/dialect.h"

namespace tarvik {

class Fortran90Dialect final : public Dialect {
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
};

// The one instance, the generator's default.
const Dialect& Fortran90();

} // namespace tarvik
