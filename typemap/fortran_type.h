// How one COM type is written in Fortran: the type text together with what the emitters need
// to pass, declare and comment the item. The constructor does the whole mapping from a
// resolved ELEMDESC (symtab/type_desc.h) and never fails: what cannot be expressed becomes a
// pointer-sized integer with an "Unsupported type" comment.
#pragma once

#include "platform/api/oleauto.h"

#include <string>

class CSymbolTableNode;

namespace tarvik {

class CFortranType {
public:
    // funcKind is a FUNCKIND value or 3; only FUNC_DISPATCH (4) is told apart.
    //  byteAsInteger:     a single byte by value is INTEGER(1) rather than CHARACTER;
    //  fixedLengthString: a string is CHARACTER(LEN=2048) rather than CHARACTER(LEN=*);
    //  rawForm:           a BSTR or SAFEARRAY stays a pointer-sized handle.
    CFortranType(const ELEMDESC& elem, int funcKind, bool byteAsInteger, bool fixedLengthString,
                 bool rawForm);

    std::string m_fortranType; // e.g. "INTEGER(4)", "CHARACTER(LEN=*)"
    std::string m_comment;     // "Unsigned", "BSTR", an enumeration's name, ...
    std::string m_passMech;    // "VALUE" or "REFERENCE"
    std::string m_intent;      // "IN", "OUT", "INOUT" or empty
    std::string m_vtName;      // "VT_BSTR", "VT_DISPATCH", "VT_UNKNOWN", "VT_VARIANT" or empty
    std::string m_cType;       // "long", "BSTR", "IDispatch*", ...
    ULONG m_size = 0;          // bytes as passed or stored
    LONG m_pointerLevel = 0;   // indirections in front of the base type
    VARTYPE m_vt = 0;          // base VARTYPE (a SAFEARRAY's element type)
    BOOL m_isString = 0;       // a string that wrapper code converts
    BOOL m_isSafeArray = 0;
    const CSymbolTableNode* m_userNode = nullptr; // record or enumeration node; not owned

private:
    void MapIntent(USHORT paramFlags);
    void Set(const char* fortranType, const char* comment, const char* cType, ULONG size);
    void TranslateBase(const TYPEDESC& type, const ELEMDESC& elem, int funcKind, bool byteAsInteger,
                       bool fixedLengthString, bool rawForm);
    static const char* StringForm(bool fixedLengthString);
    void MapUserDefined(const TYPEDESC& type);
    void MapFixedArray(const TYPEDESC& type, const ELEMDESC& elem, int funcKind, bool byteAsInteger,
                       bool fixedLengthString, bool rawForm);
    void CompleteSafeArray(const std::string& savedPassMech, LONG savedPointerLevel, int funcKind,
                           bool rawForm);
};

} // namespace tarvik
