/*
 * Turns the shared type mapping into Fortran 2003 declarations with ISO_C_BINDING kinds, and
 * constant values into literals of matching kinds. CTypeText is the way in for a whole item: it
 * looks for a fixed array first, then decides between an address, an array and a scalar, leaving
 * the scalar or element type to CScalarType. The shared mapping treats some 8-byte and larger
 * types as pointer-sized, so the functions here ask the local IsPointerSized, which corrects that.
 * The functions keep no state; their results depend on the mapping, the options and the
 * record-naming callback passed in.
 */
#include "generator/f2003/c_types.h"

#include "generator/fortran_text.h"
#include "symtab/symtab.h"
#include "symtab/type_desc.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

namespace tarvik::f2003 {

namespace {

constexpr char kFixedString[] = "CHARACTER(KIND=C_CHAR), DIMENSION(2048)";
constexpr char kAssumedString[] = "CHARACTER(LEN=*)";
// The most dimensions a Fortran array has.
constexpr std::size_t kMaxRank = 15;

// A byte passed by reference is an address, so it does not count as character data here.
bool IsByteByValue(const CFortranType& mapped) {
    return (mapped.m_vt == VT_I1 || mapped.m_vt == VT_UI1) && mapped.m_passMech == "VALUE";
}

const CSymbolTableRecord* RecordOf(const CFortranType& mapped) {
    return mapped.m_userNode ? mapped.m_userNode->As<CSymbolTableRecord>() : nullptr;
}

// The types whose size is their own on every platform, which the shared mapping leaves at the
// pointer's width.
bool HasSizeOfItsOwn(VARTYPE vt) {
    switch (vt) {
    case VT_I8:
    case VT_UI8:
    case VT_CY:
    case VT_DATE:
    case VT_ERROR:
    case VT_DECIMAL:
        return true;
    default:
        return false;
    }
}

} // namespace

// Narrows the mapping's own answer. A VT_I8, for example, is pointer-sized to the mapping but not
// here, so CScalarType goes on to INTEGER(C_INT64_T) instead of an address-sized integer.
bool IsPointerSized(const CFortranType& mapped) {
    if (!mapped.IsPointerSized())
        return false;
    // A SAFEARRAY of them is still a handle.
    return mapped.m_isSafeArray || !HasSizeOfItsOwn(mapped.m_vt);
}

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
    if (item.mapped.m_vt != VT_CARRAY)
        return std::nullopt;
    const TYPEDESC* type = &item.elem.tdesc;
    // Pointers in front are skipped, so a pointer to a fixed array yields the array's shape too.
    while (BaseVt(*type) == VT_PTR && type->lptdesc)
        type = type->lptdesc;
    // C's bounds, outermost first; an array of arrays adds the inner ones after its own.
    std::vector<ULONG> bounds;
    while (BaseVt(*type) == VT_CARRAY && type->lpadesc) {
        for (USHORT i = 0; i < type->lpadesc->cDims; ++i)
            bounds.push_back(type->lpadesc->rgbounds[i].cElements);
        type = &type->lpadesc->tdescElem;
    }
    // No array is reported when there are no bounds, when the rank is more than Fortran allows, or
    // when the walk stopped at an array whose description is null.
    if (bounds.empty() || bounds.size() > kMaxRank || BaseVt(*type) == VT_CARRAY)
        return std::nullopt;
    ELEMDESC elementDesc = item.elem;
    elementDesc.tdesc = *type;
    // Fortran's first subscript runs fastest, C's last: the bounds go in reverse.
    std::string shape;
    // A C array [2][3] has the bounds 2, 3 and becomes the shape "3, 2", which keeps the elements
    // in the same order in memory.
    for (auto bound = bounds.rbegin(); bound != bounds.rend(); ++bound)
        shape += (shape.empty() ? "" : ", ") + std::to_string(*bound);
    return FixedArray{CFortranType(elementDesc, item.funcKind, item.options), shape,
                      bounds.size()};
}

// Picks the widest integer kind that neither exceeds the union's alignment nor leaves a remainder,
// so that the array has both its size and a fitting alignment. Size 12 with alignment 4 gives
// C_INT32_T, DIMENSION(3); size 12 with alignment 8 gives the same, as 12 is no multiple of 8. An
// empty union gives empty text.
std::string UnionStorageText(const UnionLayout& layout) {
    if (layout.size == 0)
        return {};
    static constexpr struct {
        ULONG bytes;
        const char* kind;
    } kKinds[] = {{8, "C_INT64_T"}, {4, "C_INT32_T"}, {2, "C_INT16_T"}, {1, "C_INT8_T"}};
    // An alignment the library does not give (0) or that is no power of two limits nothing.
    const ULONG alignment = layout.alignment != 0 && (layout.alignment & (layout.alignment - 1)) == 0
                                ? layout.alignment
                                : 8;
    for (const auto& kind : kKinds) {
        if (kind.bytes <= alignment && layout.size % kind.bytes == 0)
            return "INTEGER(" + std::string(kind.kind) + "), DIMENSION(" +
                   std::to_string(layout.size / kind.bytes) + ")";
    }
    return {};
}

