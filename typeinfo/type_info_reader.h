// Failures: each Read* and ListComponents gives a ReadResult; the steps inside, a ReaderError.
//
// The type-information source: loads a type library file or asks an Automation object for
// its type information, and turns what it finds into symbol-table nodes; also lists the
// components of a library. No operation keeps state between calls: what a read meets on the
// way (unreadable types, missing imports, where a library is damaged) is in its ReadResult.
#pragma once

#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "platform/api/typelib_loader.h"
#include "symtab/symtab.h"
#include "typeinfo/component_catalogue.h"
#include "typeinfo/reader_error.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

// An imported library that could not be loaded during a read, the library that imports it,
// and how many references to its types were left without their type.
struct MissingImport {
    std::string m_library;
    std::string m_importedBy;
    int m_references = 0;
    // A file found for the library that did not load (not a library); empty when none was.
    std::string m_unloadableFile;
};

// A type whose members could not all be read during a read (damage that shows only when the
// type is read, or a base type in a library that could not be loaded): its name and the index
// of the first member that could not be read. The members from there on were left out.
struct UnreadableType {
    std::string m_type;
    UINT m_member = 0;
};

// A type that leads back to itself, which no declaration can name, and the member of a record
// or function that has it (left out of the module).
struct CyclicType {
    std::string m_type;
    std::string m_member;
    bool m_aliasCycle = false; // an alias chain that comes back; else a record holding itself
};

// What one read gives: the reason it failed (None when it did not), and what it met on the way.
struct ReadResult {
    ReaderError error = ReaderError::None;
    std::vector<UnreadableType> unreadable;
    std::vector<MissingImport> missingImports;
    std::vector<CyclicType> cyclicTypes;
    // NotATypeLibrary: where the library was found damaged, when the loader could place it, or
    // the first name of no characters that collection met.
    std::optional<TypeLibDamage> damage;
    // The files the read read: the library's, then those of the imports it loaded, each once
    // (as far as the platform's services tell).
    std::vector<std::string> filesRead;

    bool Succeeded() const { return error == ReaderError::None; }
};

// Class lookup and object creation for the Automation path; the default is the platform's
// CLSIDFromProgID and CoCreateInstance. Tests pass stand-ins.
struct ObjectServices {
    HRESULT (*m_clsidFromProgId)(LPCOLESTR progId, CLSID* clsid) =
        [](LPCOLESTR progId, CLSID* clsid) { return CLSIDFromProgID(progId, clsid); };
    HRESULT(*m_createInstance)
    (REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
     void** object) = &CreateObjectInstance;
};

// The ProgID text is composed in a buffer of this many wide characters, terminator included.
inline constexpr std::size_t kProgIdBufferChars = 260;
// A numbered procedure name turned back into a wide string holds at most this many characters.
inline constexpr std::size_t kMaxProcNameChars = 259;
// DLL entry names are built in a buffer of this many characters.
inline constexpr std::size_t kDllEntryBufferChars = 256;

class CTypeInfoReader {
public:
    CTypeInfoReader() = default;
    // Type libraries are loaded with these options (in the program: the registry's).
    explicit CTypeInfoReader(TypeLibLoadOptions loadOptions)
        : m_loadOptions(std::move(loadOptions)) {}
    CTypeInfoReader(const CTypeInfoReader&) = delete;
    CTypeInfoReader& operator=(const CTypeInfoReader&) = delete;
    virtual ~CTypeInfoReader() = default;

    // ---- Sources ----

