/*
 * Supplies the generator with the Fortran 90 answers to the questions the Dialect interface asks:
 * text templates, support module names, type spellings and header lines. The fixed answers come
 * from constant tables and strings, while type text and header lines are built anew on each call.
 * The class has no data members, so one shared const instance serves every caller of Fortran90().
 */
#include "generator/f90/fortran90_dialect.h"

#include "generator/f90/spellings.h"
#include "generator/fortran_text.h"
#include "generator/f90/templates.h"

namespace tarvik {

namespace {

using namespace f90;

// Designated initializers must follow the member order of ModuleTemplates, and a member left out
// is default-initialized without an error.
constexpr ModuleTemplates kTemplates = {
    .fileNameLine = kFileNameLine,
    .verbatim = kVerbatim,
    .dateLine = kDateLine,
    .moduleHeader = kModuleHeader,
    .endModule = kEndModule,
    .use = kUse,
    .implicitNone = kImplicitNone,
    .clsidHeading = kClsidHeading,
    .iidHeading = kIidHeading,
    .enumsHeading = kEnumsHeading,
    .interfacesHeading = kInterfacesHeading,
    .moduleProceduresHeading = kModuleProceduresHeading,
    .noInterfaces = kNoInterfaces,
    .errorNote = kErrorNote,
    .iidConstant = kIidConstant,
    .clsidConstant = kClsidConstant,
    .enumHeading = kEnumHeading,
    .enumMember = kEnumMember,
    .enumStringMember = kEnumStringMember,
    .typeHeading = kTypeHeading,
    .padding = kPadding,
    .field = kField,
    .typeEnd = kTypeEnd,
    .interfaceOpening = kInterfaceOpening,
    .interfaceClosing = kInterfaceClosing,
    .routinePointer = kRoutinePointer,
    .procedureHeader = kProcedureHeader,
    .firstArgument = kFirstArgument,
    .furtherArgument = kFurtherArgument,
    .statusArgument = kStatusArgument,
    .headerEnd = kHeaderEnd,
    .exportDirective = kExportDirective,
    .objectPointerDeclaration = kObjectPointerDeclaration,
    .argumentDeclaration = kArgumentDeclaration,
    .statusDeclaration = kStatusDeclaration,
    .resultVariable = kResultVariable,
    .functionResultDeclaration = kFunctionResultDeclaration,
    .plainDirective = kPlainDirective,
    .aliasDirective = kAliasDirective,
    .procedureEnd = kProcedureEnd,
    .renamedNote = kRenamedNote,
    .ordinalNote = kOrdinalNote,
    .cyclicNote = kCyclicNote,
};

constexpr SupportModuleNames kSupportModules = {
    .windowsTypes = kWindowsTypesModule,
    .com = kComModule,
    .automation = kAutomationModule,
};

} // namespace

// The table has static storage, so the reference stays valid after the call.
const ModuleTemplates& Fortran90Dialect::Templates() const {
    return kTemplates;
}

const SupportModuleNames& Fortran90Dialect::SupportModules() const {
    return kSupportModules;
}

const char* Fortran90Dialect::PointerSizedInteger() const {
    // spellings.h re-exports tarvik's own constant into f90, so both lookup routes reach one
    // entity and the name is not ambiguous.
    return kPointerSizedInteger;
}

// The mapping's own text, with the "$" rule for the record names it refers to.
std::string Fortran90Dialect::TypeText(const CFortranType& type) const {
    // The qualifier is needed: a bare TypeText would find this member first and recurse without
    // end.
    return tarvik::TypeText(type);
}

const char* Fortran90Dialect::StringConstantType() const {
    return kStringConstantType;
}

std::string Fortran90Dialect::HeaderLines(HeaderSubject subject, std::string_view source) const {
    // Only the source passes through CommentText; the lead is joined as it stands.
    return HeaderLead(subject) + CommentText(std::string(source)) + "\n";
}

const Dialect& Fortran90() {
    // Built on the first call, with initialization that is thread-safe under the language rules.
    static const Fortran90Dialect dialect;
    return dialect;
}

} // namespace tarvik
