// What a resolved type description refers to beneath its pointer and array levels: the
// records and support-library types that a declaration of it needs in scope.
#pragma once

#include "platform/api/oleauto.h"
#include "symtab/symtab.h"

#include <functional>

namespace tarvik {

// The support library's GUID: a record of this name is never written as a derived type,
// and references to it name the support library's type.
bool IsSupportGuidRecord(const CSymbolTableNode* node);

struct TypeNeeds {
    const CSymbolTableRecord* record = nullptr; // a derived type of the types module
    bool windowsTypes = false;                  // VARIANT or GUID of the support library
};

// Looks through pointer, safe-array and fixed-size-array levels.
TypeNeeds NeedsOfType(const TYPEDESC& type);

// Calls visit for each record held by value: directly or as the element of fixed-size arrays.
void ForEachRecordByValue(const TYPEDESC& type,
                          const std::function<void(const CSymbolTableRecord&)>& visit);

} // namespace tarvik
