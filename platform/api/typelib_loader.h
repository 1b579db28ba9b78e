// Settings of the type-library reader behind LoadTypeLib: the pointer size of the process it
// imitates, how imported libraries are found through the registry, and how a path given to
// LoadTypeLib becomes a file of this system.
#pragma once

#include "platform/api/oleauto.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Finds the file of a registered type library. An empty result means "not registered".
struct ITypeLibRegistryLookup {
    virtual ~ITypeLibRegistryLookup() = default;
    virtual std::string FindTypeLibPath(const GUID& libraryId, WORD major, WORD minor,
                                        LCID lcid) = 0;
};

// The lookup used for imported libraries; not owned, must outlive its use. Null (the
// default) means no registry: imports are then found by their file name only.
void SetTypeLibRegistryLookup(ITypeLibRegistryLookup* lookup);

// The pointer size, in bytes, of the process whose view of type information the reader
// gives: 8 (the default) or 4. It sets oVft units, dispinterface vtable sizes, PARAMDESCEX
// sizes and the widening of interface sizes in libraries of the other bitness. Other values
// are ignored.
void SetTypeLibPointerSize(int bytes);
int TypeLibPointerSize();

// Maps the file part of a path given to LoadTypeLib (resource number already removed) to
// a file of this system, e.g. a Windows path to a file of a Wine prefix. An empty function
// (the default) takes the path as it is.
using TypeLibPathResolver = std::function<std::string(const std::string&)>;
void SetTypeLibPathResolver(TypeLibPathResolver resolver);

// Folders searched for a library named without a folder (a bare "stdole2.tlb", as imports
// record it) when it is not in the current directory: the counterpart of the system
// directory. By default: the folders of TARVIK_TYPELIB_PATH (':'-separated), the Wine
// prefix's C:\windows\system32 (through the path resolver, when one is set) and the
// folders where Wine installs its own libraries. std::nullopt gives back the default.
void SetTypeLibSystemDirectories(std::optional<std::vector<std::string>> directories);
std::vector<std::string> TypeLibSystemDirectories();
