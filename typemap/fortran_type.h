// Failures: none; what the mapping cannot express becomes a pointer-sized integer.
// How one COM type is written in Fortran: the type text together with what the emitters need
// to pass, declare and comment the item. The constructor does the whole mapping from a
// resolved ELEMDESC (symtab/type_desc.h) and never fails: what cannot be expressed becomes a
// pointer-sized integer with an "Unsupported type" comment.
#pragma once

#include "platform/api/oleauto.h"

#include <string>
#include <string_view>
#include <utility>

namespace tarvik {

class CSymbolTableNode;

// The mapping's integer as wide as an address, on either platform: handles, pointers and
// what the mapping cannot express.
inline constexpr char kPointerSizedInteger[] = "INTEGER(INT_PTR_KIND())";

// How the mapping renders the forms that have more than one rendering.
struct FortranTypeOptions {
    bool byteAsInteger = false;     // a single byte by value is INTEGER(1), not CHARACTER
    bool fixedLengthString = false; // a string is CHARACTER(LEN=2048), not CHARACTER(LEN=*)
    bool rawForm = false;           // a BSTR or SAFEARRAY stays a pointer-sized handle
};

// The renderings of a function's result, and of a record field or a constant.
inline constexpr FortranTypeOptions kResultOptions{.byteAsInteger = true,
                                                   .fixedLengthString = true};
inline constexpr FortranTypeOptions kStorageOptions{.fixedLengthString = true, .rawForm = true};

// A text of the mapping: a view of one of the program's constant texts, or, when it has to be
// built (a record's name, an array's bounds), a text of its own. Constants are not copied.
class CMappedText {
public:
    CMappedText() = default;
    // constant is one of the program's constant texts: it is viewed, not copied.
    CMappedText& operator=(const char* constant) {
        m_constant = constant;
        m_ownsText = false;
        return *this;
    }
    CMappedText& operator=(std::string text) {
        m_owned = std::move(text);
        m_ownsText = true;
        return *this;
    }
    CMappedText& operator+=(std::string_view more);

    std::string_view View() const { return m_ownsText ? std::string_view(m_owned) : m_constant; }
    operator std::string_view() const { return View(); }
    bool empty() const { return View().empty(); }
    friend bool operator==(const CMappedText& text, std::string_view other) {
        return text.View() == other;
    }

private:
    std::string_view m_constant;
    std::string m_owned;
    bool m_ownsText = false;
};

class CFortranType {
public:
    // funcKind is the kind of the function the item belongs to (FUNC_STATIC for a field or a
    // constant): a SAFEARRAY is an array only in an Automation (FUNC_DISPATCH) member.
    CFortranType(const ELEMDESC& elem, FUNCKIND funcKind, FortranTypeOptions options);

    // Whether the item is an address-sized integer (a handle, a pointer, what is unsupported).
    bool IsPointerSized() const;

    CMappedText m_fortranType;  // e.g. "INTEGER(4)", "CHARACTER(LEN=*)"
    CMappedText m_comment;      // "Unsigned", "BSTR", an enumeration's name, ...
    std::string_view m_passMech; // "VALUE" or "REFERENCE"
    std::string_view m_intent;   // "IN", "OUT", "INOUT" or empty
    std::string_view m_vtName;   // "VT_BSTR", "VT_DISPATCH", "VT_UNKNOWN", "VT_VARIANT" or empty
    CMappedText m_cType;        // "long", "BSTR", "IDispatch*", ...
    ULONG m_size = 0;          // bytes as passed or stored
    LONG m_pointerLevel = 0;   // indirections in front of the base type
    VARTYPE m_vt = 0;          // base VARTYPE (a SAFEARRAY's element type)
    BOOL m_isString = 0;       // a string that wrapper code converts
    BOOL m_isSafeArray = 0;
    const CSymbolTableNode* m_userNode = nullptr; // record or enumeration node; not owned

private:
    void MapIntent(USHORT paramFlags);
    void Set(const char* fortranType, const char* comment, const char* cType, ULONG size);
    void TranslateBase(const TYPEDESC& type, const ELEMDESC& elem, FUNCKIND funcKind,
                       FortranTypeOptions options);
    static const char* StringForm(bool fixedLengthString);
    void MapUserDefined(const TYPEDESC& type);
    void MapFixedArray(const TYPEDESC& type, const ELEMDESC& elem, FUNCKIND funcKind,
                       FortranTypeOptions options);
    void CompleteSafeArray(std::string_view savedPassMech, LONG savedPointerLevel,
                           FUNCKIND funcKind, bool rawForm);
};

} // namespace tarvik
