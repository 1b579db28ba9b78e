/*
 * Builds, copies, frees and inspects resolved type chains. Pointer levels come from new and array
 * blocks from calloc, and freeing keeps the two apart; node references are copied as plain
 * addresses and not followed. Freeing and copying recurse through array elements, so nested arrays
 * are handled by the same functions.
 */
#include "symtab/type_desc.h"

#include <cstdlib>
#include <new>

namespace tarvik {

namespace {

bool OwnsArrayBlock(VARTYPE vt) {
    const VARTYPE base = BaseVt(vt);
    return base == VT_CARRAY || base == VT_SAFEARRAY;
}

void FreeArrayBlock(ARRAYDESC* block) {
    if (!block)
        return;
    FreeTypeDescChain(block->tdescElem);
    std::free(block);
}

} // namespace

TYPEDESC* NewTypeDescLevel(const TYPEDESC& src) {
    return new TYPEDESC(src);
}

ARRAYDESC* NewArrayDesc(USHORT cDims) {
    void* block = std::calloc(1, ArrayDescSize(cDims));
    if (!block)
        throw std::bad_alloc();
    return static_cast<ARRAYDESC*>(block);
}

void FreeTypeDescChain(TYPEDESC& td) {
    TYPEDESC* level = &td;
    while (level) {
        // Read before the level is deleted. It stays null for arrays, whose element chain
        // FreeArrayBlock has already freed, and that ends the loop.
        TYPEDESC* next = nullptr;
        if (BaseVt(*level) == VT_PTR)
            next = level->lptdesc;
        else if (OwnsArrayBlock(level->vt))
            FreeArrayBlock(level->lpadesc);
        if (level != &td)
            delete level;
        level = next;
    }
    // Clearing the first level drops its dangling pointer, so a second call frees nothing.
    td = TYPEDESC{};
}

void CopyTypeDescChain(TYPEDESC& dst, const TYPEDESC& src) {
    dst = src;
    if (BaseVt(src) == VT_PTR) {
        if (src.lptdesc) {
            dst.lptdesc = new TYPEDESC{};
            CopyTypeDescChain(*dst.lptdesc, *src.lptdesc);
        }
    } else if (OwnsArrayBlock(src.vt) && src.lpadesc) {
        const USHORT dims = src.lpadesc->cDims;
        dst.lpadesc = NewArrayDesc(dims);
        dst.lpadesc->cDims = dims;
        for (USHORT i = 0; i < dims; ++i)
            dst.lpadesc->rgbounds[i] = src.lpadesc->rgbounds[i];
        CopyTypeDescChain(dst.lpadesc->tdescElem, src.lpadesc->tdescElem);
    }
}

bool IsCyclicType(const TYPEDESC& td) {
    const TYPEDESC* level = &td;
    // The bound ends the walk even if the levels form a loop; the answer is then false.
    for (int depth = 0; level && depth < 4096; ++depth) {
        // Compared unmasked, because BaseVt would turn kCyclicVt into plain VT_EMPTY.
        if (level->vt == kCyclicVt)
            return true;
        const VARTYPE vt = BaseVt(*level);
        // For a safe array, lptdesc shares its union with lpadesc, and ARRAYDESC starts with
        // tdescElem, so this reaches the element type.
        if (vt == VT_PTR || vt == VT_SAFEARRAY)
            level = level->lptdesc;
        else if (vt == VT_CARRAY)
            level = level->lpadesc ? &level->lpadesc->tdescElem : nullptr;
        else
            return false;
    }
    return false;
}

CSymbolTableNode* UserNodeOf(const TYPEDESC& td) {
    if (BaseVt(td) != VT_USERDEFINED)
        return nullptr;
    return reinterpret_cast<CSymbolTableNode*>(td.lptdesc);
}

void SetUserNode(TYPEDESC& td, CSymbolTableNode* node) {
    td.lptdesc = reinterpret_cast<TYPEDESC*>(node);
}

namespace {
// Kept in the level's otherwise unused reference word.
constexpr HREFTYPE kInterfaceReference = 0x1F;
} // namespace

void MarkInterfaceReference(TYPEDESC& td) {
    // Overwrites the union that also holds the level's pointer, so the level must not own
    // anything.
    td.hreftype = kInterfaceReference;
}

bool IsInterfaceReference(const TYPEDESC& td) {
    const VARTYPE base = BaseVt(td);
    return (base == VT_UNKNOWN || base == VT_DISPATCH) && td.hreftype == kInterfaceReference;
}

} // namespace tarvik
