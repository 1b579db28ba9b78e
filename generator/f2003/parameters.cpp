/*
 * Decides how each parameter and result of a library function is declared, both in the C interface
 * and in the Fortran wrapper around it. Parameters maps every parameter to its raw type, lets
 * Classify pick the two types, the passing by value or reference and the conversion, and for
 * function-table methods turns an optional input's default into Fortran source text. That last
 * step reads the conversion and pointer level, so it has to follow Classify. ResultOf and
 * ReturnsCString do the matching work for the return value. Nothing is kept between calls.
 */
#include "generator/f2003/parameters.h"

#include "generator/f2003/c_types.h"
#include "generator/f2003/fortran2003_generator.h"
#include "generator/f2003/names.h"
#include "generator/f2003/procedures.h"
#include "generator/fortran_text.h"
#include "generator/module_generator.h"
#include "platform/api/comptr.h"
#include "typemap/fortran_type.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace tarvik::f2003 {

namespace {

// A safe array is ruled out first, so that an array type whose m_vt says VT_DISPATCH or VT_UNKNOWN
// is not taken for a single object.
bool IsInterfacePointer(const CFortranType& type) {
    return !type.m_isSafeArray && (type.m_vt == VT_DISPATCH || type.m_vt == VT_UNKNOWN);
}

// item is the raw mapping of the parameter.
void Classify(Parameter& p, const MappedItem& item, const RecordTypeName& recordName) {
    // Both types start as the pointer-sized integer, and the branches replace them only where
    // something else is declared. The first matching branch wins, so the general mapping at the
    // end sees only what the special cases left over.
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
        // The interface keeps the pointer-sized handle, by value for a BSTR and by reference for a
        // BSTR*, while the wrapper's caller passes ordinary text in both cases.
        p.byValue = level == 0;
        p.conversion = Conversion::Bstr;
        p.wrapperType = "CHARACTER(LEN=*)";
    } else if (raw.m_isString && raw.m_vt != VT_BSTR && level == 1) {
        p.interfaceType = "CHARACTER(KIND=C_CHAR), DIMENSION(*)";
        p.conversion = Conversion::CString;
        p.wrapperType = "CHARACTER(LEN=*)";
    } else if (raw.m_vt == VT_BOOL && level <= 1 && !raw.m_isSafeArray) {
        // A VARIANT_BOOL is 16 bits wide, so the interface takes a short and the wrapper converts
        // from and to LOGICAL. A VT_BOOL at level 2 or deeper goes to the next branch instead.
        p.interfaceType = "INTEGER(C_SHORT)";
        p.byValue = level == 0;
        p.conversion = Conversion::Bool;
        p.wrapperType = "LOGICAL";
    } else if (level >= 2 || raw.m_isString) {
        // What is passed is a cell that holds an address: a long** becomes a pointer-sized integer
        // by reference. Strings that neither string branch took also end here.
        p.byValue = false;
    } else {
        p.interfaceType = CTypeText(item, recordName);
        p.wrapperType = p.interfaceType;
        p.byValue = raw.m_passMech == "VALUE";
    }
}

// A default of a 64-bit integer or currency type as its stored integer (currency scaled by
// 10000), or a date as its day number; the text form of these would not be a constant.
std::optional<std::string> SizedDefault(const VARIANT& value, const CFortranType& raw) {
    // The stored integer already carries the scale: a default of 1.5 is written as 15000.
    if (value.vt == VT_CY && raw.m_vt == VT_CY)
        return ConstantText(std::to_string(value.cyVal.int64), {8, false});
    if (value.vt == VT_DATE || (value.vt == VT_R8 && raw.m_vt == VT_DATE)) {
        // Seventeen significant digits are enough to give back the same double, and the longest
        // finite result, 24 characters, fits the buffer.
        char text[32] = {};
        std::snprintf(text, sizeof text, "%.17G", value.vt == VT_DATE ? value.date : value.dblVal);
        return ConstantText(text, {0, true});
    }
    if (raw.m_vt == VT_CY) {
        // An integer default of a currency argument: whole units.
        if (value.vt == VT_I8 || value.vt == VT_I4 || value.vt == VT_I2 || value.vt == VT_INT) {
            const long long units = value.vt == VT_I8   ? value.llVal
                                    : value.vt == VT_I4 ? value.lVal
                                    : value.vt == VT_I2 ? value.iVal
                                                        : value.intVal;
            // The range is tested before multiplying, because signed overflow is undefined in C++.
            // The largest accepted value is 922337203685477; a default of 5 is written as 50000.
            if (units > INT64_MAX / 10000 || units < INT64_MIN / 10000)
                return std::nullopt;
            return ConstantText(std::to_string(units * 10000), {8, false});
        }
    }
    return std::nullopt;
}

