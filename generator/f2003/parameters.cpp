#include "generator/f2003/parameters.h"

#include "generator/f2003/c_types.h"
#include "generator/f2003/fortran2003_generator.h"
#include "generator/f2003/names.h"
#include "generator/f2003/procedures.h"
#include "generator/fortran_text.h"
#include "generator/module_generator.h"
#include "platform/api/comptr.h"
#include "typemap/fortran_type.h"

namespace tarvik::f2003 {

namespace {

bool IsInterfacePointer(const CFortranType& type) {
    return !type.m_isSafeArray && (type.m_vt == VT_DISPATCH || type.m_vt == VT_UNKNOWN);
}

// item is the raw mapping of the parameter.
void Classify(Parameter& p, const MappedItem& item, const RecordTypeName& recordName) {
    const CFortranType& raw = item.mapped;
    const LONG level = raw.m_pointerLevel;
    p.level = level;
    p.interfaceType = kPointerSized;
    p.wrapperType = kPointerSized;
    if (raw.m_isSafeArray) {
        p.byValue = raw.m_passMech == "VALUE";
    } else if (IsInterfacePointer(raw)) {
        // An interface pointer is the object itself: level 1 is IFoo* (an input), or the
        // cell of an IDispatch** output.
        p.byValue = level == 0 || (level == 1 && !p.output) || level > 2;
    } else if (raw.m_isString && raw.m_vt == VT_BSTR && level <= 1) {
        p.byValue = level == 0;
        p.conversion = Conversion::Bstr;
        p.wrapperType = "CHARACTER(LEN=*)";
    } else if (raw.m_isString && raw.m_vt != VT_BSTR && level == 1) {
        p.interfaceType = "CHARACTER(KIND=C_CHAR), DIMENSION(*)";
        p.conversion = Conversion::CString;
        p.wrapperType = "CHARACTER(LEN=*)";
    } else if (raw.m_vt == VT_BOOL && level <= 1 && !raw.m_isSafeArray) {
        p.interfaceType = "INTEGER(C_SHORT)";
        p.byValue = level == 0;
        p.conversion = Conversion::Bool;
        p.wrapperType = "LOGICAL";
    } else if (level >= 2 || raw.m_isString) {
        p.byValue = false;
    } else {
        p.interfaceType = CTypeText(item, recordName);
        p.wrapperType = p.interfaceType;
        p.byValue = raw.m_passMech == "VALUE";
    }
}

// The value an absent optional input takes, as the interface's type.
std::string AbsentValue(const Parameter& p, VARIANT& value, const CFortranType& raw,
                        FortranTypeOptions options) {
    if (raw.m_vt == VT_VARIANT && p.level == 0)
        return "OPTIONAL_VARIANT";
    if (p.conversion == Conversion::Bool)
        return value.vt == VT_BOOL && value.boolVal != 0 ? kTrue : kFalse;
    if (p.conversion == Conversion::Bstr) {
        if (value.vt == VT_BSTR)
            return "ConvertStringToBSTR(" + Quoted(ToAnsi(value.bstrVal)) + ")";
        return "0_C_INTPTR_T";
    }
    if (value.vt == VT_EMPTY || FAILED(VariantChangeType(&value, &value, 0, VT_BSTR)) ||
        value.vt != VT_BSTR)
        return "0";
    const ConstantStorage storage = ConstantStorageOf(raw, options);
    return FortranConstant(ToAnsi(value.bstrVal), storage.integerBytes, storage.doublePrecision);
}

RecordTypeName RecordNamesOf(const CFortran2003Generator& generator) {
    return [&generator](const CSymbolTableRecord& r) { return generator.RecordName(r); };
}

} // namespace

std::string Parameter::Local(std::string_view suffix) const {
    return HelperName(name, suffix);
}

std::vector<Parameter> Parameters(const CFortran2003Generator& generator,
                                  const CSymbolTableFunction& function) {
    const FUNCDESC& desc = function.m_funcDesc;
    const RecordTypeName recordName = RecordNamesOf(generator);
    constexpr FortranTypeOptions kRaw{.rawForm = true};
    std::vector<Parameter> params;
    for (LONG i = 0; i < function.m_paramCount; ++i) {
        const ELEMDESC& elem = desc.lprgelemdescParam[i];
        const CFortranType raw(elem, desc.funckind, kRaw);
        Parameter p;
        p.name = ArgName(generator, function, i);
        p.intent = raw.m_intent;
        p.input = p.intent.empty() || p.intent == "IN" || p.intent == "INOUT";
        p.output = p.intent == "OUT" || p.intent == "INOUT";
        Classify(p, {elem, desc.funckind, kRaw, raw}, recordName);
        UniqueVariant value;
        const bool simple = p.input && !p.output && p.conversion != Conversion::CString &&
                            (p.byValue || p.conversion == Conversion::Bstr) &&
                            raw.m_userNode == nullptr;
        if (IsTableMethod(function) && simple &&
            CModuleGenerator::GetParamDefault(function, i, value.Get(), nullptr)) {
            p.optional = true;
            p.absentValue = AbsentValue(p, *value.Get(), raw, kRaw);
        }
        params.push_back(std::move(p));
    }
    return params;
}

ResultType ResultOf(const CFortran2003Generator& generator, const CSymbolTableFunction& function) {
    ResultType result;
    if (IsSubroutine(function))
        return result;
    const FUNCDESC& desc = function.m_funcDesc;
    constexpr FortranTypeOptions kOptions{.byteAsInteger = true, .rawForm = true};
    const CFortranType type(desc.elemdescFunc, desc.funckind, kOptions);
    result.present = true;
    if (type.m_pointerLevel >= 1 || type.m_isString || type.m_isSafeArray)
        result.interfaceType = kPointerSized;
    else
        result.interfaceType = CTypeText({desc.elemdescFunc, desc.funckind, kOptions, type},
                                         RecordNamesOf(generator));
    result.isBool = result.interfaceType == "INTEGER(C_SHORT)" && type.m_vt == VT_BOOL;
    return result;
}

bool ReturnsCString(const CSymbolTableFunction& function) {
    if (IsSubroutine(function))
        return false;
    const FUNCDESC& desc = function.m_funcDesc;
    const CFortranType type(desc.elemdescFunc, desc.funckind, kResultOptions);
    return type.m_isString && type.m_vt != VT_BSTR && type.m_pointerLevel == 1;
}

} // namespace tarvik::f2003
