// Hand-made type descriptions, shaped as the reader leaves them once resolved: each level
// below the top is on the heap, and the node or holder that receives the chain frees it.
#pragma once

#include "platform/api/oleauto.h"

#include <vector>

namespace tarvik {
class CSymbolTableNode;
}

namespace tarvik::test {

TYPEDESC Base(VARTYPE vt);
TYPEDESC Ptr(const TYPEDESC& inner);
TYPEDESC SafeArray(const TYPEDESC& element);
// A C array of element with one count per dimension.
TYPEDESC CArray(const TYPEDESC& element, const std::vector<ULONG>& counts);
// A user-defined type resolved to node.
TYPEDESC User(CSymbolTableNode* node);

} // namespace tarvik::test
