#include "typemap/fortran_type.h"

#include "platform/api/comptr.h"
#include "symtab/symtab.h"

#include <string>

namespace tarvik {

namespace {

constexpr const char* kPointerSized = kPointerSizedInteger;
const char kUnsupported[] = "Unsupported type";
const char kReference[] = "REFERENCE";
const char kValue[] = "VALUE";

// Stands in for a level that a malformed description leaves out.
const TYPEDESC kMissingLevel = {{nullptr}, VT_ILLEGAL};

// Gives the VT_ILLEGAL placeholder for a null link, so that a broken chain of pointers ends as an
// unsupported type and is not dereferenced.
const TYPEDESC& Pointee(const TYPEDESC& td) {
    return td.lptdesc ? *td.lptdesc : kMissingLevel;
}

const TYPEDESC& ArrayElement(const TYPEDESC& td) {
    return td.lpadesc ? td.lpadesc->tdescElem : kMissingLevel;
}

bool HasOut(const ELEMDESC& elem) {
    return (elem.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0;
}

} // namespace

CMappedText& CMappedText::operator+=(std::string_view more) {
    if (!m_ownsText) {
        m_owned.assign(m_constant);
        m_ownsText = true;
    }
    m_owned.append(more);
    return *this;
}

CFortranType::CFortranType(const ELEMDESC& elem, FUNCKIND funcKind, FortranTypeOptions options) {
    MapIntent(elem.paramdesc.wParamFlags);

    const bool byRef = (elem.tdesc.vt & VT_BYREF) != 0;
    m_passMech = byRef ? kReference : kValue;
    m_pointerLevel = byRef ? 1 : 0;

    const TYPEDESC* type = &elem.tdesc;
    while (BaseVt(*type) == VT_PTR) {
        // A pointer to an interface reference is the interface pointer: no level of its own.
        if (IsInterfaceReference(Pointee(*type))) {
            type = &Pointee(*type);
            break;
        }
        m_passMech = kReference;
        ++m_pointerLevel;
        type = &Pointee(*type);
    }

    std::string_view savedPassMech;
    LONG savedPointerLevel = 0;
    VARTYPE base = BaseVt(*type);
    if (base == VT_SAFEARRAY) {
        m_isSafeArray = 1;
        savedPassMech = kReference;
        savedPointerLevel = m_pointerLevel + 1;
        m_passMech = kValue;
        m_pointerLevel = 0;
        type = &ArrayElement(*type);
        base = type->vt;
    }
    m_vt = base;

    TranslateBase(*type, elem, funcKind, options);

    if (m_isSafeArray)
        CompleteSafeArray(savedPassMech, savedPointerLevel, funcKind, options.rawForm);
    if (m_passMech == kReference)
        m_size = 4;
}

bool CFortranType::IsPointerSized() const {
    // Compares the type text, so it also holds for a BSTR in raw form, for interface pointers and
    // for unsupported types.
    return m_fortranType == kPointerSized;
}

// With neither flag set, as for a field or a result, the intent is left untouched.
void CFortranType::MapIntent(USHORT paramFlags) {
    const bool in = (paramFlags & PARAMFLAG_FIN) != 0;
    const bool out = (paramFlags & PARAMFLAG_FOUT) != 0;
    if (in && out)
        m_intent = "INOUT";
    else if (out)
        m_intent = "OUT";
    else if (in)
        m_intent = "IN";
}

void CFortranType::Set(const char* fortranType, const char* comment, const char* cType,
                       ULONG size) {
    m_fortranType = fortranType;
    // A null comment leaves the present one in place.
    if (comment)
        m_comment = comment;
    m_cType = cType;
    m_size = size;
}

void CFortranType::TranslateBase(const TYPEDESC& type, const ELEMDESC& elem, FUNCKIND funcKind,
                                 FortranTypeOptions options) {
    // Read before the switch, since some cases below change the mechanism.
    const bool byValue = m_passMech == kValue;
    const char* byteType = options.byteAsInteger ? "INTEGER(1)" : "CHARACTER";
    switch (m_vt) {
    case VT_EMPTY:
        Set(kPointerSized, "Void", "void*", 4);
        m_passMech = kValue;
        break;
    case VT_I2:
        Set("INTEGER(2)", nullptr, "short", 2);
        break;
    case VT_I4:
        Set("INTEGER(4)", nullptr, "long", 4);
        break;
    case VT_R4:
        Set("REAL(4)", nullptr, "float", 4);
        break;
    case VT_R8:
        Set("REAL(8)", nullptr, "double", 8);
        break;
    case VT_BSTR:
        Set(kPointerSized, "BSTR", "BSTR", 4);
        m_vtName = "VT_BSTR";
        // The strings of a safe array are its elements; the argument itself is not a string.
        if (!m_isSafeArray)
            m_isString = 1;
        // The raw form keeps the BSTR as a pointer-sized integer. Otherwise it becomes CHARACTER
        // text, which goes by REFERENCE even when the description has no pointer.
        if (!options.rawForm) {
            m_fortranType = StringForm(options.fixedLengthString);
            m_passMech = kReference;
        }
        break;
    case VT_DISPATCH:
        Set(kPointerSized, "IDispatch", "IDispatch*", 4);
        m_vtName = "VT_DISPATCH";
        break;
    case VT_BOOL:
        Set("LOGICAL(2)", nullptr, "VARIANT_BOOL", 2);
        break;
    case VT_VARIANT:
        Set("TYPE (VARIANT)", nullptr, "VARIANT", 16);
        m_vtName = "VT_VARIANT";
        break;
    case VT_UNKNOWN:
        Set(kPointerSized, "IUnknown", "IUnknown*", 4);
        m_vtName = "VT_UNKNOWN";
        break;
    case VT_I1:
    case VT_UI1: {
        const char* cType = m_vt == VT_I1 ? "unsigned char" : "byte";
        // By value this is a single byte, and options.byteAsInteger chooses its type. Behind a
        // pointer it is taken as a string, and that option has no effect.
        if (byValue) {
            Set(byteType, m_vt == VT_UI1 ? "Unsigned" : nullptr, cType, 1);
        } else {
            Set(StringForm(options.fixedLengthString), nullptr, cType, 4);
            m_isString = 1;
        }
        break;
    }
    case VT_UI2:
        Set("INTEGER(2)", "Unsigned", "unsigned short", 2);
        break;
    case VT_UI4:
        Set("INTEGER(4)", "Unsigned", "unsigned long", 4);
        break;
    case VT_INT:
        Set("INTEGER", nullptr, "int", 4);
        break;
    case VT_UINT:
        Set("INTEGER", "Unsigned", "unsigned int", 4);
        break;
    case VT_VOID:
        Set(kPointerSized, "Void", "void", 4);
        // For an argument that is not an output, the address itself is what gets passed, so the
        // REFERENCE set while stripping pointers is taken back. The pointer level stays as
        // counted.
        if (!HasOut(elem))
            m_passMech = kValue;
        break;
    case VT_HRESULT:
        Set("INTEGER(4)", "HRESULT", "HRESULT", 4);
        break;
    case VT_CARRAY:
        MapFixedArray(type, elem, funcKind, options);
        break;
    case VT_USERDEFINED:
        MapUserDefined(type);
        break;
    case VT_LPSTR:
        Set(StringForm(options.fixedLengthString), nullptr, "LPSTR", 4);
        m_isString = 1;
        // An LPSTR is a pointer without a VT_PTR level of its own, so that level is added here.
        ++m_pointerLevel;
        m_passMech = kReference;
        break;
    default:
        Set(kPointerSized, kUnsupported, "void*", 4);
        if (!HasOut(elem))
            m_passMech = kValue;
        break;
    }
}

const char* CFortranType::StringForm(bool fixedLengthString) {
    return fixedLengthString ? "CHARACTER(LEN=2048)" : "CHARACTER(LEN=*)";
}

void CFortranType::MapUserDefined(const TYPEDESC& type) {
    // Only records and enumerations have a Fortran form. A null node or one of another kind
    // becomes a pointer-sized integer marked as unsupported. A record's size holds only while it
    // is passed by value, as the constructor sets 4 for a reference.
    const CSymbolTableNode* node = UserNodeOf(type);
    m_userNode = node;
    if (const auto* record = node ? node->As<CSymbolTableRecord>() : nullptr) {
        const std::string name = ToAnsi(record->m_name.Get());
        m_fortranType = "TYPE (" + name + ")";
        m_cType = name;
        m_size = record->m_instanceSize;
    } else if (const auto* enumeration = node ? node->As<CSymbolTableEnum>() : nullptr) {
        Set("INTEGER", nullptr, "int", 4);
        m_comment = ToAnsi(enumeration->m_name.Get());
    } else {
        Set(kPointerSized, kUnsupported, "void*", 4);
    }
}

void CFortranType::MapFixedArray(const TYPEDESC& type, const ELEMDESC& elem, FUNCKIND funcKind,
                                 FortranTypeOptions options) {
    m_passMech = kReference;
    ++m_pointerLevel;

    ELEMDESC elementDesc = elem;
    elementDesc.tdesc = ArrayElement(type);
    const CFortranType element(elementDesc, funcKind, options);

    const USHORT dims = type.lpadesc ? type.lpadesc->cDims : 0;
    if (element.m_fortranType.View().find(", DIMENSION(") != std::string_view::npos) {
        Set(kPointerSized, "Unsupported type (array of array)", "void*", 4);
    } else if (dims > 1) {
        Set(kPointerSized, "Unsupported type (multi-dimension array)", "void*", 4);
    } else {
        const std::string n =
            std::to_string(type.lpadesc ? type.lpadesc->rgbounds[0].cElements : 0);
        const bool chars =
            (element.m_vt == VT_I1 || element.m_vt == VT_UI1) && element.m_passMech == kValue;
        if (chars) {
            m_fortranType = std::string(element.m_fortranType.View()) + "(LEN=" + n + ")";
            m_cType = "byte[" + n + "]";
        } else {
            m_fortranType = std::string(element.m_fortranType.View()) + ", DIMENSION(" + n + ")";
            m_cType = std::string(element.m_cType.View()) + "[" + n + "]";
        }
        m_comment = element.m_comment;
    }
}

void CFortranType::CompleteSafeArray(std::string_view savedPassMech, LONG savedPointerLevel,
                                     FUNCKIND funcKind, bool rawForm) {
    m_passMech = savedPassMech;
    m_pointerLevel = savedPointerLevel;
    if (rawForm || funcKind != FUNC_DISPATCH) {
        m_fortranType = kPointerSized;
        m_cType = "void*";
        m_size = 4;
        if (--m_pointerLevel == 0)
            m_passMech = kValue;
    } else {
        m_fortranType += ", DIMENSION(:)";
        m_cType = "SAFEARRAY(" + std::string(m_cType.View()) + ")";
    }
    m_comment += "(SafeArray)";
}

} // namespace tarvik
