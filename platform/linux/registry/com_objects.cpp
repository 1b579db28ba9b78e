// Classes and objects through the registry. No server runs on Linux: an object created
// from a registered class stands for that class. It exists when the class's server file
// does, and its IDispatch type information is the default interface of the class's
// coclass, from the type library that the class names.
#include "platform/linux/ole/com_object.h"
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "platform/api/registry.h"
#include "platform/api/registry_typelib.h"
#include "platform/api/winpath.h"

#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);

std::optional<std::string> ReadDefaultValue(HKEY key, const std::string& subkey) {
    LONG size = 0;
    if (RegQueryValue(key, subkey.c_str(), nullptr, &size) != ERROR_SUCCESS || size <= 0)
        return std::nullopt;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    if (RegQueryValue(key, subkey.c_str(), buffer.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(buffer.data());
}

std::string GuidKeyName(const GUID& guid) {
    OLECHAR text[39] = {};
    StringFromGUID2(guid, text, 39);
    return ToAnsi(text);
}

std::optional<GUID> GuidFromText(const std::string& text) {
    GUID guid{};
    if (FAILED(CLSIDFromString(FromAnsi(text).c_str(), &guid)))
        return std::nullopt;
    return guid;
}

// A ProgID names one key directly below the root.
bool IsProgIdText(const std::string& text) {
    return !text.empty() && text.find('\\') == std::string::npos;
}

std::optional<GUID> ClassOfProgId(const std::string& progId) {
    if (!IsProgIdText(progId))
        return std::nullopt;
    if (auto clsid = ReadDefaultValue(HKEY_CLASSES_ROOT, progId + "\\CLSID"))
        return GuidFromText(*clsid);
    return std::nullopt;
}

// ---- Class registrations -----------------------------------------------------------------

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Unquoted(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// A server named without a directory is looked for where Windows keeps its own.
bool ServerFileExists(const std::string& path) {
    if (path.empty())
        return false;
    if (FileExists(ResolveWindowsPath(path)))
        return true;
    const bool bare = path.find_first_of("\\/") == std::string::npos;
    return bare && FileExists(ResolveWindowsPath("C:\\windows\\system32\\" + path));
}

// A local server's value is a command line: the program, possibly quoted, then arguments.
bool LocalServerFileExists(const std::string& commandLine) {
    if (!commandLine.empty() && commandLine.front() == '"') {
        const std::size_t close = commandLine.find('"', 1);
        return close != std::string::npos && ServerFileExists(commandLine.substr(1, close - 1));
    }
    std::size_t end = commandLine.size();
    while (end > 0) {
        if (ServerFileExists(commandLine.substr(0, end)))
            return true;
        const std::size_t space = commandLine.rfind(' ', end - 1);
        if (space == std::string::npos)
            break;
        end = space;
    }
    return false;
}

// The type library that a class names under CLSID\{...}\TypeLib and \Version.
struct ClassTypeLib {
    GUID libraryId{};
    std::optional<TypeLibVersionNumber> version;
};

std::optional<ClassTypeLib> ClassTypeLibOf(HKEY classKey) {
    auto text = ReadDefaultValue(classKey, "TypeLib");
    if (!text)
        return std::nullopt;
    auto libraryId = GuidFromText(*text);
    if (!libraryId)
        return std::nullopt;
    ClassTypeLib lib{*libraryId, std::nullopt};
    if (auto version = ReadDefaultValue(classKey, "Version"); version && !version->empty())
        lib.version = ParseTypeLibVersionKey(*version);
    return lib;
}

// ---- The class's dispatch type information -----------------------------------------------

struct TypeAttrHolder {
    ComPtr<ITypeInfo> info;
    TYPEATTR* attr = nullptr;
    explicit TypeAttrHolder(ComPtr<ITypeInfo> i) : info(std::move(i)) {
        if (info && FAILED(info->GetTypeAttr(&attr)))
            attr = nullptr;
    }
    TypeAttrHolder(const TypeAttrHolder&) = delete;
    TypeAttrHolder& operator=(const TypeAttrHolder&) = delete;
    ~TypeAttrHolder() {
        if (attr)
            info->ReleaseTypeAttr(attr);
    }
};

// The index of the default interface among the class's implemented types: the one marked
// default that is not a source, else the first that is not a source.
std::optional<UINT> DefaultInterfaceIndex(ITypeInfo* coclass, WORD implCount) {
    std::optional<UINT> firstIncoming;
    for (UINT i = 0; i < implCount; ++i) {
        INT flags = 0;
        if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || (flags & IMPLTYPEFLAG_FSOURCE))
            continue;
        if (flags & IMPLTYPEFLAG_FDEFAULT)
            return i;
        if (!firstIncoming)
            firstIncoming = i;
    }
    return firstIncoming;
}

// The dispatch view of an interface: a dispinterface itself, the dispinterface half of a
// dual, or E_NOINTERFACE for an interface that only has a function table.
HRESULT DispatchViewOf(ITypeLib* lib, ComPtr<ITypeInfo> info, ComPtr<ITypeInfo>& view) {
    TypeAttrHolder attr(info);
    if (!attr.attr)
        return TYPE_E_INVDATAREAD;
    if (attr.attr->typekind == TKIND_DISPATCH) {
        view = info;
        return S_OK;
    }
    if (attr.attr->typekind != TKIND_INTERFACE || !(attr.attr->wTypeFlags & TYPEFLAG_FDUAL))
        return E_NOINTERFACE;
    ComPtr<ITypeInfo> dual;
    if (FAILED(lib->GetTypeInfoOfGuid(attr.attr->guid, dual.Put())))
        return E_NOINTERFACE;
    TypeAttrHolder dualAttr(dual);
    if (!dualAttr.attr || dualAttr.attr->typekind != TKIND_DISPATCH)
        return E_NOINTERFACE;
    view = dual;
    return S_OK;
}

HRESULT ClassDispatchTypeInfo(const CLSID& clsid, const ClassTypeLib& classLib,
                              const std::vector<LCID>& locales, ComPtr<ITypeInfo>& out) {
    const auto path = FindTypeLibFileForLocales(classLib.libraryId, classLib.version, locales);
    if (!path)
        return TYPE_E_LIBNOTREGISTERED;
    ComPtr<ITypeLib> lib;
    if (FAILED(LoadTypeLibWithOptions(FileNameToWide(*path).c_str(), RegistryTypeLibLoadOptions(),
                                      lib.Put())))
        return TYPE_E_CANTLOADLIBRARY;
    ComPtr<ITypeInfo> coclass;
    if (FAILED(lib->GetTypeInfoOfGuid(clsid, coclass.Put())))
        return TYPE_E_ELEMENTNOTFOUND;
    TypeAttrHolder attr(coclass);
    if (!attr.attr || attr.attr->typekind != TKIND_COCLASS)
        return TYPE_E_ELEMENTNOTFOUND;
    const auto index = DefaultInterfaceIndex(coclass.Get(), attr.attr->cImplTypes);
    if (!index)
        return E_NOINTERFACE;
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> itf;
    if (FAILED(coclass->GetRefTypeOfImplType(*index, &ref)) ||
        FAILED(coclass->GetRefTypeInfo(ref, itf.Put())))
        return TYPE_E_CANTLOADLIBRARY;
    return DispatchViewOf(lib.Get(), itf, out);
}

// ---- The stand-in object -----------------------------------------------------------------

class RegisteredClassObject final : public tarvik::ole::ComObject<IDispatch> {
public:
    RegisteredClassObject(const CLSID& clsid, std::optional<ClassTypeLib> classLib)
        : m_clsid(clsid), m_classLib(std::move(classLib)) {
        m_hasDispatch = !m_classLib || !DefaultInterfaceIsVtableOnly();
    }

    bool Provides(REFIID riid) const override { return riid == IID_IDispatch && m_hasDispatch; }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo)
            return E_INVALIDARG;
        *pctinfo = m_classLib ? 1 : 0;
        return S_OK;
    }

    // Type information exists for exactly the locales under which the class's library is
    // registered.
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
        if (!ppTInfo)
            return E_INVALIDARG;
        *ppTInfo = nullptr;
        if (iTInfo != 0 || !m_classLib)
            return DISP_E_BADINDEX;
        ComPtr<ITypeInfo> info;
        const HRESULT hr = ClassDispatchTypeInfo(m_clsid, *m_classLib, {lcid}, info);
        if (FAILED(hr))
            return hr;
        *ppTInfo = info.Detach();
        return S_OK;
    }

    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