    // Loads the library at path and collects what the two catalogues name. Fails only with
    // NotATypeLibrary, when the file cannot be loaded (with the damage, when it was placed).
    [[nodiscard]] ReadResult ReadTypeLibFile(LPCOLESTR path, CSymbolTable& table, TYPEKIND loadKind,
                                             const ComponentCatalogue& components,
                                             const ComponentCatalogue& coclasses);
    // The same for a library already loaded from path.
    [[nodiscard]] ReadResult ReadTypeLib(ITypeLib* typeLib, CSymbolTable& table, TYPEKIND loadKind,
                                         const ComponentCatalogue& components,
                                         const ComponentCatalogue& coclasses);
    // Creates appName.objName[.version] and collects its type information (load kind 4).
    [[nodiscard]] ReadResult ReadAutomationObject(LPCOLESTR appName, LPCOLESTR objName,
                                                  LPCOLESTR version, CSymbolTable& table);
    [[nodiscard]] ReadResult ReadAutomationObject(LPCOLESTR appName, LPCOLESTR objName,
                                                  LPCOLESTR version, CSymbolTable& table,
                                                  const ObjectServices& services);
    // name null: the type's own name.
    [[nodiscard]] ReadResult ReadDispatchObject(IDispatch* dispatch, LPCOLESTR name,
                                                CSymbolTable& table);
    // Collects one type as a library read collects each catalogued one.
    [[nodiscard]] ReadResult ReadType(ITypeInfo* typeInfo, TYPEKIND loadKind, CSymbolTable& table);
    ReaderError GetDispatchTypeInfo(IDispatch* dispatch, ComPtr<ITypeInfo>& typeInfo);
    ReaderError CollectObjectType(ITypeInfo* typeInfo, LPCOLESTR name, TYPEKIND loadKind,
                                  CSymbolTable& table);

    // ---- Symbol table construction ----

    // Always gives None.
    ReaderError CollectComponents(ITypeLib* typeLib, CSymbolTable& table, TYPEKIND loadKind,
                                  const ComponentCatalogue& components,
                                  const ComponentCatalogue& coclasses);
    ReaderError CollectCoClassInterfaces(LPCOLESTR fallbackName, ITypeInfo* coclass,
                                         const TYPEATTR& attr, TYPEKIND loadKind,
                                         CSymbolTable& table);
    ReaderError CollectType(LPCOLESTR fallbackName, ITypeInfo* typeInfo, const TYPEATTR& attr,
                            UINT implFlags, TYPEKIND loadKind, CSymbolTable& table);
    ReaderError CollectInterface(LPCOLESTR name, ITypeInfo* typeInfo, const TYPEATTR& attr,
                                 UINT implFlags, TYPEKIND loadKind, CSymbolTable& table);
    // out: the node that stands for the type in the table, new or found.
    ReaderError CollectRecord(ITypeInfo* typeInfo, const TYPEATTR& attr, CSymbolTable& table,
                              CSymbolTableRecord*& node);
    // Always gives None.
    ReaderError CollectEnum(ITypeInfo* typeInfo, const TYPEATTR& attr, CSymbolTable& table,
                            CSymbolTableEnum*& node);
    // Rewrites td (a copy of a platform description) in place into the resolved form.
    ReaderError ResolveTypeDesc(ITypeInfo* typeInfo, int funcKind, TYPEDESC& td,
                                CSymbolTable& table);

    // Procedure name before it is made unique: for FUNC_STATIC the entry name (one starting
    // with "#" counts as none), else the member name, else "Routine<ordinal>"; otherwise
    // collectionName_[Get|Set]member, with
    // "." turned into "_". A leading "_" becomes "$".
    static OleString ProcedureName(LPCOLESTR collectionName, const CSymbolTableFunction& fn,
                                        LPCOLESTR entryName, WORD ordinal);
    // The first of plain, plain1, plain2, ... that the table does not hold.
    static std::string UniqueFunctionKey(CSymbolTable& table, std::string plain);

    // ---- Component catalogue ----