// An infinite or NaN real default, which has no constant of its own: its bits.
std::optional<std::string> NonFiniteDefault(const VARIANT& value) {
    // The bits are copied with memcpy, which reads the representation without breaking the
    // aliasing rules. Positive infinity in single precision gives Z'7F800000'.
    char text[80] = {};
    if (value.vt == VT_R4 && !std::isfinite(value.fltVal)) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value.fltVal, sizeof bits);
        std::snprintf(text, sizeof text, "TRANSFER(INT(Z'%08X', C_INT32_T), 0.0_C_FLOAT)",
                      static_cast<unsigned>(bits));
        return text;
    }
    if (value.vt == VT_R8 && !std::isfinite(value.dblVal)) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value.dblVal, sizeof bits);
        std::snprintf(text, sizeof text, "TRANSFER(INT(Z'%016llX', C_INT64_T), 0.0_C_DOUBLE)",
                      static_cast<unsigned long long>(bits));
        return text;
    }
    return std::nullopt;
}

// A byte default of an argument the module declares as one character: the character of
// that code.
std::string ByteCharacter(const VARIANT& value) {
    long long code = 0;
    switch (value.vt) {
    case VT_I1: code = value.cVal; break;
    case VT_UI1: code = value.bVal; break;
    case VT_I2: code = value.iVal; break;
    case VT_UI2: code = value.uiVal; break;
    case VT_I4: code = value.lVal; break;
    case VT_UI4: code = value.ulVal; break;
    case VT_INT: code = value.intVal; break;
    case VT_UINT: code = value.uintVal; break;
    default: break;
    }
    // The remainder is taken twice because C++ keeps the sign of a negative operand: -1 gives -1,
    // then 255, then 255. A variant of another type leaves the code at 0.
    return "CHAR(" + std::to_string(((code % 256) + 256) % 256) + ", C_CHAR)";
}

// A DECIMAL default as the support library's type; zero when the default is none.
std::string DecimalConstant(const VARIANT& value) {
    if (value.vt != VT_DECIMAL)
        return "DECIMAL()";
    // The constructor's arguments follow the memory order of DECIMAL: the reserved word, scale,
    // sign, high 32 bits and low 64 bits.
    const DECIMAL& d = value.decVal;
    return "DECIMAL(0_C_INT16_T, " + std::to_string(static_cast<std::int8_t>(d.scale)) +
           "_C_INT8_T, " + std::to_string(static_cast<std::int8_t>(d.sign)) + "_C_INT8_T, " +
           "INT(" + ConstantText(std::to_string(d.Hi32), {4, false}) + ", C_INT32_T), " +
           ConstantText(std::to_string(d.Lo64), {8, false}) + ")";
}

// The value an absent optional input takes, as the interface's type.
std::string AbsentValue(const Parameter& p, VARIANT& value, const CFortranType& raw,
                        FortranTypeOptions options) {
    if (raw.m_vt == VT_VARIANT && p.level == 0)
        return "OPTIONAL_VARIANT";
    // Any nonzero boolVal counts as true; a missing default, or one of another type, gives false.
    if (p.conversion == Conversion::Bool)
        return value.vt == VT_BOOL && value.boolVal != 0 ? kTrue : kFalse;
    if (p.conversion == Conversion::Bstr) {
        if (value.vt == VT_BSTR)
            return "ConvertStringToBSTR(" + Quoted(ToAnsi(value.bstrVal)) + ")";
        // Without a string default the method receives a null BSTR handle.
        return "0_C_INTPTR_T";
    }
    if (raw.m_vt == VT_DECIMAL && p.level == 0)
        return DecimalConstant(value);
    // These two run before the general conversion to text, which would lose the currency scaling
    // and has no valid constant for infinity or NaN.
    if (std::optional<std::string> sized = SizedDefault(value, raw))
        return *sized;
    if (std::optional<std::string> special = NonFiniteDefault(value))
        return *special;
    if ((raw.m_vt == VT_I1 || raw.m_vt == VT_UI1) && !options.byteAsInteger)
        return ByteCharacter(value);
    // VT_EMPTY is caught first because it converts successfully, but to an empty string, which is
    // no number. The conversion overwrites the caller's variant, so nothing may read the original
    // default afterwards.
    if (value.vt == VT_EMPTY || FAILED(VariantChangeType(&value, &value, 0, VT_BSTR)) ||
        value.vt != VT_BSTR)
        return "0";
    return ConstantText(ToAnsi(value.bstrVal), ConstantStorageOf(raw, options));
}

