// The ITypeLib/ITypeInfo objects over a decoded library, and the loading entry used for
// imported libraries.
#pragma once

#include "platform/api/comptr.h"
#include "platform/api/typelib_loader.h"
#include "platform/linux/typelib/typelib_model.h"

#include <memory>
#include <string>

namespace tarvik::typelib {

using SharedLoadOptions = std::shared_ptr<const TypeLibLoadOptions>;

// A library object over the model; path is the file it came from (for imports beside it).
// The options give the process's view and are used again for the library's imports.
ComPtr<ITypeLib> CreateTypeLibObject(std::shared_ptr<const TlbLibrary> library, std::string path,
                                     SharedLoadOptions options);

// Loads a library from a narrow path text, with an optional "\N" resource number; damage as
// for LoadTypeLibWithOptions. fileRead, when given, gets the file that was read (empty when
// none was), whether or not it held a library.
HRESULT LoadTypeLibFromText(const std::string& pathText, const SharedLoadOptions& options,
                            ComPtr<ITypeLib>& library,
                            std::optional<TypeLibDamage>* damage = nullptr,
                            std::string* fileRead = nullptr);

} // namespace tarvik::typelib
