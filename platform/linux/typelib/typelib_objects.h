// The ITypeLib/ITypeInfo objects over a decoded library, and the loading entry used for
// imported libraries.
#pragma once

#include "platform/api/comptr.h"
#include "platform/linux/typelib/typelib_model.h"

#include <memory>
#include <string>

// A library object over the model; path is the file it came from (for imports beside it).
ComPtr<ITypeLib> CreateTypeLibObject(std::shared_ptr<const TlbLibrary> library, std::string path,
                                     int processPointerSize);

// LoadTypeLib on a narrow path text, with an optional "\N" resource number.
HRESULT LoadTypeLibFromText(const std::string& pathText, ComPtr<ITypeLib>& library);

// The registry lookup set with SetTypeLibRegistryLookup, or null.
struct ITypeLibRegistryLookup;
ITypeLibRegistryLookup* CurrentTypeLibRegistryLookup();
