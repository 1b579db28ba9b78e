// The resolved form of type descriptions held by symbol-table nodes:
//  - every VT_PTR level points to its own heap TYPEDESC, owned by the level above;
//  - VT_CARRAY and VT_SAFEARRAY point (lpadesc) to an owned ARRAYDESC block; a safe array
//    has cDims 0;
//  - VT_USERDEFINED refers to a CSymbolTableRecord or CSymbolTableEnum node of the same table
//    (not owned; read and set it with UserNodeOf / SetUserNode);
//  - what cannot be resolved is kUnresolvedVt with a null reference.
// The first level is always embedded in its owner; FreeTypeDescChain frees the levels below.
#pragma once

#include "platform/api/oleauto.h"

namespace tarvik {

class CSymbolTableNode;

// VT_BYREF | VT_VOID: a reference that could not be resolved, or to an unsupported kind.
inline constexpr VARTYPE kUnresolvedVt = VT_BYREF | VT_VOID;
// VT_BYREF | VT_EMPTY: a type that leads back to itself (an alias cycle, or a record that holds
// itself by value), which no declaration can name: the member that has it is left out.
inline constexpr VARTYPE kCyclicVt = VT_BYREF | VT_EMPTY;

// The type tests of the resolved form look at the low 12 bits only.
constexpr VARTYPE BaseVt(VARTYPE vt) {
    return vt & VT_TYPEMASK;
}
constexpr VARTYPE BaseVt(const TYPEDESC& td) {
    return BaseVt(td.vt);
}

// A new heap level holding a shallow copy of src (its pointer, if any, is not followed).
TYPEDESC* NewTypeDescLevel(const TYPEDESC& src);
// A new zero-filled ARRAYDESC block with room for cDims bounds (at least one).
ARRAYDESC* NewArrayDesc(USHORT cDims);

// Frees every heap level below the embedded first level td, and the array blocks and element
// chains met on the way; stops at any kind that owns nothing. Leaves td as VT_EMPTY.
void FreeTypeDescChain(TYPEDESC& td);

// A deep copy of a resolved chain into dst (whose previous chain is not freed).
void CopyTypeDescChain(TYPEDESC& dst, const TYPEDESC& src);

// Whether the type, through its pointer levels and array elements, is kCyclicVt.
bool IsCyclicType(const TYPEDESC& td);

CSymbolTableNode* UserNodeOf(const TYPEDESC& td);
void SetUserNode(TYPEDESC& td, CSymbolTableNode* node);

// A VT_UNKNOWN or VT_DISPATCH that stands for an interface, dispinterface or coclass the type
// information referred to: "IShape*" is VT_PTR to such a level, and that pointer is the
// interface pointer itself, as a plain VT_UNKNOWN is.
void MarkInterfaceReference(TYPEDESC& td);
bool IsInterfaceReference(const TYPEDESC& td);

// Owns one resolved chain embedded in itself; for descriptions built outside a node (tests,
// nested array elements, hand-made ELEMDESCs).
class CTypeDescHolder {
public:
    CTypeDescHolder() : m_td{} {}
    explicit CTypeDescHolder(const TYPEDESC& resolved) : m_td{} {
        CopyTypeDescChain(m_td, resolved);
    }
    CTypeDescHolder(const CTypeDescHolder&) = delete;
    CTypeDescHolder& operator=(const CTypeDescHolder&) = delete;
    ~CTypeDescHolder() { FreeTypeDescChain(m_td); }

    TYPEDESC& Get() { return m_td; }
    const TYPEDESC& Get() const { return m_td; }

private:
    TYPEDESC m_td;
};

} // namespace tarvik