private:
    ~RegisteredClassObject() override = default;

    // Whether the class's default interface is known to have no dispatch view, looked up
    // with the user's locales as a client would.
    bool DefaultInterfaceIsVtableOnly() const {
        const LCID user = GetUserDefaultLCID();
        ComPtr<ITypeInfo> info;
        return ClassDispatchTypeInfo(m_clsid, *m_classLib, {user, user & 0x3FFu, 0, 0x409}, info) ==
               E_NOINTERFACE;
    }

    CLSID m_clsid;
    std::optional<ClassTypeLib> m_classLib;
    bool m_hasDispatch = true;
};

// S_OK when a server of the asked kinds is registered and its file exists.
HRESULT CheckServer(HKEY classKey, DWORD context) {
    bool registered = false;
    if (context & CLSCTX_INPROC_SERVER) {
        if (auto server = ReadDefaultValue(classKey, "InprocServer32")) {
            registered = true;
            if (ServerFileExists(Unquoted(*server)))
                return S_OK;
        }
    }
    if (context & CLSCTX_LOCAL_SERVER) {
        if (auto server = ReadDefaultValue(classKey, "LocalServer32")) {
            registered = true;
            if (LocalServerFileExists(*server))
                return S_OK;
        }
    }
    return registered ? CO_E_SERVER_EXEC_FAILURE : REGDB_E_CLASSNOTREG;
}

} // namespace

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (!lpszProgID || !lpclsid)
        return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    const std::string progId = ToAnsi(lpszProgID);
    auto clsid = ClassOfProgId(progId);
    if (!clsid && IsProgIdText(progId)) {
        // A version-independent ProgID may name its class only through its current version.
        if (auto current = ReadDefaultValue(HKEY_CLASSES_ROOT, progId + "\\CurVer"))
            clsid = ClassOfProgId(*current);
    }
    if (!clsid)
        return CO_E_CLASSSTRING;
    *lpclsid = *clsid;
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID)
        return E_INVALIDARG;
    *lplpszProgID = nullptr;
    auto progId = ReadDefaultValue(HKEY_CLASSES_ROOT, "CLSID\\" + GuidKeyName(clsid) + "\\ProgID");
    if (!progId || progId->empty())
        return REGDB_E_CLASSNOTREG;
    const std::u16string wide = FromAnsi(*progId);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    *lplpszProgID = copy;
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    UniqueHKey classKey;
    if (RegOpenKey(HKEY_CLASSES_ROOT, ("CLSID\\" + GuidKeyName(rclsid)).c_str(), classKey.Put()) !=
        ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    if (const HRESULT hr = CheckServer(classKey.Get(), dwClsContext); FAILED(hr))
        return hr;
    const auto object = ComPtr<IDispatch>::Adopt(
        new RegisteredClassObject(rclsid, ClassTypeLibOf(classKey.Get())));
    return object->QueryInterface(riid, ppv);
}

HRESULT CreateObjectInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext,
                             REFIID riid, void** ppv) {
    return CoCreateInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
}
