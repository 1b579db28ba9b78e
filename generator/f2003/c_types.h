// The standard dialect's type mapping: each item's type description (its VARTYPE beneath the
// pointer levels, a fixed-size array's bounds, a record) as an ISO_C_BINDING type. The table of
// kinds is CScalarType in c_types.cpp.
#pragma once

#include "platform/api/oleauto.h"
#include "typemap/fortran_type.h"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class CSymbolTableRecord;
struct UnionLayout;

namespace f2003 {

inline constexpr char kPointerSized[] = "INTEGER(C_INTPTR_T)";

// Whether the item is declared a pointer-sized integer: a pointer, a handle, or what the
// mapping cannot express. The shared mapping's 64-bit integers, currency, dates, error codes
// and decimals have sizes of their own here.
bool IsPointerSized(const CFortranType& mapped);

// How the module names a record's derived type.
using RecordTypeName = std::function<std::string(const CSymbolTableRecord&)>;

// One item as the mapping (CFortranType) describes it, with the description it came from.
struct MappedItem {
    const ELEMDESC& elem;
    FUNCKIND funcKind;
    FortranTypeOptions options;
    const CFortranType& mapped;
};

// The declared type of the item: a handle, a pointer and what the mapping cannot express are
// pointer-sized integers; a fixed-size array is its element's type with a DIMENSION; an
// Automation SAFEARRAY its element's with DIMENSION(:).
std::string CTypeText(const MappedItem& item, const RecordTypeName& recordName);

// Whether the mapping makes the item a character text (a BSTR, a C string, an array of them).
bool IsText(const CFortranType& mapped, FortranTypeOptions options);

// A fixed-size array: its element as the mapping describes it, and its shape in Fortran's
// order ("3, 2" for C's [2][3]; an array of arrays is one array of all their dimensions).
struct FixedArray {
    CFortranType element;
    std::string shape;
    std::size_t rank = 1;
    // An array of bytes, which the mapping writes as characters.
    bool OfCharacters() const;
};
std::optional<FixedArray> FixedArrayOf(const MappedItem& item);

// A union held by value, which the module declares as its bytes: integers of the widest kind
// that its alignment and size allow (at most 8 bytes), as many as fill it. Empty when the
// library gives it no size.
std::string UnionStorageText(const UnionLayout& layout);

// The type of the item's base (VARTYPE) beneath its pointer and array levels.
std::string CScalarType(const CFortranType& mapped, FortranTypeOptions options,
                        const RecordTypeName& recordName);

// The value an output named name of the declared type gets when the call fails: 0, blanks,
// .FALSE., an empty VARIANT, a record of zero bytes.
std::string EmptyValue(const std::string& type, const std::string& name);

// The storage of a constant of the item's type: the bytes of an integer kind (8 for a 64-bit
// one, 0 when it is not an integer), and whether it is double precision.
struct ConstantStorage {
    int integerBytes = 0;
    bool doublePrecision = false;
};
ConstantStorage ConstantStorageOf(const CFortranType& mapped, FortranTypeOptions options);

// A constant's text (as VariantChangeType writes it) as a constant of the storage: a 64-bit
// one with its kind, an unsigned one beyond the signed range with the same bits.
std::string ConstantText(const std::string& valueText, ConstantStorage storage);

} // namespace f2003
} // namespace tarvik