std::string CScalarType(const CFortranType& mapped, FortranTypeOptions options,
                        const RecordTypeName& recordName) {
    if (IsPointerSized(mapped))
        return kPointerSized;
    // Records are taken out before the switch, which is why VT_USERDEFINED there can stand for an
    // enumeration.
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
    case VT_DATE:
        return "REAL(C_DOUBLE)";
    case VT_I8:
    case VT_UI8:
    case VT_CY: // scaled by 10000
        return "INTEGER(C_INT64_T)";
    case VT_ERROR:
        return "INTEGER(C_INT32_T)";
    case VT_DECIMAL:
        return "TYPE(DECIMAL)";
    case VT_VARIANT:
        return "TYPE(VARIANT)";
    default:
        return kPointerSized;
    }
}

std::string CTypeText(const MappedItem& item, const RecordTypeName& recordName) {
    const CFortranType& mapped = item.mapped;
    // The shared mapping gives arrays of several dimensions a pointer's width; here they have
    // their shape.
    const std::optional<FixedArray> array = FixedArrayOf(item);
    // The array test has to win over the pointer width: asked the other way round, an array of
    // several dimensions would be declared as an address.
    if (!array && IsPointerSized(mapped))
        return kPointerSized;
    if (mapped.m_isSafeArray)
        return CScalarType(mapped, item.options, recordName) + ", DIMENSION(:)";
    if (mapped.m_vt != VT_CARRAY)
        return CScalarType(mapped, item.options, recordName);
    // A fixed array whose shape could not be worked out is passed as an address.
    if (!array)
        return kPointerSized;
    // Byte arrays are characters even where byteAsInteger makes a single byte an integer.
    if (array->OfCharacters())
        return "CHARACTER(KIND=C_CHAR), DIMENSION(" + array->shape + ")";
    return CScalarType(array->element, item.options, recordName) + ", DIMENSION(" +
           array->shape + ")";
}

// Tells ConstantText which literal to write: the bytes of an integer kind, or double precision.
// Addresses, arrays, strings and records have no such form and get the default.
ConstantStorage ConstantStorageOf(const CFortranType& mapped, FortranTypeOptions options) {
    if (IsPointerSized(mapped) || mapped.m_isSafeArray || mapped.m_isString || RecordOf(mapped))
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
    case VT_ERROR:
    case VT_USERDEFINED:
        return {4, false};
    case VT_I8:
    case VT_UI8:
        return {8, false};
    case VT_R8:
    case VT_DATE:
        return {0, true};
    default:
        return {};
    }
}

std::string ConstantText(const std::string& valueText, ConstantStorage storage) {
    // Just the 8-byte integers are written here; other constants go to the shared FortranConstant.
    if (storage.integerBytes != 8)
        return FortranConstant(valueText, storage.integerBytes, storage.doublePrecision);
    std::int64_t value = 0;
    const char* end = valueText.data() + valueText.size();
    const auto [last, error] = std::from_chars(valueText.data(), end, value);
    // The whole text must be a number. "18446744073709551615" overflows the signed parse, is read
    // as unsigned and ends as -1_C_INT64_T. Text that fails both parses is returned unchanged.
    if (error != std::errc() || last != end) {
        // An unsigned value beyond the signed range keeps its bits.
        std::uint64_t bits = 0;
        const auto [ptr, ec] = std::from_chars(valueText.data(), end, bits);
        if (ec != std::errc() || ptr != end || valueText.empty())
            return valueText;
        value = static_cast<std::int64_t>(bits);
    }
    // Fortran reads a minus sign as an operator on a positive literal, and 9223372036854775808
    // does not fit the kind, so the smallest value is written as a difference.
    if (value == std::numeric_limits<std::int64_t>::min())
        return "(-9223372036854775807_C_INT64_T - 1_C_INT64_T)";
    return std::to_string(value) + "_C_INT64_T";
}

// Chosen by how the type text begins, so attributes such as DIMENSION(:) do not matter: a scalar
// assigned to a Fortran array fills all its elements. VARIANT must be tested before the fallback
// for records, which alone uses name, to take the size and the type from the variable itself.
std::string EmptyValue(const std::string& type, const std::string& name) {
    if (type.starts_with("INTEGER") || type.starts_with("REAL"))
        return "0";
    if (type.starts_with("LOGICAL"))
        return ".FALSE.";
    if (type.starts_with("CHARACTER"))
        return "' '";
    if (type.starts_with("TYPE(VARIANT)"))
        return "VARIANT()";
    // A record: all its bytes zero.
    return "TRANSFER(SPREAD(0_C_INT8_T, 1, C_SIZEOF(" + name + ")), " + name + ")";
}

} // namespace tarvik::f2003
