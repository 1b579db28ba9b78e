/*
 * Walks a type description down its levels to find which records and support-library types it
 * refers to. NeedsOfType descends through pointers and arrays to the base type, while
 * ForEachRecordByValue stops at a pointer or safe array and so reports only records stored inline.
 * A record named GUID counts as a support-library type in the first walk, but the second still
 * passes it to visit.
 */
#include "generator/type_walk.h"

#include "symtab/type_desc.h"

namespace tarvik {

bool IsSupportGuidRecord(const CSymbolTableNode* node) {
    const auto* record = node ? node->As<CSymbolTableRecord>() : nullptr;
    return record && ToAnsi(record->m_name.Get()) == "GUID";
}

namespace {

// The next level below td, or null when td is a base type.
const TYPEDESC* InnerLevel(const TYPEDESC& td) {
    switch (BaseVt(td)) {
    case VT_PTR:
        return td.lptdesc;
    case VT_SAFEARRAY:
    case VT_CARRAY:
        return td.lpadesc ? &td.lpadesc->tdescElem : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

TypeNeeds NeedsOfType(const TYPEDESC& type) {
    const TYPEDESC* td = &type;
    // A pointer to a fixed-size array of VARIANT goes VT_PTR, VT_CARRAY, VT_VARIANT and ends by
    // setting windowsTypes.
    while (const TYPEDESC* inner = InnerLevel(*td))
        td = inner;
    TypeNeeds needs;
    if (BaseVt(*td) == VT_VARIANT) {
        needs.windowsTypes = true;
    } else if (BaseVt(*td) == VT_USERDEFINED) {
        const CSymbolTableNode* node = UserNodeOf(*td);
        if (IsSupportGuidRecord(node))
            needs.windowsTypes = true;
        else if (node)
            needs.record = node->As<CSymbolTableRecord>();
    }
    return needs;
}

void ForEachRecordByValue(const TYPEDESC& type,
                          const std::function<void(const CSymbolTableRecord&)>& visit) {
    const TYPEDESC* td = &type;
    while (BaseVt(*td) == VT_CARRAY && td->lpadesc)
        td = &td->lpadesc->tdescElem;
    if (BaseVt(*td) != VT_USERDEFINED)
        return;
    const CSymbolTableNode* node = UserNodeOf(*td);
    if (const auto* record = node ? node->As<CSymbolTableRecord>() : nullptr)
        visit(*record);
}

} // namespace tarvik
