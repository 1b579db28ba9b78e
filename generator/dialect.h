// The seam between the Fortran 90 text's generation pass and the texts it writes.
//
// CModuleGenerator (generator/) owns the module entries and interface blocks, the names
// (MakeArgName, FortranName, ...), the optional-argument rules (GetParamDefault) over the
// walks and section order both dialects share (module_sections.h), and the emission protocol
// of CTemplateWriter (WriteTemplate expands a template; Emit is
// the one place that writes a line). Its Write* operations are written over a Dialect, which
// says how the language spells things:
//
//   Templates()          every template text the shared writers expand (ModuleTemplates below;
//                        the variables each one takes are those of the Fortran 90 texts);
//   SupportModules()     the names of the support modules that USE lines name;
//   PointerSizedInteger() the type of an address-sized integer;
//   TypeText()           the declared type of an item as the type mapping (CFortranType)
//                        renders it; StringConstantType() that of a string constant;
//   HeaderLines()        the comment lines under the file name that say what the module holds;
//   WriteComBody(), WriteAutomationBody()
//                        the executable part of a COM, DLL or Automation wrapper procedure,
//                        between its declarations and its END line; a dialect writes it through
//                        the generator's WriteTemplate and may use its public helpers; a
//                        failure throws GenerationError (templates/template_writer.h).
//
// This seam serves the Fortran 90 text: the dialect of generator/f90/ is the one the program
// uses, and generator/tests/dialect_test.cpp has a small second one that shows every text
// comes from here. A dialect with a layout of its own (the standard dialect of
// generator/f2003/) has a generator of its own over the shared walks of module_sections.h, and
// the driver (generator/module_file.h) chooses it.
#pragma once

#include "generator/module_sections.h"
#include "symtab/symtab.h"

#include <string>
#include <string_view>

namespace tarvik {

class CFortranType;
class CModuleEntry;
class CModuleGenerator;

struct ModuleTemplates {
    // The file and module layout, the section headings and the failure note.
    const char* fileNameLine;
    const char* verbatim;
    const char* dateLine;
    const char* moduleHeader;
    const char* endModule;
    const char* use;
    const char* implicitNone;
    const char* clsidHeading;
    const char* iidHeading;
    const char* enumsHeading;
    const char* interfacesHeading;
    const char* moduleProceduresHeading;
    const char* noInterfaces;
    const char* errorNote;
    // GUID constants.
    const char* iidConstant;
    const char* clsidConstant;
    // Enumeration constants.
    const char* enumHeading;
    const char* enumMember;
    const char* enumStringMember;
    // Derived types.
    const char* typeHeading;
    const char* padding;
    const char* field;
    const char* typeEnd;
    // Interface bodies and module procedures: header, dummy arguments, result.
    const char* interfaceOpening;
    const char* interfaceClosing;
    const char* routinePointer;
    const char* procedureHeader;
    const char* firstArgument;
    const char* furtherArgument;
    const char* statusArgument;
    const char* headerEnd;
    const char* exportDirective;
    const char* objectPointerDeclaration;
    const char* argumentDeclaration;
    const char* statusDeclaration;
    const char* resultVariable;
    const char* functionResultDeclaration;
    // Calling-convention directives and procedure ends.
    const char* plainDirective;
    const char* aliasDirective;
    const char* procedureEnd;
    // A comment with the original name of an item that was renamed (variables pad, original).
    const char* renamedNote;
    // A DLL routine exported by ordinal only, which no external name can reach.
    const char* ordinalNote;
    // A member left out because its type leads back to itself (variables pad, name).
    const char* cyclicNote;
};

struct SupportModuleNames {
    const char* windowsTypes; // GUID, VARIANT and the types every wrapper uses
    const char* com;          // the BSTR conversions of COM and DLL wrappers
    const char* automation;   // the late-bound calls of Automation wrappers
};

class Dialect {
public:
    Dialect() = default;
    Dialect(const Dialect&) = delete;
    Dialect& operator=(const Dialect&) = delete;
    virtual ~Dialect() = default;

    virtual const ModuleTemplates& Templates() const = 0;
    virtual const SupportModuleNames& SupportModules() const = 0;
    virtual const char* PointerSizedInteger() const = 0;
    virtual std::string TypeText(const CFortranType& type) const = 0;
    virtual const char* StringConstantType() const = 0;
    // The lines that follow the file-name line; source is the library or object as shown.
    virtual std::string HeaderLines(HeaderSubject subject, std::string_view source) const = 0;

    // The executable part of a module procedure that calls a COM method through the object's
    // function table or a DLL routine (WriteComBody), or an Automation member late-bound
    // (WriteAutomationBody). procName is the procedure's name: for a COM or DLL wrapper the
    // called routine's name with "$" in front.
    virtual void WriteComBody(CModuleGenerator& generator, CModuleEntry* entry,
                              const CSymbolTableFunction& function, const std::string& procName,
                              bool hasResult) const = 0;
    virtual void WriteAutomationBody(CModuleGenerator& generator, CModuleEntry* entry,
                                     const CSymbolTableFunction& function,
                                     const std::string& procName, bool hasResult) const = 0;
};

} // namespace tarvik