// The returned function holds a reference to the generator and must not outlive it.
RecordTypeName RecordNamesOf(const CFortran2003Generator& generator) {
    return [&generator](const CSymbolTableRecord& r) { return generator.RecordName(r); };
}

} // namespace

// The value pointer may be null when only the yes or no matters. An argument flagged optional
// without a default returns true and leaves the value as it was.
bool IsOptionalArgument(const CSymbolTableFunction& function, LONG index, VARIANT* value) {
    if (CModuleGenerator::GetParamDefault(function, index, value, nullptr))
        return true;
    if (index < 0 || index >= function.m_paramCount || !function.m_funcDesc.lprgelemdescParam)
        return false;
    // Libraries often count no optional argument for those with a default value.
    const PARAMDESC& desc = function.m_funcDesc.lprgelemdescParam[index].paramdesc;
    if ((desc.wParamFlags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) == 0)
        return false;
    // pparamdescex is meaningful only with PARAMFLAG_FHASDEFAULT, hence both tests. VariantCopy
    // duplicates a string default, so the caller's variant owns its own copy.
    if (value && (desc.wParamFlags & PARAMFLAG_FHASDEFAULT) && desc.pparamdescex)
        VariantCopy(value, const_cast<VARIANTARG*>(&desc.pparamdescex->varDefaultValue));
    return true;
}

// The parameter's name is shortened if needed so that the suffix survives whole: a 63-character
// name with a 5-character suffix keeps its first 58.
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
        // A parameter without an intent counts as input only; INOUT is both input and output.
        // Classify reads the output flag, so these are set before it.
        p.input = p.intent.empty() || p.intent == "IN" || p.intent == "INOUT";
        p.output = p.intent == "OUT" || p.intent == "INOUT";
        Classify(p, {elem, desc.funckind, kRaw, raw}, recordName);
        UniqueVariant value;
        // An input passed by value (a BSTR's handle too) can take a default when absent;
        // records have none.
        const bool record = raw.m_userNode && raw.m_userNode->Is<CSymbolTableRecord>();
        const bool simple = p.input && !p.output && p.conversion != Conversion::CString &&
                            (p.byValue || p.conversion == Conversion::Bstr) && !record;
        // The default is looked up last, only for a parameter that can use one. The variant is new
        // for each parameter, so one argument's default cannot reach the next.
        if (IsTableMethod(function) && simple && IsOptionalArgument(function, i, value.Get())) {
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
    // Addresses, strings and arrays are all returned as one pointer-sized integer.
    if (type.m_pointerLevel >= 1 || type.m_isString || type.m_isSafeArray)
        result.interfaceType = kPointerSized;
    else
        result.interfaceType = CTypeText({desc.elemdescFunc, desc.funckind, kOptions, type},
                                         RecordNamesOf(generator));
    // Both tests are needed: an ordinary short has the same interface type, and a pointer to a
    // Boolean has the same m_vt.
    result.isBool = result.interfaceType == "INTEGER(C_SHORT)" && type.m_vt == VT_BOOL;
    result.isStatus = type.m_vt == VT_HRESULT && type.m_pointerLevel == 0;
    return result;
}

// ResultOf describes such a result only as a pointer-sized integer, so this is what tells a
// character pointer from other addresses. BSTRs and deeper pointer levels are excluded.
bool ReturnsCString(const CSymbolTableFunction& function) {
    if (IsSubroutine(function))
        return false;
    const FUNCDESC& desc = function.m_funcDesc;
    const CFortranType type(desc.elemdescFunc, desc.funckind, kResultOptions);
    return type.m_isString && type.m_vt != VT_BSTR && type.m_pointerLevel == 1;
}

} // namespace tarvik::f2003
