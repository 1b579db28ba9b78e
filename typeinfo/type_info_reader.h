// The type-information source: loads a type library file or asks an Automation object for
// its type information, and turns what it finds into symbol-table nodes; also lists the
// components of a library. No operation keeps state between calls.
//
// Results are 32-bit codes: 0 for success, otherwise bit 31 set and the low bits the number
// of the string-table message (ReaderFailure / ReaderMessage).
#pragma once

#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "symtab/symtab.h"
#include "typeinfo/component_catalogue.h"

#include <string>

using ReaderResult = DWORD;

enum : UINT {
    MSG_NOT_A_TYPELIB = 1073,        // " cannot be opened, or is not a Type Library"
    MSG_CANNOT_READ_TYPELIB = 1074,  // "; could not read information in Type Library"
    MSG_NO_EXPECTED_TYPEINFO = 1076, // " does not contain the expected type information"
    MSG_NOT_REGISTERED = 1077,       // "Name not registered as an OLE object"
    MSG_CANNOT_CREATE = 1078,        // "Could not create an instance of the object; ..."
    MSG_NO_IDISPATCH = 1079,         // "Does not support the IDispatch interface"
    MSG_NO_DISPATCH_TYPEINFO = 1081, // "Object has no IDispatch type information"
    MSG_IMPROPER_OBJECT = 1082,      // "Improper object type for encapsulation"
    MSG_TYPE_REFERENCE = 1093,       // "; could not retrieve type reference - ..."
};

constexpr ReaderResult ReaderFailure(UINT message) {
    return 0x80000000u | message;
}
constexpr UINT ReaderMessage(ReaderResult code) {
    return code & 0x7FFFFFFFu;
}

// Class lookup and object creation for the Automation path; the default is the platform's
// CLSIDFromProgID and CoCreateInstance. Tests pass stand-ins.
struct ObjectServices {
    HRESULT (*clsidFromProgId)(LPCOLESTR progId, CLSID* clsid) = &CLSIDFromProgID;
    HRESULT(*createInstance)
    (REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) = &CoCreateInstance;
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
    CTypeInfoReader(const CTypeInfoReader&) = delete;
    CTypeInfoReader& operator=(const CTypeInfoReader&) = delete;
    virtual ~CTypeInfoReader() = default;

    // ---- Sources ----

    // Loads the library at path and collects what the two catalogues name. Gives 0, or the
    // code of 1073 when the file cannot be loaded.
    ReaderResult ReadTypeLibFile(LPCOLESTR path, CSymbolTable& table, TYPEKIND loadKind,
                                 const ComponentCatalogue& components,
                                 const ComponentCatalogue& coclasses);
    // Creates appName.objName[.version] and collects its type information (load kind 4).
    ReaderResult ReadAutomationObject(LPCOLESTR appName, LPCOLESTR objName, LPCOLESTR version,
                                      CSymbolTable& table);
    ReaderResult ReadAutomationObject(LPCOLESTR appName, LPCOLESTR objName, LPCOLESTR version,
                                      CSymbolTable& table, const ObjectServices& services);
    // name null: the type's own name.
    ReaderResult ReadDispatchObject(IDispatch* dispatch, LPCOLESTR name, CSymbolTable& table);
    ReaderResult GetDispatchTypeInfo(IDispatch* dispatch, ComPtr<ITypeInfo>& typeInfo);
    ReaderResult CollectObjectType(ITypeInfo* typeInfo, LPCOLESTR name, TYPEKIND loadKind,
                                   CSymbolTable& table);

    // ---- Symbol table construction ----

    // Always gives 0.
    ReaderResult CollectComponents(ITypeLib* typeLib, CSymbolTable& table, TYPEKIND loadKind,
                                   const ComponentCatalogue& components,
                                   const ComponentCatalogue& coclasses);
    ReaderResult CollectCoClassInterfaces(LPCOLESTR fallbackName, ITypeInfo* coclass,
                                          const TYPEATTR& attr, TYPEKIND loadKind,
                                          CSymbolTable& table);
    ReaderResult CollectType(LPCOLESTR fallbackName, ITypeInfo* typeInfo, const TYPEATTR& attr,
                             UINT implFlags, TYPEKIND loadKind, CSymbolTable& table);
    ReaderResult CollectInterface(LPCOLESTR name, ITypeInfo* typeInfo, const TYPEATTR& attr,
                                  UINT implFlags, TYPEKIND loadKind, CSymbolTable& table);
    // out: the node that stands for the type in the table, new or found.
    ReaderResult CollectRecord(ITypeInfo* typeInfo, const TYPEATTR& attr, CSymbolTable& table,
                               CSymbolTableRecord*& node);
    // Always gives 0.
    ReaderResult CollectEnum(ITypeInfo* typeInfo, const TYPEATTR& attr, CSymbolTable& table,
                             CSymbolTableEnum*& node);
    // Rewrites td (a copy of a platform description) in place into the resolved form.
    ReaderResult ResolveTypeDesc(ITypeInfo* typeInfo, int funcKind, TYPEDESC& td,
                                 CSymbolTable& table);

    // Procedure name before it is made unique: for FUNC_STATIC the entry name (one starting
    // with "#" counts as none), else the member name, else "Routine<ordinal>"; otherwise
    // collectionName_[Get|Set]member, with
    // "." turned into "_". A leading "_" becomes "$".
    static std::u16string ProcedureName(LPCOLESTR collectionName, const CSymbolTableFunction& fn,
                                        LPCOLESTR entryName, WORD ordinal);
    // The first of plain, plain1, plain2, ... that the table does not hold.
    static std::string UniqueFunctionKey(CSymbolTable& table, const std::string& plain);

    // ---- Component catalogue ----

    // Adds to the catalogues (callers clear them first). On success hands out the library.
    ReaderResult ListComponents(LPCOLESTR path, TYPEKIND loadKind, ComPtr<ITypeLib>& typeLib,
                                ComponentCatalogue& components, ComponentCatalogue& coclasses);
    ReaderResult ListCoClassInterfaces(LPCOLESTR progId, ITypeInfo* coclass, const TYPEATTR& attr,
                                       TYPEKIND loadKind, ComponentCatalogue& components);
    // Gives 1 when an entry was added, 0 when the type was left out or already catalogued.
    int AddComponent(ComponentCatalogue& catalogue, const TYPEATTR& attr, ITypeInfo* typeInfo,
                     UINT index, UINT typeKind, LPCOLESTR progId, UINT implFlags);

private:
    ReaderResult CollectFunction(LPCOLESTR name, ITypeInfo* typeInfo, const FUNCDESC& fd,
                                 UINT implFlags, CSymbolTable& table);
    ReaderResult ResolveInto(ITypeInfo* typeInfo, int funcKind, const TYPEDESC& source,
                             TYPEDESC& target, CSymbolTable& table, int arrayNesting);
    ReaderResult ResolveArray(ITypeInfo* context, int funcKind, const TYPEDESC& source,
                              TYPEDESC& target, CSymbolTable& table, int arrayNesting);
    ReaderResult ResolveReference(ITypeInfo* referenced, const TYPEATTR& attr, int funcKind,
                                  VARTYPE vt, TYPEDESC& target, CSymbolTable& table);
};