    // Adds to the catalogues (callers clear them first). On success hands out the library.
    [[nodiscard]] ReadResult ListComponents(LPCOLESTR path, TYPEKIND loadKind,
                                            ComPtr<ITypeLib>& typeLib,
                                            ComponentCatalogue& components,
                                            ComponentCatalogue& coclasses);
    ReaderError ListCoClassInterfaces(LPCOLESTR progId, ITypeInfo* coclass, const TYPEATTR& attr,
                                      TYPEKIND loadKind, ComponentCatalogue& components);
    // Gives 1 when an entry was added, 0 when the type was left out or already catalogued.
    int AddComponent(ComponentCatalogue& catalogue, const TYPEATTR& attr, ITypeInfo* typeInfo,
                     UINT index, UINT typeKind, LPCOLESTR progId, UINT implFlags);

private:
    // Points the reader's notes at one read's result for the read's duration.
    class NotesScope {
    public:
        NotesScope(CTypeInfoReader& reader, ReadResult& result)
            : m_reader(reader), m_outer(std::exchange(reader.m_notes, &result)) {}
        NotesScope(const NotesScope&) = delete;
        NotesScope& operator=(const NotesScope&) = delete;
        ~NotesScope() { m_reader.m_notes = m_outer; }

    private:
        CTypeInfoReader& m_reader;
        ReadResult* m_outer;
    };

    TypeLibLoadOptions m_loadOptions;
    // The result of the read under way, where its steps note what they meet; null between
    // reads, so that nothing is kept from one read to the next.
    ReadResult* m_notes = nullptr;

    // LoadTypeLibWithOptions, keeping where a damaged library failed in result.
    ReaderError LoadTypeLibFile(LPCOLESTR path, ComPtr<ITypeLib>& library, ReadResult& result);
    ReaderError CollectLibrary(ITypeLib* typeLib, CSymbolTable& table, TYPEKIND loadKind,
                               const ComponentCatalogue& components,
                               const ComponentCatalogue& coclasses);
    ReaderError CollectDispatchObject(IDispatch* dispatch, LPCOLESTR name, CSymbolTable& table);
    ReaderError CollectAutomationObject(LPCOLESTR appName, LPCOLESTR objName, LPCOLESTR version,
                                        CSymbolTable& table, const ObjectServices& services);
    ReaderError ListLibrary(ITypeLib* library, TYPEKIND loadKind, ComponentCatalogue& components,
                            ComponentCatalogue& coclasses);

    // Counts a reference of context that failed because its library could not be loaded.
    void NoteMissingImport(ITypeInfo* context, HREFTYPE href);
    void NoteMissingImplementedType(ITypeInfo* typeInfo, UINT index);
    void NoteUnreadableType(ITypeInfo* typeInfo, UINT member);
    // Notes where an empty name was met, unless one was met before.
    void NoteEmptyName(ITypeInfo* typeInfo, TypeLibPart part, std::optional<UINT> function,
                       std::optional<UINT> variable);
    // A variable's name and documentation; an empty name is noted and left out.
    void FetchVariableDocumentation(ITypeInfo* typeInfo, UINT index, MEMBERID memid,
                                    UniqueBstr& name, UniqueBstr& doc, DWORD& helpContext,
                                    UniqueBstr& helpFile);

    ReaderError CollectFunction(LPCOLESTR name, ITypeInfo* typeInfo, UINT index, const FUNCDESC& fd,
                                UINT implFlags, const GUID& interfaceIid, CSymbolTable& table);
    ReaderError ResolveInto(ITypeInfo* typeInfo, int funcKind, const TYPEDESC& source,
                            TYPEDESC& target, CSymbolTable& table, int arrayNesting);
    // A cycle met while resolving the type of a member: noted with the member's name.
    void NoteCycle(const std::string& type, bool aliasCycle);
    void NameCycleMember(const TYPEDESC& resolved, const std::string& member);
    ReaderError ResolveArray(ITypeInfo* context, int funcKind, const TYPEDESC& source,
                             TYPEDESC& target, CSymbolTable& table, int arrayNesting);
    ReaderError ResolveReference(ITypeInfo* referenced, const TYPEATTR& attr, int funcKind,
                                 VARTYPE vt, TYPEDESC& target, CSymbolTable& table,
                                 bool byValue);
};

} // namespace tarvik
