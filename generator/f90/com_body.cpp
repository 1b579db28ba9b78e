// Bodies of COM method wrappers (a call through the object's function table) and of DLL
// routine wrappers: strings, optional arguments and the result are converted on the way.
#include "generator/f90/fortran90_dialect.h"
#include "generator/f90/spellings.h"
#include "generator/f90/templates.h"
#include "generator/fortran_text.h"
#include "generator/module_generator.h"
#include "platform/api/comptr.h"
#include "typemap/fortran_type.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tarvik {

namespace {

// One parameter as the wrapper body sees it.
struct BodyArgument {
    // Works out directions and default flags once, so that the steps of WriteComBody agree on
    // them. The parameter's description is read twice, as the dummy's type and as the type of a
    // local.
    BodyArgument(const CModuleGenerator& generator, const CSymbolTableFunction& function,
                 LONG index)
        : name(generator.ArgumentName(function, index + 1)),
          type(function.m_funcDesc.lprgelemdescParam[index], function.m_funcDesc.funckind,
               FortranTypeOptions{}),
          localType(function.m_funcDesc.lprgelemdescParam[index], function.m_funcDesc.funckind,
                    FortranTypeOptions{.fixedLengthString = true}) {
        const std::string_view intent = type.m_intent;
        // A parameter without an intent counts as input only.
        input = intent.empty() || intent == "IN" || intent == "INOUT";
        output = intent == "OUT" || intent == "INOUT";
        // A DLL routine's interface body takes a defaulted or optional VARIANT argument as
        // required, so its wrapper passes the default too.
        optional = CModuleGenerator::GetParamDefault(function, index, defaultValue.Get(), nullptr);
        // A default of 5 makes the argument defaulted. An optional VARIANT without a default value
        // is an optionalVariant, and the two flags are never both set. An optional argument of
        // another type without a default has neither and is passed like an ordinary one.
        defaulted = optional && defaultValue.Get()->vt != VT_EMPTY;
        optionalVariant = optional && !defaulted && type.m_vt == VT_VARIANT;
    }

    bool IsString() const { return type.m_isString != 0; }
    bool IsBstr() const { return IsString() && type.m_vt == VT_BSTR; }
    bool IsCharacter() const { return IsString() && type.m_vt != VT_BSTR; }
    bool AtLevel2() const { return type.m_pointerLevel == 2; }
    // A defaulted string may be absent: it is converted from, and back into, its $VAL_ local.
    bool IsDefaultedString() const { return defaulted && IsString(); }

    std::string name;
    CFortranType type;      // options off, off, off
    CFortranType localType; // the type of its $VAL_ local: strings of fixed length
    bool input = false;
    bool output = false;
    bool optional = false;
    bool defaulted = false;
    bool optionalVariant = false;
    UniqueVariant defaultValue;
};

// The text of a non-string default value, as a constant of the local's type.
std::string DefaultValueText(VARIANT& value, const std::string& localType) {
    // The value is converted to text in place, so its original type is lost and callers must look
    // at vt beforehand. A value that has no text form gives "0".
    if (FAILED(VariantChangeType(&value, &value, 0, VT_BSTR)) || value.vt != VT_BSTR)
        return "0";
    return FortranConstant(ToAnsi(value.bstrVal), localType);
}

// A non-string behind two or more pointers is held as an address, so its local is a pointer-sized
// integer and not the type pointed to.
std::string LocalTypeText(const CFortranType& type) {
    if (type.m_pointerLevel >= 2 && !type.m_isString)
        return f90::kPointerSizedInteger;
    return TypeText(type);
}

} // namespace

