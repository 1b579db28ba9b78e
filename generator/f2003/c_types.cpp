#include "generator/f2003/c_types.h"

#include "symtab/symtab.h"
#include "symtab/type_desc.h"

namespace tarvik::f2003 {

namespace {

constexpr char kFixedString[] = "CHARACTER(KIND=C_CHAR), DIMENSION(2048)";
constexpr char kAssumedString[] = "CHARACTER(LEN=*)";

bool IsByteByValue(const CFortranType& mapped) {
    return (mapped.m_vt == VT_I1 || mapped.m_vt == VT_UI1) && mapped.m_passMech == "VALUE";
}

const CSymbolTableRecord* RecordOf(const CFortranType& mapped) {
    return mapped.m_userNode ? mapped.m_userNode->As<CSymbolTableRecord>() : nullptr;
}

} // namespace

bool IsText(const CFortranType& mapped, FortranTypeOptions options) {
    if (mapped.m_isString)
        return true;
    // The elements of an Automation SAFEARRAY are mapped as values of their own.
    return mapped.m_isSafeArray &&
           ((mapped.m_vt == VT_BSTR && !options.rawForm) || mapped.m_vt == VT_LPSTR);
}

bool FixedArray::OfCharacters() const {
    return IsByteByValue(element);
}

std::optional<FixedArray> FixedArrayOf(const MappedItem& item) {
    if (item.mapped.m_vt != VT_CARRAY || item.mapped.IsPointerSized())
        return std::nullopt;
    const TYPEDESC* type = &item.elem.tdesc;
    while (BaseVt(*type) == VT_PTR && type->lptdesc)
        type = type->lptdesc;
    if (BaseVt(*type) != VT_CARRAY || !type->lpadesc)
        return std::nullopt;
    ELEMDESC elementDesc = item.elem;
    elementDesc.tdesc = type->lpadesc->tdescElem;
    return FixedArray{CFortranType(elementDesc, item.funcKind, item.options),
                      std::to_string(type->lpadesc->rgbounds[0].cElements)};
}

std::string CScalarType(const CFortranType& mapped, FortranTypeOptions options,
                        const RecordTypeName& recordName) {
    if (mapped.IsPointerSized())
        return kPointerSized;
    if (const CSymbolTableRecord* record = RecordOf(mapped))
        return "TYPE(" + recordName(*record) + ")";
    if (IsText(mapped, options))
        return options.fixedLengthString ? kFixedString : kAssumedString;
    switch (mapped.m_vt) {
    case VT_I1:
    case VT_UI1:
        return options.byteAsInteger ? "INTEGER(C_INT8_T)" : "CHARACTER(KIND=C_CHAR)";
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return "INTEGER(C_SHORT)";
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_HRESULT:
    case VT_USERDEFINED: // an enumeration
        return "INTEGER(C_INT)";
    case VT_R4:
        return "REAL(C_FLOAT)";
    case VT_R8:
        return "REAL(C_DOUBLE)";
    case VT_VARIANT:
        return "TYPE(VARIANT)";
    default:
        return kPointerSized;
    }
}

std::string CTypeText(const MappedItem& item, const RecordTypeName& recordName) {
    const CFortranType& mapped = item.mapped;
    if (mapped.IsPointerSized())
        return kPointerSized;
    if (mapped.m_isSafeArray)
        return CScalarType(mapped, item.options, recordName) + ", DIMENSION(:)";
    if (mapped.m_vt != VT_CARRAY)
        return CScalarType(mapped, item.options, recordName);
    const std::optional<FixedArray> array = FixedArrayOf(item);
    if (!array)
        return kPointerSized;
    if (array->OfCharacters())
        return "CHARACTER(KIND=C_CHAR), DIMENSION(" + array->count + ")";
    return CScalarType(array->element, item.options, recordName) + ", DIMENSION(" +
           array->count + ")";
}

ConstantStorage ConstantStorageOf(const CFortranType& mapped, FortranTypeOptions options) {
    if (mapped.IsPointerSized() || mapped.m_isSafeArray || mapped.m_isString || RecordOf(mapped))
        return {};
    switch (mapped.m_vt) {
    case VT_I1:
    case VT_UI1:
        return {options.byteAsInteger ? 1 : 0, false};
    case VT_I2:
    case VT_UI2:
        return {2, false};
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_HRESULT:
    case VT_USERDEFINED:
        return {4, false};
    case VT_R8:
        return {0, true};
    default:
        return {};
    }
}

} // namespace tarvik::f2003
