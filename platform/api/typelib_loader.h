// How the type-library reader reads: the pointer size of the process whose view it gives,
// how imported libraries are found through the registry, how a path given to it becomes a
// file of this system, and where libraries named without a folder are looked for. The
// options are passed with each load and travel with the library to the imports it loads.
#pragma once

#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Finds the file of a registered type library. An empty result means "not registered".
struct ITypeLibRegistryLookup {
    virtual ~ITypeLibRegistryLookup() = default;
    virtual std::string FindTypeLibPath(const GUID& libraryId, WORD major, WORD minor,
                                        LCID lcid) = 0;
};

// Maps the file part of a path given to the reader (resource number already removed) to a
// file of this system, e.g. a Windows path to a file of a Wine prefix.
using TypeLibPathResolver = std::function<std::string(const std::string&)>;

struct TypeLibLoadOptions {
    // The pointer size, in bytes, of the process whose view of type information the reader
    // gives: 8 or 4. It sets oVft units, dispinterface vtable sizes, PARAMDESCEX sizes and
    // the widening of interface sizes in libraries of the other bitness.
    int pointerSize = 8;
    // Finds imported libraries by their registration; null: by their file name only.
    std::shared_ptr<ITypeLibRegistryLookup> registryLookup;
    // Empty: paths are taken as they are.
    TypeLibPathResolver pathResolver;
    // Folders searched for a library named without a folder (a bare "stdole2.tlb", as
    // imports record it) when it is not in the current directory: the counterpart of the
    // system directory. Nothing: DefaultTypeLibSystemDirectories.
    std::optional<std::vector<std::string>> systemDirectories;
};

// The folders of TARVIK_TYPELIB_PATH (':'-separated), the Wine prefix's C:\windows\system32
// (through the options' path resolver, when there is one) and the folders where Wine
// installs its own libraries.
std::vector<std::string> DefaultTypeLibSystemDirectories(const TypeLibLoadOptions& options);

// The structure of a library file that failed the reader's checks.
enum class TypeLibPart {
    Header,
    SegmentDirectory,
    TypeInfoOffsets,
    TypeInfoRecord,
    ImportInfo,
    ImportFile,
    Name,
    String,
    Guid,
    TypeDesc,
    ArrayDesc,
    Value,
    MemberBlock,
    FunctionRecord,
    ParameterRecord,
    VariableRecord,
    ImplementedTypeList,
    ParameterName,
};

// What was wrong with it.
enum class TypeLibFault {
    OutOfBounds,      // it, or a part of it, lies outside the table or file that holds it
    BadCount,         // a count is negative or larger than the table it counts in
    BadMarker,        // a marker word does not hold its fixed value
    BadOffset,        // an offset is negative, unaligned or beyond any table
    UnknownKind,      // a kind that no type has
    BadLength,        // a record's length does not fit its block or its own fields
    LoopsOrNests,     // a type description refers back to itself or nests too deeply
    NothingPointedTo, // a pointer, array or user type given inline, without its description
    ListTooShort,     // a list ends before its count
    Overlaps,         // it overlaps what other types read, more than the file could hold
    EmptyName,        // a name of no characters, which no declaration can have
};

// Where the reader found a library damaged, as far as it can tell: the structure, the type
// (its index and, once read, its name) and the member it belongs to, and its offset from the
// start of the file.
struct TypeLibDamage {
    TypeLibPart part = TypeLibPart::Header;
    TypeLibFault fault = TypeLibFault::OutOfBounds;
    std::optional<std::uint32_t> typeIndex;
    std::string typeName;
    std::optional<std::uint32_t> functionIndex; // of the type
    std::optional<std::uint32_t> variableIndex; // of the type
    std::optional<std::int64_t> offset;
};

// LoadTypeLib with these options: a type-library file or the TYPELIB resource of a PE file
// ("lib.dll\2" names resource 2). E_INVALIDARG for a pointer size other than 4 or 8. When
// damage is not null it is set to where a damaged library failed, if the reader can tell,
// and else to nothing.
HRESULT LoadTypeLibWithOptions(LPCOLESTR szFile, const TypeLibLoadOptions& options,
                               ITypeLib** pptlib,
                               std::optional<TypeLibDamage>* damage = nullptr);

// When href of info cannot be resolved because the library it is imported from could not
// be loaded: that library's file name as the importing library records it. Empty for any
// other failure, for a reference that resolves, and for type infos of another reader.
std::string MissingImportOfReference(ITypeInfo* info, HREFTYPE href);

// For such a reference: the file found for the library it is imported from that was read but
// did not load (not a type library, or a damaged one); empty when no file was found.
std::string UnloadableImportOfReference(ITypeInfo* info, HREFTYPE href);

// The files library was read from, its own first, then those of the imports it has loaded so
// far (and of files found for an import that did not load), each once. Empty when the
// services do not tell.
std::vector<std::string> TypeLibFilesRead(ITypeLib* library);

// The numbers of the TYPELIB resources of the program file at path (none when it holds no
// type library); nothing when the file is not a program file or cannot be read.
std::optional<std::vector<unsigned>> TypeLibResourcesOfFile(const std::string& path);
