/*
 * Builds type descriptions from the inside out: each function starts from Base and attaches the
 * description it is given, so calls nest, as in Ptr(SafeArray(Base(VT_I4))).
 */
#include "testing/type_desc_builder.h"

#include "symtab/type_desc.h"

namespace tarvik::test {

TYPEDESC Base(VARTYPE vt) {
    TYPEDESC td{};
    td.vt = vt;
    return td;
}

TYPEDESC Ptr(const TYPEDESC& inner) {
    TYPEDESC td = Base(VT_PTR);
    td.lptdesc = NewTypeDescLevel(inner);
    return td;
}

TYPEDESC SafeArray(const TYPEDESC& element) {
    TYPEDESC td = Base(VT_SAFEARRAY);
    td.lpadesc = NewArrayDesc(0);
    // Copies only the top level: anything below it is now shared with the argument, so just one of
    // the two may free it.
    td.lpadesc->tdescElem = element;
    return td;
}

TYPEDESC CArray(const TYPEDESC& element, const std::vector<ULONG>& counts) {
    const auto dims = static_cast<USHORT>(counts.size());
    TYPEDESC td = Base(VT_CARRAY);
    td.lpadesc = NewArrayDesc(dims);
    td.lpadesc->tdescElem = element;
    td.lpadesc->cDims = dims;
    for (USHORT i = 0; i < dims; ++i)
        td.lpadesc->rgbounds[i].cElements = counts[i];
    return td;
}

TYPEDESC User(CSymbolTableNode* node) {
    TYPEDESC td = Base(VT_USERDEFINED);
    SetUserNode(td, node);
    return td;
}

} // namespace tarvik::test
