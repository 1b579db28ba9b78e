// The component catalogue and the coclass catalogue: which types of a type library to turn
// into a module. Entries hold no interface pointers; each records how to find its type in
// the library again (its GUID, or its index). Filled by CTypeInfoReader::ListComponents.
#pragma once

#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "symtab/string_map.h"

#include <functional>
#include <memory>
#include <string>

namespace tarvik {

// Owned heap copy of a wide string (length plus the terminating zero); see CopyWideString.
using WideStringCopy = std::unique_ptr<OLECHAR[]>;

struct ComponentEntry {
    GUID m_guid{};           // from the TYPEATTR; GUID_NULL for a type without one
    UINT m_index = 0;        // index in the library; 0 for an interface listed through a coclass
    UniqueBstr m_name;       // the type's name (or its ProgID / GUID text when it has none)
    UniqueBstr m_docString;  // may be null
    WideStringCopy m_progId; // ProgID text given when the entry was made; may be empty or null
    UINT m_typeKind = 0;     // TYPEKIND as listed (a dual listed for TKIND_INTERFACE is 3)
    UINT m_implFlags = 0;    // IMPLTYPEFLAGS of the coclass that lists it; 0 when listed directly
};

// Key: the GUID's 38-character registry form, narrow; for a type without a GUID its name.
// Entries are owned by the catalogue; RemoveComponent and ClearComponents free them.
using ComponentCatalogue = CStringMap<std::unique_ptr<ComponentEntry>>;

// Gives 1 when key was present and its entry was freed and removed, 0 otherwise.
int RemoveComponent(ComponentCatalogue& catalogue, const std::string& key);
// Removes (and frees) every entry for which keep gives false; the choice of components that
// the command line's component file and the wizard's component list make.
void KeepComponents(
    ComponentCatalogue& catalogue,
    const std::function<bool(const std::string& key, const ComponentEntry& entry)>& keep);
// Frees every entry and empties the catalogue.
void ClearComponents(ComponentCatalogue& catalogue);
// A new heap copy of text, or null for null.
WideStringCopy CopyWideString(LPCOLESTR text);

} // namespace tarvik