// Writes the body in numbered steps whose order matters: steps 1 to 6 write locals, which Fortran
// wants ahead of the statements, and steps 7 to 14 convert the input, look up and call the
// routine, and convert back. The same flags of each BodyArgument steer both halves, so a new case
// needs its locals and its statements changed together.
void Fortran90Dialect::WriteComBody(CModuleGenerator& generator, CModuleEntry*,
                                    const CSymbolTableFunction& function,
                                    const std::string& procName, bool hasResult) const {
    const FUNCDESC& desc = function.m_funcDesc;
    const bool tableMethod = desc.funckind == FUNC_VIRTUAL || desc.funckind == FUNC_PUREVIRTUAL;
    // The target is procName without its first character. The empty case is kept apart because
    // substr(1) on an empty view throws.
    const std::string_view target =
        procName.empty() ? std::string_view() : std::string_view(procName).substr(1);
    // The arguments in one block, made in place (an argument holds a VARIANT and is not moved).
    const std::size_t count = static_cast<std::size_t>(std::max<LONG>(function.m_paramCount, 0));
    std::vector<std::optional<BodyArgument>> args(count);
    for (std::size_t i = 0; i < count; ++i)
        args[i].emplace(generator, function, static_cast<LONG>(i));

    const CFortranType result(desc.elemdescFunc, desc.funckind, kResultOptions);
    const bool resultIsString = hasResult && result.m_isString;
    const bool bstrResult = resultIsString && result.m_vt == VT_BSTR;
    const LONG resultLevel = result.m_pointerLevel;
    // The result sets the starting values: a C string needs the length local, a BSTR the status
    // local. The string arguments below can only add to these needs.
    bool needsLength = resultIsString && !bstrResult;
    bool needsStatus = bstrResult;

    // 1. Result locals.
    if (bstrResult && resultLevel == 0) {
        generator.WriteTemplate(f90::kReturnBstrLocal);
    } else if (resultIsString) {
        // A BSTR behind a pointer: the pointee is the BSTR, converted after the call.
        generator.WriteTemplate(bstrResult ? f90::kPointedBstrLocals : f90::kReturnPointerLocal);
        if (resultLevel >= 2)
            generator.WriteTemplate(f90::kReturnPointer2Locals);
    }
    // 2. Table locals.
    if (tableMethod)
        generator.WriteTemplate(f90::kTableLocals);
    // 3. String locals.
    for (const auto& a : args) {
        if (!a->IsString())
            continue;
        // A string at level 2 gets two more locals; for NAME they are NAME_PTR and NAME_MEM. At
        // other levels both names are left empty.
        const std::string cell = a->AtLevel2() ? a->name + "_PTR" : "";
        const std::string block = a->AtLevel2() ? a->name + "_MEM" : "";
        if (a->IsBstr()) {
            generator.WriteTemplate(f90::kStringLocals,
                                    {{"barg", a->name}, {"barg2", cell}, {"bmem", block}});
            // A BSTR needs the status local only if it comes back, whereas a C-string copy asks
            // for the length local in either direction.
            needsStatus = needsStatus || a->output;
        } else {
            generator.WriteTemplate(a->IsDefaultedString() ? f90::kDefaultedCopyLocals
                                                           : f90::kStringLocals,
                                    {{"arg", a->name}, {"arg2", cell}, {"mem", block}});
            needsLength = true;
        }
    }
    // 4. Optional locals.
    for (const auto& a : args) {
        // A defaulted argument gets a local of its own type, and an optional VARIANT a template of
        // its own. Other arguments need nothing here.
        if (a->defaulted)
            generator.WriteTemplate(f90::kDefaultValueLocal,
                                    {{"type", LocalTypeText(a->localType)}, {"arg", a->name}});
        else if (a->optionalVariant)
            generator.WriteTemplate(f90::kOptionalVariantLocal, {{"arg", a->name}});
    }
    // 5, 6.
    if (needsLength)
        generator.WriteTemplate(f90::kLengthLocal);
    // Written once, after the result and all the string arguments have been looked at, since
    // several of them may share these locals.
    if (needsStatus)
        generator.WriteTemplate(f90::kStatusLocal);

    // Shared by steps 7 and 8, which pass different templates. The cell of a level-2 string is set
    // up even when it is only output, because the routine needs somewhere to write; the text is
    // converted only for input.
    const auto writeStringInput = [&](const BodyArgument& a, const char* allocation,
                                      const char* conversion) {
        if (a.AtLevel2()) {
            if (a.IsBstr())
                generator.WriteTemplate(allocation,
                                        {{"bargp", a.name + "_PTR"}, {"bmem", a.name + "_MEM"}});
            else
                generator.WriteTemplate(allocation, {{"arg", a.name},
                                                     {"argp", a.name + "_PTR"},
                                                     {"mem", a.name + "_MEM"}});
        }
        if (a.input)
            generator.WriteTemplate(conversion, {{a.IsBstr() ? "barg" : "arg", a.name}});
    };
    // 7. String input.
    for (const auto& a : args) {
        // A defaulted string waits for step 8, because its $VAL_ local has no value yet. An
        // output-only string below level 2 needs no statement here.
        if (a->IsString() && !a->IsDefaultedString() && (a->input || a->AtLevel2()))
            writeStringInput(*a, f90::kStringAllocation, f90::kStringInput);
    }
    // 8. Optional values; a defaulted string is converted once its $VAL_ is set.
    for (auto& a : args) {
        if (a->defaulted) {
            VARIANT& value = *a->defaultValue.Get();
            // The type is tested before DefaultValueText can change it. A string default becomes a
            // quoted constant, any other value a constant of the local's type.
            if (value.vt == VT_BSTR)
                generator.WriteTemplate(
                    f90::kStringDefaultValue,
                    {{"arg", a->name}, {"val", ConstantText(ToAnsi(value.bstrVal), '"')}});
            else
                generator.WriteTemplate(
                    f90::kDefaultValue,
                    {{"arg", a->name},
                     {"val", DefaultValueText(value, LocalTypeText(a->localType))}});
            // Placed after the default value has been written, since the conversion reads the
            // $VAL_ local set there.
            if (a->IsString() && (a->input || a->AtLevel2()))
                writeStringInput(*a, f90::kDefaultedStringAllocation, f90::kDefaultedStringInput);
        } else if (a->optionalVariant) {
            generator.WriteTemplate(f90::kOptionalVariantValue, {{"arg", a->name}});
        }
    }
    // 9. Table lookup.
    if (tableMethod) {
        std::string& pointerName = generator.KeptValue();
        pointerName.assign(target).append("_PTR");
        // The offset is passed on as oVft gives it, with no division into slots.
        generator.WriteTemplate(f90::kTableLookup, {{"pname", pointerName},
                                                    {"offset", std::to_string(desc.oVft)}});
    }
    // 10, 11. The call.
    std::string ptr;
    // A string result is first received in a local, which the suffix selects: _PTR at level 1,
    // _PTR2 from level 2, and at level 0 _BSTR for a BSTR or _PTR2 for a C string. Other results
    // keep the empty suffix.
    if (resultIsString) {
        if (resultLevel == 1)
            ptr = "_PTR";
        else if (resultLevel >= 2)
            ptr = "_PTR2";
        else
            ptr = bstrResult ? "_BSTR" : "_PTR2";
    }
    // Exactly one of the two names is filled, rname for a function and sname for a subroutine, so
    // the template can tell the two forms of call apart.
    generator.WriteTemplate(
        f90::kCallStart,
        {{"rname", hasResult ? target : ""}, {"sname", hasResult ? "" : target}, {"ptr", ptr}});
    if (tableMethod)
        generator.WriteTemplate(f90::kCallObject);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const BodyArgument& a = *args[i];
        // The object already stands first in a table method's call, so only a DLL routine's first
        // argument takes the templates for that position.
        const bool first = !tableMethod && i == 0;
        // Strings are tested before defaulted arguments, because a defaulted string is passed as
        // its converted form and not as its $VAL_ local.
        if (a.IsString()) {
            const char* text = a.IsBstr() ? (first ? f90::kCallFirstBstr : f90::kCallBstr)
                                          : (first ? f90::kCallFirstCopy : f90::kCallCopy);
            generator.WriteTemplate(text, {{"arg", a.name}, {"ptr", a.AtLevel2() ? "_PTR" : ""}});
        } else if (a.defaulted) {
            generator.WriteTemplate(first ? f90::kCallFirstDefaultValue : f90::kCallDefaultValue,
                                    {{"arg", a.name}});
        } else if (a.optionalVariant) {
            generator.WriteTemplate(first ? f90::kCallFirstOptionalVariant
                                          : f90::kCallOptionalVariant,
                                    {{"arg", a.name}});
        } else if (first) {
            generator.WriteTemplate(f90::kCallFirstArgument, {{"arg", a.name}});
        } else {
            generator.WriteTemplate(f90::kCallArgument, {{"arg", a.name}});
        }
    }
    generator.WriteTemplate(f90::kCallEnd);
    // 12.
    if (resultIsString && resultLevel >= 2)
        generator.WriteTemplate(f90::kReturnPointerCopy);
    // 13. String output and release.
    for (const auto& a : args) {
        if (!a->IsString())
            continue;
        const char* key = a->IsBstr() ? "barg" : "arg";
        // A defaulted string is converted back into its $VAL_ local here; step 14 then brings it
        // to the argument, so the two steps cannot change places.
        if (a->output)
            generator.WriteTemplate(a->IsDefaultedString() ? f90::kDefaultedStringOutput
                                                           : f90::kStringOutput,
                                    {{key, a->name}});
        // This release is for BSTRs that are only input; an output one goes through the output
        // template above instead.
        if (!a->output && a->IsBstr())
            generator.WriteTemplate(f90::kBstrRelease, {{"barg", a->name}});
        // The cell goes last, when the conversion back no longer needs the string behind it.
        if (a->AtLevel2())
            generator.WriteTemplate(a->IsBstr() ? f90::kBstrCellRelease : f90::kCopyCellRelease,
                                    {{"arg2", a->name + "_MEM"}});
    }
    // 14. Optional output and result.
    for (const auto& a : args) {
        if (!a->output)
            continue;
        // Only arguments that were passed through a local of step 4 need copying back; other
        // outputs were written by the routine or by step 13.
        if (a->defaulted)
            generator.WriteTemplate(f90::kOptionalDefaultOutput, {{"arg", a->name}});
        else if (a->optionalVariant)
            generator.WriteTemplate(f90::kOptionalVariantOutput, {{"arg", a->name}});
    }
    if (hasResult) {
        // A BSTR result takes two templates, its conversion here and then the common assignment. A
        // C string has one template for both, and any other result only the assignment.
        if (bstrResult)
            generator.WriteTemplate(resultLevel == 0 ? f90::kBstrResult : f90::kPointedBstrResult);
        if (resultIsString && !bstrResult)
            generator.WriteTemplate(f90::kCStringResult, {{"fname", procName}});
        else
            generator.WriteTemplate(f90::kResultAssignment, {{"fname", procName}});
    }
}

} // namespace tarvik
