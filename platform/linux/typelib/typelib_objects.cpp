// ITypeLib and ITypeInfo over the decoded model. A dual interface is stored once and shown
// in two views: the dispatch view (every function of the interface chain, rewritten as
// dispatch members) and the interface view (the own vtable functions as stored).
#include "platform/linux/typelib/typelib_objects.h"
#include "platform/linux/ole/com_object.h"
#include "platform/api/typelib_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <memory_resource>
#include <optional>
#include <vector>

namespace tarvik::typelib {

namespace {

// The reference by which each view of a dual interface names the other. RefTypeInfo must test for
// it before it looks at levels, because it is also greater than kLevelUnit.
constexpr HREFTYPE kOtherViewHref = 0xFFFFFFFE;
// Added to a reference to ask for the interface view of a dual type. The references looked up here
// keep their two low bits for marks: 0x64 is a local type, 0x65 the import record at 0x64, and
// 0x66 and 0x67 are the same two with the interface view wanted.
constexpr HREFTYPE kInterfaceViewBit = 0x2;
// The top byte of a reference counts the bases to climb before the rest is looked up: 0x02000064
// means reference 0x64 as the base of the base knows it. With at most kMaxChainDepth levels the
// byte stays at 0x20 or below, clear of kOtherViewHref.
constexpr HREFTYPE kLevelUnit = 0x01000000;
// Bounds each walk over bases, aliases and references, so that damaged or circular libraries end
// in an error and not in endless recursion.
constexpr int kMaxChainDepth = 32;

// Which side of a stored type an object shows. Plain is for every type that is not a dual dispatch
// type; MakeTypeInfo makes the choice and it stays fixed for the life of the object.
enum class TypeView { Plain, DispatchOfDual, InterfaceOfDual };

// Null means either no text or no memory, so a caller that must tell them apart has to test s as
// well. A text that is present but empty gives a BSTR of length zero, not null.
BSTR AllocBstr(const TlbText& s) {
    if (!s)
        return nullptr;
    const BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(s.size()));
    if (text)
        s.DecodeTo(text);
    return text;
}

// A null out means that the caller does not want this text, and then nothing is allocated. A text
// that is none stores null.
void SetBstr(BSTR* out, const TlbText& s) {
    if (out)
        *out = AllocBstr(s);
}

// The types whose size is that of a pointer, and which therefore grow from 4 to 8 bytes when a
// 32-bit library is read in a 64-bit process (see WidenedLayout).
bool IsPointerLike(VARTYPE vt) {
    switch (vt) {
    case VT_PTR:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_SAFEARRAY:
    case VT_LPSTR:
    case VT_LPWSTR:
    case VT_INT_PTR:
    case VT_UINT_PTR:
        return true;
    default:
        return false;
    }
}

struct Layout {
    ULONG size = 0;
    WORD alignment = 0;
};

// Leaves out in a state that VariantClear accepts on every path, failures included, since the slot
// that holds it is already chained for clearing when this runs.
HRESULT MakeVariant(const TlbValue& value, VARIANT& out) {
    VariantInit(&out);
    if (value.bad)
        return DISP_E_BADVARTYPE;
    out.vt = value.vt;
    if (value.vt == VT_BSTR) {
        out.bstrVal = AllocBstr(value.text);
        // A null BSTR is a valid value when no text is stored; only a text that is present and
        // still gave null means that memory ran out.
        if (value.text && !out.bstrVal)
            return E_OUTOFMEMORY;
        return S_OK;
    }
    // The members of the union share their first byte, so on a little-endian machine the low bytes
    // of bits are read back through whichever member vt selects: bits 5 with VT_I2 reads as iVal
    // 5.
    out.ullVal = value.bits;
    return S_OK;
}

// Owns everything a handed-out description points to: the description itself and, carved
// from a block inside the storage (heap blocks only when that is full), the levels, arrays
// and default values it refers to. A released storage is emptied and handed out again (see
// DescPool), so that a description costs no allocation of its own.
class DescStorage {
public:
    DescStorage() : m_arena(m_initial, sizeof m_initial) {}
    // The arena points into m_initial and callers hold addresses inside the object, so a storage
    // must stay where it was made. DescMap therefore holds it through a unique_ptr, and only the
    // pointer moves between maps and pool.
    DescStorage(const DescStorage&) = delete;
    DescStorage& operator=(const DescStorage&) = delete;
    // The arena gives back its memory without running any destructor, so the BSTRs that the values
    // own must be freed here, before the members go.
    ~DescStorage() { ClearValues(); }

    // Back to the state of a new storage; keeps the inline block.
    void Reset() {
        // The value slots lie in the arena, so they have to be cleared before the arena is
        // released.
        ClearValues();
        m_arena.release();
        // The descriptions are blanked because the builders write only the fields that apply; a
        // reused storage would otherwise show remains of the description it held before.
        func = FUNCDESC{};
        var = VARDESC{};
        attr = TYPEATTR{};
    }

    // Copies a type tree level by level into the arena. hrefAdd is added to each user-defined
    // reference however deep it lies: a pointer to type 0x64 in a function inherited from the
    // direct base, with hrefAdd 0x01000000, comes out as a pointer to 0x01000064. VT_PTR,
    // VT_SAFEARRAY and VT_CARRAY nodes must have their inner set.
    void FillTypeDesc(TYPEDESC& out, const TlbTypeDesc& in, HREFTYPE hrefAdd) {
        out.vt = in.vt;
        switch (in.vt) {
        case VT_PTR:
        case VT_SAFEARRAY:
            out.lptdesc = NewZeroed<TYPEDESC>(1);
            FillTypeDesc(*out.lptdesc, *in.inner, hrefAdd);
            break;
        case VT_CARRAY:
            out.lpadesc = NewArrayDesc(in, hrefAdd);
            break;
        case VT_USERDEFINED:
            out.hreftype = in.href + hrefAdd;
            break;
        default:
            out.lptdesc = nullptr;
            break;
        }
    }

    // out is set even when the value cannot be made; the slot belongs to the storage by then and
    // goes with it.
    HRESULT NewParamDescEx(const TlbValue& value, int pointerSize, PARAMDESCEX*& out) {
        PARAMDESCEX& p = NewValueSlot();
        // The size of a PARAMDESCEX in the process being served, not in the one running this code:
        // the count padded to 8 bytes plus a VARIANT, so 8 + 24 = 32 with 8-byte pointers and 8 +
        // 16 = 24 with 4-byte ones.
        p.cBytes = pointerSize == 8 ? 32 : 24;
        out = &p;
        return MakeVariant(value, p.varDefaultValue);
    }

    // Takes a whole default-value slot and uses just its VARIANT, so that constants and default
    // values hang on one chain and are cleared by the same walk.
    HRESULT NewValue(const TlbValue& value, VARIANT*& out) {
        VARIANT& v = NewValueSlot().varDefaultValue;
        out = &v;
        return MakeVariant(value, v);
    }

    // At least one element is made, so a function without parameters still gets a valid array
    // pointer beside its count of 0.
    ELEMDESC* NewElemDescs(std::size_t count) { return NewZeroed<ELEMDESC>(count ? count : 1); }

    // A storage serves one description at a time, and the address of the member used is what the
    // caller gets and later releases. TypeInfoObject files the storage under that address.
    FUNCDESC func{};
    VARDESC var{};
    TYPEATTR attr{};

private:
    // A default value or constant, chained so that the storage can clear them all.
    struct ValueSlot {
        PARAMDESCEX desc;
        ValueSlot* next;
    };

    // For plain structures only, for which all zero bytes are a valid start: no constructor is run
    // here, and no destructor when the arena is released.
    template <class T>
    T* NewZeroed(std::size_t count) {
        void* block = m_arena.allocate(sizeof(T) * count, alignof(T));
        std::memset(block, 0, sizeof(T) * count);
        return static_cast<T*>(block);
    }

    PARAMDESCEX& NewValueSlot() {
        ValueSlot* slot = NewZeroed<ValueSlot>(1);
        // The VARIANT is made valid before the slot is linked, so that ClearValues can run over it
        // even if filling it in fails.
        VariantInit(&slot->desc.varDefaultValue);
        slot->next = m_values;
        m_values = slot;
        return slot->desc;
    }

    void ClearValues() {
        for (ValueSlot* slot = m_values; slot; slot = slot->next)
            VariantClear(&slot->desc.varDefaultValue);
        // Without this a later call, such as the destructor after Reset, would walk slots whose
        // memory the arena has already taken back.
        m_values = nullptr;
    }

    // The bounds follow the header in one block, so the size depends on the number of dimensions
    // and NewZeroed cannot be used. The element type may itself need further levels, which
    // FillTypeDesc takes from the same arena.
    ARRAYDESC* NewArrayDesc(const TlbTypeDesc& in, HREFTYPE hrefAdd) {
        const std::size_t bytes = ArrayDescSize(static_cast<USHORT>(in.bounds.size()));
        void* block = m_arena.allocate(bytes, alignof(std::max_align_t));
        std::memset(block, 0, bytes);
        auto* desc = new (block) ARRAYDESC{};
        desc->cDims = static_cast<USHORT>(in.bounds.size());
        for (std::size_t d = 0; d < in.bounds.size(); ++d)
            desc->rgbounds[d] = in.bounds[d];
        FillTypeDesc(desc->tdescElem, *in.inner, hrefAdd);
        return desc;
    }

    // Room for a description of a dozen parameters with a few pointer levels each.
    alignas(std::max_align_t) std::byte m_initial[512];
    std::pmr::monotonic_buffer_resource m_arena;
    ValueSlot* m_values = nullptr;
};

using DescMap = std::map<void*, std::unique_ptr<DescStorage>>;

// Emptied storages of released descriptions, in their map nodes, shared by the type infos of
// one library: getting and releasing descriptions one after another reuses the same few.
class DescPool {
public:
    // The node handed out is empty of content and its key has no meaning yet; Remember sets the
    // key once the description is built. The most recently released storage is taken first, and
    // the lock covers the list alone, not the making of a new storage.
    DescMap::node_type Take() {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                DescMap::node_type node = std::move(m_free.back());
                m_free.pop_back();
                return node;
            }
        }
        DescMap fresh;
        // The standard library offers no way to make a map node by itself, so one is inserted into
        // a temporary map under a null key and taken out again.
        return fresh.extract(fresh.emplace(nullptr, std::make_unique<DescStorage>()).first);
    }

    // The node must hold a storage, since it is used without a test. When the list is full, the
    // node is not stored and its storage is freed with it.
    void Give(DescMap::node_type node) {
        // Done before the lock is taken: freeing the strings of the values needs no protection, as
        // the node belongs to this call alone.
        node.mapped()->Reset();
        const std::lock_guard lock(m_mutex);
        if (m_free.size() < kKept)
            m_free.push_back(std::move(node));
    }

private:
    // Limits the memory that stays behind after a caller has held many descriptions at once: of
    // 100 released together, 64 are kept and 36 freed.
    static constexpr std::size_t kKept = 64;
    std::mutex m_mutex;
    std::vector<DescMap::node_type> m_free;
};

class TypeInfoObject;

// An import that failed to load: its file name as the importing library records it, and a file
// found for it that was read but is not a library (empty when none was found).
struct ImportFailure {
    std::string recordedName;
    std::string unloadableFile;
};

// Holds what all type infos of one library share: the decoded model, the imports loaded so far and
// the pool of storages. Each type info keeps a reference to this object, so the texts and records
// they point at live as long as any of them does.
class TypeLibObject final : public tarvik::ole::ComObject<ITypeLib> {
public:
    TypeLibObject(std::shared_ptr<const TlbLibrary> data, std::string path, SharedLoadOptions options)
        : m_data(std::move(data)), m_path(std::move(path)), m_options(std::move(options)) {}

    bool Provides(REFIID riid) const override { return riid == IID_ITypeLib; }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(m_data->TypeCount()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override;
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
        if (!pTKind)
            return E_INVALIDARG;
        if (index >= m_data->TypeCount())
            return TYPE_E_ELEMENTNOTFOUND;
        *pTKind = m_data->TypeAt(index).kind;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTInfo) override {
        if (!ppTInfo)
            return E_INVALIDARG;
        *ppTInfo = nullptr;
        const auto index = IndexOfGuid(guid);
        if (!index)
            return TYPE_E_ELEMENTNOTFOUND;
        // Passing through GetTypeInfo means that a dual interface found by its GUID is shown in
        // its dispatch view, just as when it is asked for by index.
        return GetTypeInfo(static_cast<UINT>(*index), ppTInfo);
    }
    HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) override {
        if (!ppTLibAttr)
            return E_INVALIDARG;
        // Not taken from the pool: this is a plain heap object that the caller must give back
        // through ReleaseTLibAttr.
        auto* attr = new TLIBATTR{};
        attr->guid = m_data->guid;
        attr->lcid = m_data->lcid;
        attr->syskind = m_data->syskind;
        attr->wMajorVerNum = m_data->major;
        attr->wMinorVerNum = m_data->minor;
        attr->wLibFlags = m_data->libFlags;
        *ppTLibAttr = attr;
        return S_OK;
    }
    void ReleaseTLibAttr(TLIBATTR* pTLibAttr) override { delete pTLibAttr; }
    HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
        // Index -1 stands for the library itself; other negative values are refused below, before
        // the cast to an unsigned type could turn them into large indexes.
        if (index == -1) {
            SetBstr(pBstrName, m_data->name);
            SetBstr(pBstrDocString, m_data->doc);
            if (pdwHelpContext)
                *pdwHelpContext = m_data->helpContext;
            SetBstr(pBstrHelpFile, m_data->helpFile);
            return S_OK;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= m_data->TypeCount())
            return TYPE_E_ELEMENTNOTFOUND;
        const TlbTypeInfo& t = m_data->TypeAt(static_cast<std::size_t>(index));
        SetBstr(pBstrName, t.name);
        SetBstr(pBstrDocString, t.doc);
        if (pdwHelpContext)
            *pdwHelpContext = t.helpContext;
        // Help files are recorded per library, so a type reports that of its library together with
        // its own help context.
        SetBstr(pBstrHelpFile, m_data->helpFile);
        return S_OK;
    }

    const TlbLibrary& Data() const { return *m_data; }
    int ProcessPointerSize() const { return m_options->pointerSize; }
    DescPool& Descs() { return m_descPool; }

    std::optional<std::size_t> IndexOfGuid(const GUID& guid) const {
        return FindTypeByGuid(*m_data, guid);
    }

    ComPtr<ITypeInfo> MakeTypeInfo(std::size_t index, bool interfaceView);
    // missingImport, when given, gets what is known of an import that failed to load.
    HRESULT ResolveImport(HREFTYPE importOffset, bool interfaceView, ComPtr<ITypeInfo>& out,
                          ImportFailure* missingImport = nullptr);
    // This library's file, then those of the imports it has loaded, each once.
    void AddFilesRead(std::vector<std::string>& files, std::vector<const TypeLibObject*>& seen);

private:
    ~TypeLibObject() = default;

    // The outcome of loading one import, failures included, so that a file that could not be found
    // is not searched for again at each reference to it. The library field stays null for a
    // self-import because a reference to itself would keep the object alive for ever.
    struct ImportedLibrary {
        HRESULT hr = E_FAIL;
        ComPtr<ITypeLib> library; // null with success: the library itself
        std::string unloadableFile; // with failure: a file found for it that did not load
    };

    // The reference returned remains valid after the lock is dropped: the nodes of a std::map do
    // not move, and an entry is neither changed nor removed once it is in.
    const ImportedLibrary& ImportedFile(std::size_t file);
    HRESULT LoadImportedFile(const TlbImportFile& file, ComPtr<ITypeLib>& out,
                             std::string& unloadableFile) const;

    std::shared_ptr<const TlbLibrary> m_data;
    // Where the library was read from. Its directory is searched for imports, and AddFilesRead
    // reports it.
    std::string m_path;
    SharedLoadOptions m_options;
    std::mutex m_importsMutex;
    std::map<std::size_t, ImportedLibrary> m_imports; // entries are never removed
    DescPool m_descPool;
};

// One entry of an interface's whole vtable chain, with the type info that holds it.
struct ChainEntry {
    // Keeps the library that func points into alive, as an inherited function may lie in an
    // import. GetFuncDesc leaves it empty for a function of the object's own, which is alive
    // during the call anyway.
    ComPtr<ITypeInfo> owner;
    const TlbFunc* func = nullptr;
    // The pointer size of the library that holds the function, which may differ from that of the
    // library asked; vtable offsets are scaled by it.
    int libraryPointerSize = 4;
    // How many bases up the function was found, in units of kLevelUnit. Added to the references in
    // its description, it makes them resolve from the object that was asked, not from the base
    // that stores them.
    HREFTYPE level = 0;
};

// One view of one listed type. Library, index and view are fixed at construction; the rest is the
// descriptions handed out and what has been found out about the base, each behind its own mutex.
class TypeInfoObject final : public tarvik::ole::ComObject<ITypeInfo> {
public:
    TypeInfoObject(ComPtr<TypeLibObject> library, std::size_t index, TypeView view)
        : m_lib(std::move(library)), m_index(index), m_view(view) {}

    bool Provides(REFIID riid) const override { return riid == IID_ITypeInfo; }

    HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override;
    void ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { Forget(pTypeAttr); }
    HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
    void ReleaseFuncDesc(FUNCDESC* pFuncDesc) override { Forget(pFuncDesc); }
    HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
    void ReleaseVarDesc(VARDESC* pVarDesc) override { Forget(pVarDesc); }
    HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override {
        if (!rgBstrNames || !pcNames)
            return E_INVALIDARG;
        *pcNames = 0;
        // The view is settled here and passed down, because the bases searched next are opened in
        // their interface view and would not leave out the parameters by themselves.
        return NamesOf(memid, rgBstrNames, cMaxNames, *pcNames, IsDispatchView(), 0);
    }
    HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
        if (!rgszNames || !pMemId)
            return E_INVALIDARG;
        // IdsOf depends on this: an entry that still holds MEMBERID_NIL after its search is how it
        // knows that a name was not found.
        for (UINT i = 0; i < cNames; ++i)
            pMemId[i] = MEMBERID_NIL;
        // IdsOf reads names[0] without a test, so an empty request has to end here.
        if (cNames == 0)
            return S_OK;
        return IdsOf(rgszNames, cNames, pMemId, 0);
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
        return DocumentationOf(memid, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile, 0);
    }
    HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                        WORD* pwOrdinal) override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
    HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
    HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
        if (!ppTInfo)
            return E_INVALIDARG;
        *ppTInfo = nullptr;
        ComPtr<ITypeInfo> info;
        const HRESULT hr = RefTypeInfo(hRefType, info, 0);
        if (SUCCEEDED(hr))
            *ppTInfo = info.Detach();
        return hr;
    }
    // Resolves the reference once more just to learn why it fails. Both strings stay empty when it
    // resolves, or when it fails for a reason other than an import that did not load.
    ImportFailure MissingImport(HREFTYPE href) {
        ComPtr<ITypeInfo> info;
        ImportFailure missing;
        RefTypeInfo(href, info, 0, &missing);
        return missing;
    }
    HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
        if (ppTLib) {
            m_lib->AddRef();
            *ppTLib = m_lib.Get();
        }
        if (pIndex)
            *pIndex = static_cast<UINT>(m_index);
        return S_OK;
    }

    HRESULT ChainFunc(UINT index, ChainEntry& out, int depth);
    HRESULT ChainCount(UINT& count, int depth);
    // The base interface and the number of functions in its whole chain, as a walk from depth
    // finds them; found once and kept (see the definition).
    HRESULT InheritedFunctions(ComPtr<TypeInfoObject>& base, UINT& count, int depth);

private:
    ~TypeInfoObject() = default;

    const TlbTypeInfo& Type() const { return m_lib->Data().TypeAt(m_index); }
    int LibraryPointerSize() const { return m_lib->Data().PointerSize(); }
    int ProcessPointerSize() const { return m_lib->ProcessPointerSize(); }
    // True for a plain dispinterface as well as for the dispatch view of a dual; only the
    // interface view of a dual is left out, although its stored kind is TKIND_DISPATCH too.
    bool IsDispatchView() const {
        return Type().kind == TKIND_DISPATCH && m_view != TypeView::InterfaceOfDual;
    }
    bool HasVtableChain() const {
        return Type().kind == TKIND_INTERFACE || m_view == TypeView::InterfaceOfDual;
    }
    // The number of vtable slots, inherited ones included, from the stored size alone: 28 bytes in
    // a library with 4-byte pointers are 7 slots. No base has to be loaded for it.
    std::size_t ChainLength() const {
        return Type().cbSizeVft / static_cast<std::size_t>(LibraryPointerSize());
    }
    // In other kinds of type datatype1 does not name a base interface, so the kind is tested along
    // with the value.
    bool HasBase() const {
        const TlbTypeInfo& t = Type();
        return t.datatype1 != -1 && (t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH);
    }
    // The dispatch view counts the whole chain, the other views just the functions stored with the
    // type. GetTypeAttr reports this number and GetFuncDesc checks its index against it.
    UINT FuncCount() const {
        return static_cast<UINT>(IsDispatchView() ? ChainLength() : Type().funcs.size());
    }
    // The base whose functions come first in the vtable or the dispatch view.
    HRESULT BaseInterface(ComPtr<TypeInfoObject>& out, int depth);
    Layout ReportedLayout(int depth);
    std::optional<Layout> WidenedLayout(int depth);
    HRESULT NameSearchBase(ComPtr<TypeInfoObject>& out, int depth);
    HRESULT RefTypeInfo(HREFTYPE href, ComPtr<ITypeInfo>& out, int depth,
                        ImportFailure* missingImport = nullptr);
    HRESULT FindFunc(MEMBERID memid, ChainEntry& out);
    HRESULT NamesOf(MEMBERID memid, BSTR* names, UINT maxNames, UINT& count, bool dispatchNames,
                    int depth);
    HRESULT IdsOf(LPOLESTR* names, UINT count, MEMBERID* ids, int depth);
    HRESULT DocumentationOf(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext,
                            BSTR* helpFile, int depth);
    HRESULT BuildFuncDesc(const ChainEntry& entry, DescStorage& storage);

    // Files the storage in node under desc, the description it holds.
    template <class T>
    T* Remember(DescMap::node_type node, T* desc) {
        // The key can be changed only while the node is outside a map. The release call passes the
        // same address back, and Forget finds the storage by it.
        node.key() = static_cast<void*>(desc);
        const std::lock_guard lock(m_descsMutex);
        m_descs.insert(std::move(node));
        return desc;
    }
    // An address that is not on file, null included, gives an empty node and nothing happens. The
    // storage goes back to the pool after the lock is dropped, so that the mutexes of object and
    // pool are not held together.
    void Forget(void* desc) {
        DescMap::node_type released;
        {
            const std::lock_guard lock(m_descsMutex);
            released = m_descs.extract(desc);
        }
        if (released)
            m_lib->Descs().Give(std::move(released));
    }

    // The base made for this object alone holds its own kept chain, so that a walk over the
    // inherited functions resolves each level once.
    struct InheritedChain {
        ComPtr<TypeInfoObject> base;
        UINT count = 0;
        int depth = -1; // the greatest depth the walk succeeded from; -1 before any success
    };

    ComPtr<TypeLibObject> m_lib;
    std::size_t m_index;
    TypeView m_view;
    std::mutex m_descsMutex;
    // Descriptions not yet released are freed with the object, so a caller must not use one after
    // letting go of the type info it came from.
    DescMap m_descs;
    std::mutex m_inheritedMutex;
    InheritedChain m_inherited;
    std::mutex m_baseMutex;
    ComPtr<TypeInfoObject> m_base; // made for this object alone, see BaseInterface
};

// Null for a null pointer or for another implementation of ITypeInfo. The pointer returned is
// borrowed, so the caller's own reference must outlive its use.
TypeInfoObject* AsOwnTypeInfo(ITypeInfo* info) {
    return dynamic_cast<TypeInfoObject*>(info);
}

// ---- TypeLibObject -------------------------------------------------------------------

HRESULT TypeLibObject::GetTypeInfo(UINT index, ITypeInfo** ppTInfo) {
    if (!ppTInfo)
        return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (index >= m_data->TypeCount())
        return TYPE_E_ELEMENTNOTFOUND;
    *ppTInfo = MakeTypeInfo(index, false).Detach();
    return S_OK;
}

// Makes a new object at each call; index must be below TypeCount(). interfaceView matters just for
// dual interfaces, and any other type gets its plain view whatever is asked.
ComPtr<ITypeInfo> TypeLibObject::MakeTypeInfo(std::size_t index, bool interfaceView) {
    const TlbTypeInfo& t = m_data->TypeAt(index);
    TypeView view = TypeView::Plain;
    if (t.kind == TKIND_DISPATCH && t.dual)
        view = interfaceView ? TypeView::InterfaceOfDual : TypeView::DispatchOfDual;
    return ComPtr<ITypeInfo>::Adopt(
        new TypeInfoObject(ComPtr<TypeLibObject>::Retain(this), index, view));
}

// Looks in the registry lookup, if there is one, then beside this library, then tries the bare
// name. For a library at /opt/app/main.tlb that records C:\libs\shared.tlb, the second and third
// tries are /opt/app/shared.tlb and shared.tlb.
HRESULT TypeLibObject::LoadImportedFile(const TlbImportFile& file, ComPtr<ITypeLib>& out,
                                        std::string& unloadableFile) const {
    // Each place in turn; the first file that is there but does not load is kept, to be told.
    const auto loads = [&](const std::string& pathText) {
        std::string fileRead;
        if (SUCCEEDED(LoadTypeLibFromText(pathText, m_options, out, nullptr, &fileRead)))
            return true;
        if (unloadableFile.empty())
            unloadableFile = fileRead;
        return false;
    };
    if (const auto& lookup = m_options->registryLookup) {
        const std::string path =
            lookup->FindTypeLibPath(file.libraryId, file.major, file.minor, file.lcid);
        if (!path.empty() && loads(path))
            return S_OK;
    }
    std::string name = file.fileName;
    // The recorded path comes from the machine where the library was built, so only its last part
    // is of use; both kinds of separator are accepted.
    if (const auto cut = name.find_last_of("\\/"); cut != std::string::npos)
        name = name.substr(cut + 1);
    if (name.empty())
        return TYPE_E_CANTLOADLIBRARY;
    // A path without a slash has no directory to offer, and the bare name tried next covers that
    // case.
    const auto dirEnd = m_path.find_last_of('/');
    if (dirEnd != std::string::npos && loads(m_path.substr(0, dirEnd + 1) + name))
        return S_OK;
    if (loads(name))
        return S_OK;
    return TYPE_E_CANTLOADLIBRARY;
}

const TypeLibObject::ImportedLibrary& TypeLibObject::ImportedFile(std::size_t file) {
    // Held while the file is loaded, so that two threads asking for the same import do not load it
    // twice.
    const std::lock_guard lock(m_importsMutex);
    if (const auto known = m_imports.find(file); known != m_imports.end())
        return known->second;
    ImportedLibrary imported;
    const TlbImportFile& record = m_data->importFiles[file];
    // Decided by the library's GUID, without touching the disk. The library field is left null,
    // which ResolveImport reads as this library itself.
    if (record.libraryId == m_data->guid)
        imported.hr = S_OK; // a library that imports itself (stdole2 does)
    else
        imported.hr = LoadImportedFile(record, imported.library, imported.unloadableFile);
    return m_imports.emplace(file, std::move(imported)).first->second;
}

void TypeLibObject::AddFilesRead(std::vector<std::string>& files,
                                 std::vector<const TypeLibObject*>& seen) {
    // Libraries may import each other; the list of those already visited ends such a loop.
    if (std::find(seen.begin(), seen.end(), this) != seen.end())
        return;
    seen.push_back(this);
    if (std::find(files.begin(), files.end(), m_path) == files.end())
        files.push_back(m_path);
    // The references are copied out so that no lock is held while the imports are visited. Two
    // threads starting from libraries that import each other could otherwise each hold one lock
    // and wait for the other.
    std::vector<ComPtr<ITypeLib>> loaded;
    {
        const std::lock_guard lock(m_importsMutex);
        for (const auto& [index, imported] : m_imports) {
            // An import of the library itself has neither a library nor an unloadable file and so
            // adds nothing.
            if (imported.library)
                loaded.push_back(imported.library);
            else if (!imported.unloadableFile.empty() &&
                     std::find(files.begin(), files.end(), imported.unloadableFile) == files.end())
                files.push_back(imported.unloadableFile);
        }
    }
    // The cast requires each loaded import to be a TypeLibObject; ResolveImport relies on the
    // same.
    for (const ComPtr<ITypeLib>& library : loaded)
        static_cast<TypeLibObject*>(library.Get())->AddFilesRead(files, seen);
}

// Goes from the import record to its file, loading it on first use, and from there to the type, by
// GUID or by listed index as the record says. missingImport is filled only when the file failed to
// load, not when the record or the type is absent.
HRESULT TypeLibObject::ResolveImport(HREFTYPE importOffset, bool interfaceView,
                                     ComPtr<ITypeInfo>& out, ImportFailure* missingImport) {
    const auto info = m_data->importByOffset.find(static_cast<INT>(importOffset));
    if (info == m_data->importByOffset.end())
        return TYPE_E_ELEMENTNOTFOUND;
    const ImportedLibrary& imported = ImportedFile(info->second.file);
    if (FAILED(imported.hr)) {
        if (missingImport)
            *missingImport = {m_data->importFiles[info->second.file].fileName,
                              imported.unloadableFile};
        return imported.hr;
    }
    // Success without a library marks an import of this library by itself.
    TypeLibObject* target =
        imported.library ? static_cast<TypeLibObject*>(imported.library.Get()) : this;
    std::optional<std::size_t> index;
    if (info->second.byGuid)
        index = target->IndexOfGuid(info->second.guid);
    else if (info->second.index >= 0 &&
             static_cast<std::size_t>(info->second.index) < target->Data().TypeCount())
        index = static_cast<std::size_t>(info->second.index);
    if (!index)
        return TYPE_E_ELEMENTNOTFOUND;
    out = target->MakeTypeInfo(*index, interfaceView);
    return S_OK;
}

// ---- TypeInfoObject: attributes --------------------------------------------------------

HRESULT TypeInfoObject::GetTypeAttr(TYPEATTR** ppTypeAttr) {
    if (!ppTypeAttr)
        return E_INVALIDARG;
    const TlbTypeInfo& t = Type();
    // The node is filed under its address only at the end; until then the storage is known to this
    // call alone.
    DescMap::node_type node = m_lib->Descs().Take();
    DescStorage* storage = node.mapped().get();
    TYPEATTR& a = storage->attr;
    a.guid = t.guid;
    a.lcid = m_lib->Data().lcid;
    a.memidConstructor = MEMBERID_NIL;
    a.memidDestructor = MEMBERID_NIL;
    a.cbSizeInstance = t.cbSizeInstance;
    // A dual is stored as a dispatch type, so its interface view has to replace the kind.
    a.typekind = m_view == TypeView::InterfaceOfDual ? TKIND_INTERFACE : t.kind;
    a.cFuncs = static_cast<WORD>(FuncCount());
    a.cVars = static_cast<WORD>(t.vars.size());
    // A dispatch view implements one type, IDispatch, which GetRefTypeOfImplType gives for index
    // 0.
    a.cImplTypes = IsDispatchView() ? 1 : t.cImplTypes;
    // A dispatch view has the vtable of IDispatch, 3 slots of IUnknown and 4 of its own: 7 * 8 =
    // 56 bytes in a 64-bit process, 28 in a 32-bit one.
    a.cbSizeVft = IsDispatchView() ? static_cast<WORD>(7 * ProcessPointerSize()) : t.cbSizeVft;
    a.cbAlignment = t.alignment;
    a.wTypeFlags = t.typeFlags;
    if (m_view == TypeView::DispatchOfDual)
        a.wTypeFlags &= static_cast<WORD>(~TYPEFLAG_FOLEAUTOMATION);
    a.wMajorVerNum = t.major;
    a.wMinorVerNum = t.minor;
    if (t.kind == TKIND_ALIAS && t.alias)
        storage->FillTypeDesc(a.tdescAlias, *t.alias, 0);
    // Replaces the stored size and alignment set above, which hold for the pointer size of the
    // library and not necessarily for that of the process.
    const Layout layout = ReportedLayout(0);
    a.cbSizeInstance = layout.size;
    a.cbAlignment = layout.alignment;
    *ppTypeAttr = Remember(std::move(node), &a);
    return S_OK;
}

// The stored size and alignment, or, in a 64-bit process reading a library stored with
// 4-byte pointers, those of the process where they differ.
Layout TypeInfoObject::ReportedLayout(int depth) {
    // The only pairing that is converted. In all others the stored figures are reported as they
    // are.
    if (ProcessPointerSize() == 8 && LibraryPointerSize() == 4) {
        if (const auto widened = WidenedLayout(depth))
            return *widened;
    }
    return Layout{Type().cbSizeInstance, Type().alignment};
}

// Interfaces and coclasses are pointers; an alias takes the layout of what it names, as far
// as that can be found. Records keep the stored layout.
std::optional<Layout> TypeInfoObject::WidenedLayout(int depth) {
    const TlbTypeInfo& t = Type();
    if (t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH || t.kind == TKIND_COCLASS)
        return Layout{8, 8};
    if (t.kind != TKIND_ALIAS || !t.alias)
        return std::nullopt;
    if (IsPointerLike(t.alias->vt))
        return Layout{8, 8};
    // With 8-byte pointers a VARIANT has 8 bytes of header and a union as large as two pointers,
    // 24 in all.
    if (t.alias->vt == VT_VARIANT)
        return Layout{24, 8};
    // An alias of a simple type needs no change and falls back to the stored layout. The depth
    // test ends a chain of aliases that leads back to itself.
    if (t.alias->vt != VT_USERDEFINED || depth > kMaxChainDepth)
        return std::nullopt;
    ComPtr<ITypeInfo> info;
    if (FAILED(RefTypeInfo(t.alias->href, info, depth + 1)))
        return std::nullopt;
    TypeInfoObject* named = AsOwnTypeInfo(info.Get());
    if (!named)
        return std::nullopt;
    const TYPEKIND kind = named->Type().kind;
    // For enums, records and the like there is no widened layout to take over, so the alias keeps
    // its own stored one.
    if (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH && kind != TKIND_COCLASS &&
        kind != TKIND_ALIAS)
        return std::nullopt;
    // ReportedLayout and not WidenedLayout, because the named type may lie in an import stored
    // with 8-byte pointers, whose own figures are then right as they stand.
    return named->ReportedLayout(depth + 1);
}

// ---- TypeInfoObject: functions and variables --------------------------------------------

// The base found once is kept: every name, id and documentation look-up of an inherited member
// passes through it. Within the depth limit, which is tested first, the base does not depend on
// the depth; a failure is not kept. Each object keeps a new one for its base, so a chain of
// bases that loops keeps at most one object per level of the limit.
HRESULT TypeInfoObject::BaseInterface(ComPtr<TypeInfoObject>& out, int depth) {
    const INT base = Type().datatype1;
    if (!HasBase() || depth > kMaxChainDepth)
        return TYPE_E_ELEMENTNOTFOUND;
    {
        const std::lock_guard lock(m_baseMutex);
        if (m_base) {
            out = m_base;
            return S_OK;
        }
    }
    ComPtr<ITypeInfo> info;
    // The view bit makes a dual base open as an interface. The lock is not held here, since
    // resolving may load a file.
    const HRESULT hr = RefTypeInfo(static_cast<HREFTYPE>(base) | kInterfaceViewBit, info, depth);
    if (FAILED(hr))
        return hr;
    TypeInfoObject* own = AsOwnTypeInfo(info.Get());
    if (!own)
        return TYPE_E_ELEMENTNOTFOUND;
    const std::lock_guard lock(m_baseMutex);
    // Another thread may have stored a base in the meantime. The first one stored wins and both
    // calls return it, so that what it has cached is shared.
    if (!m_base)
        m_base = ComPtr<TypeInfoObject>::Retain(own);
    out = m_base;
    return S_OK;
}

// The functions of the base's chain come first, as many as the base really has; the own
// functions follow.
HRESULT TypeInfoObject::ChainFunc(UINT index, ChainEntry& out, int depth) {
    // For a dual derived directly from IDispatch, index 9 passes the 7 inherited functions and
    // becomes own function 2. Index 4 goes to IDispatch, passes the 3 of IUnknown and becomes its
    // own function 1, with level 0x01000000; index 1 ends in IUnknown with level 0x02000000.
    if (depth > kMaxChainDepth)
        return TYPE_E_ELEMENTNOTFOUND;
    const TlbTypeInfo& t = Type();
    if (HasBase()) {
        ComPtr<TypeInfoObject> base;
        UINT inherited = 0;
        HRESULT hr = InheritedFunctions(base, inherited, depth);
        if (FAILED(hr))
            return hr;
        if (index < inherited) {
            hr = base->ChainFunc(index, out, depth + 1);
            // Each return through a base adds one level, starting from the 0 set where the
            // function was found.
            if (SUCCEEDED(hr))
                out.level += kLevelUnit;
            return hr;
        }
        index -= inherited;
    }
    // In a dispatch view FuncCount comes from the stored vtable size, so an index that passed the
    // check there can still lie beyond the functions the chain has.
    if (index >= t.funcs.size())
        return TYPE_E_ELEMENTNOTFOUND;
    out.owner = ComPtr<ITypeInfo>::Retain(this);
    out.func = &t.funcs[index];
    out.libraryPointerSize = LibraryPointerSize();
    out.level = 0;
    return S_OK;
}

// The own functions plus those of all bases. On failure count is unset or incomplete, so callers
// must go by the result alone.
HRESULT TypeInfoObject::ChainCount(UINT& count, int depth) {
    if (depth > kMaxChainDepth)
        return TYPE_E_ELEMENTNOTFOUND;
    count = static_cast<UINT>(Type().funcs.size());
    if (!HasBase())
        return S_OK;
    ComPtr<TypeInfoObject> base;
    UINT inherited = 0;
    const HRESULT hr = InheritedFunctions(base, inherited, depth);
    count += inherited;
    return hr;
}

// Only the depth limit makes a walk from a greater depth fail where one from a smaller depth
// succeeds, so a kept success serves every call from its depth or a smaller one. A failure is
// not kept: the walk is repeated and fails alike.
HRESULT TypeInfoObject::InheritedFunctions(ComPtr<TypeInfoObject>& base, UINT& count, int depth) {
    {
        const std::lock_guard lock(m_inheritedMutex);
        // A walk that succeeded from depth 3 answers calls from 0 to 3; a call from 5 walks again
        // and, if it succeeds, raises the kept depth to 5. The starting value -1 matches no call.
        if (m_inherited.depth >= depth) {
            base = m_inherited.base;
            count = m_inherited.count;
            return S_OK;
        }
    }
    HRESULT hr = BaseInterface(base, depth + 1);
    if (SUCCEEDED(hr))
        hr = base->ChainCount(count, depth + 1);
    if (FAILED(hr))
        return hr;
    const std::lock_guard lock(m_inheritedMutex);
    // Another thread may have stored a success from a greater depth since the first test; that one
    // serves more calls and must not be overwritten.
    if (depth > m_inherited.depth)
        m_inherited = InheritedChain{base, count, depth};
    return S_OK;
}

// Writes the description of a function into storage. In a dispatch view a vtable function is
// turned into the member a caller of Invoke sees: HRESULT get_Name([in, lcid] LCID, [out, retval]
// BSTR*) becomes BSTR get_Name(). On failure storage is partly filled and must not be handed out.
HRESULT TypeInfoObject::BuildFuncDesc(const ChainEntry& entry, DescStorage& storage) {
    const TlbFunc& f = *entry.func;
    // Functions stored as FUNC_DISPATCH already have the form of dispatch members and are copied
    // unchanged.
    const bool rewrite = IsDispatchView() && f.funckind != FUNC_DISPATCH;
    FUNCDESC& d = storage.func;
    d.memid = f.memid;
    d.funckind = rewrite ? FUNC_DISPATCH : f.funckind;
    d.invkind = f.invkind;
    d.callconv = f.callconv;
    d.cParamsOpt = f.cParamsOpt;
    // The offset is in bytes of the library's pointer size, with a flag in its lowest bit that is
    // masked off. From a 32-bit library in a 64-bit process, 28 becomes 28 * 8 / 4 = 56;
    // multiplying first keeps the division exact.
    d.oVft = f.funckind == FUNC_DISPATCH
                 ? 0
                 : static_cast<SHORT>((f.vtableOffset & ~1) * ProcessPointerSize() /
                                      entry.libraryPointerSize);
    d.wFuncFlags = f.flags;
    const TlbTypeDesc* ret = f.ret.get();
    std::size_t paramCount = f.params.size();
    if (rewrite) {
        // The last parameter, when marked as the return value, becomes the return type, and the
        // pointer through which it was passed is taken off.
        if (paramCount > 0 && (f.params[paramCount - 1].flags & PARAMFLAG_FRETVAL)) {
            const TlbTypeDesc* retval = f.params[--paramCount].type.get();
            ret = retval->vt == VT_PTR ? retval->inner.get() : retval;
        } else if (ret->vt == VT_HRESULT) {
            // Without such a parameter the member returns nothing, since the HRESULT reaches the
            // caller as the result of Invoke. The node is static because ret points to it until
            // the type is copied below.
            static const TlbTypeDesc kVoid{VT_VOID, 0, nullptr, {}, 0};
            ret = &kVoid;
        }
        // Tested after the return value is gone, because the locale parameter stands just before
        // it and is last only now.
        if (paramCount > 0 && (f.params[paramCount - 1].flags & PARAMFLAG_FLCID))
            --paramCount;
    }
    storage.FillTypeDesc(d.elemdescFunc.tdesc, *ret, entry.level);
    d.cParams = static_cast<SHORT>(paramCount);
    d.lprgelemdescParam = storage.NewElemDescs(paramCount);
    for (std::size_t p = 0; p < paramCount; ++p) {
        const TlbParam& param = f.params[p];
        ELEMDESC& e = d.lprgelemdescParam[p];
        storage.FillTypeDesc(e.tdesc, *param.type, entry.level);
        e.paramdesc.wParamFlags = param.flags;
        e.paramdesc.pparamdescex = nullptr;
        // Both the flag and a stored value are needed; a flag without a value leaves pparamdescex
        // null.
        if ((param.flags & PARAMFLAG_FHASDEFAULT) && param.defaultValue) {
            const HRESULT hr = storage.NewParamDescEx(*param.defaultValue, ProcessPointerSize(),
                                                      e.paramdesc.pparamdescex);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT TypeInfoObject::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) {
    if (!ppFuncDesc)
        return E_INVALIDARG;
    *ppFuncDesc = nullptr;
    if (index >= FuncCount())
        return TYPE_E_ELEMENTNOTFOUND;
    ChainEntry entry;
    HRESULT hr = S_OK;
    if (IsDispatchView()) {
        // The split between inherited and own functions needs the base, so an unreachable
        // base fails every function of the view alike.
        hr = ChainFunc(index, entry, 0);
    } else {
        // The other views list the type's own functions, and the index was checked against exactly
        // that list. The level stays 0, as the references are the type's own.
        entry.func = &Type().funcs[index];
        entry.libraryPointerSize = LibraryPointerSize();
    }
    if (FAILED(hr))
        return hr;
    DescMap::node_type node = m_lib->Descs().Take();
    DescStorage& storage = *node.mapped();
    hr = BuildFuncDesc(entry, storage);
    // The node is dropped here with its storage, whose destructor clears the default values made
    // so far.
    if (FAILED(hr))
        return hr;
    *ppFuncDesc = Remember(std::move(node), &storage.func);
    return S_OK;
}

HRESULT TypeInfoObject::GetVarDesc(UINT index, VARDESC** ppVarDesc) {
    if (!ppVarDesc)
        return E_INVALIDARG;
    *ppVarDesc = nullptr;
    const TlbTypeInfo& t = Type();
    if (index >= t.vars.size())
        return TYPE_E_ELEMENTNOTFOUND;
    const TlbVar& v = t.vars[index];
    DescMap::node_type node = m_lib->Descs().Take();
    DescStorage* storage = node.mapped().get();
    VARDESC& d = storage->var;
    d.memid = v.memid;
    d.wVarFlags = v.flags;
    d.varkind = v.varkind;
    storage->FillTypeDesc(d.elemdescVar.tdesc, *v.type, 0);
    // lpvarValue and oInst share one union in a VARDESC, so only the one that fits the kind may be
    // written.
    if (v.varkind == VAR_CONST && v.value) {
        const HRESULT hr = storage->NewValue(*v.value, d.lpvarValue);
        if (FAILED(hr))
            return hr;
    } else {
        d.oInst = v.oInst;
    }
    *ppVarDesc = Remember(std::move(node), &d);
    return S_OK;
}

// ---- TypeInfoObject: names and documentation ---------------------------------------------

// The first function with the memid among those this view lists itself.
HRESULT TypeInfoObject::FindFunc(MEMBERID memid, ChainEntry& out) {
    // Owner and level are left at their defaults: the callers want only names and documentation
    // and climb to the base themselves.
    const TlbFunc* f = FindFuncById(Type(), memid);
    if (!f)
        return TYPE_E_ELEMENTNOTFOUND;
    out.func = f;
    out.libraryPointerSize = LibraryPointerSize();
    return S_OK;
}

// The next type to search when a member is not found here: the base if there is one, else, for a
// dispatch type, the IDispatch that the library refers to. That is how GetIDsOfNames on a plain
// dispinterface can find Invoke.
HRESULT TypeInfoObject::NameSearchBase(ComPtr<TypeInfoObject>& out, int depth) {
    const TlbTypeInfo& t = Type();
    if (t.kind != TKIND_INTERFACE && t.kind != TKIND_DISPATCH)
        return TYPE_E_ELEMENTNOTFOUND;
    if (t.datatype1 != -1)
        return BaseInterface(out, depth + 1);
    // The depth is tested here as well because this way does not pass through BaseInterface.
    if (t.kind != TKIND_DISPATCH || m_lib->Data().dispatchHref == -1 || depth > kMaxChainDepth)
        return TYPE_E_ELEMENTNOTFOUND;
    ComPtr<ITypeInfo> info;
    const HRESULT hr =
        RefTypeInfo(static_cast<HREFTYPE>(m_lib->Data().dispatchHref), info, depth + 1);
    if (FAILED(hr))
        return hr;
    TypeInfoObject* own = AsOwnTypeInfo(info.Get());
    if (!own)
        return TYPE_E_ELEMENTNOTFOUND;
    out = ComPtr<TypeInfoObject>::Retain(own);
    return S_OK;
}

// In a dispatch view the names leave out the parameters that the FUNCDESC leaves out.
HRESULT TypeInfoObject::NamesOf(MEMBERID memid, BSTR* names, UINT maxNames, UINT& count,
                                bool dispatchNames, int depth) {
    ChainEntry entry;
    if (SUCCEEDED(FindFunc(memid, entry))) {
        const TlbFunc& f = *entry.func;
        std::size_t paramCount = f.params.size();
        // The same two steps in the same order as in BuildFuncDesc; if they differed, the names
        // would not match the parameters of the description.
        if (dispatchNames && f.funckind != FUNC_DISPATCH) {
            if (paramCount > 0 && (f.params[paramCount - 1].flags & PARAMFLAG_FRETVAL))
                --paramCount;
            if (paramCount > 0 && (f.params[paramCount - 1].flags & PARAMFLAG_FLCID))
                --paramCount;
        }
        if (maxNames == 0)
            return S_OK;
        names[count++] = AllocBstr(f.name);
        for (std::size_t p = 0; p < paramCount && count < maxNames; ++p) {
            // Names are matched to parameters by position, so the list must end at the first gap:
            // with parameters a, unnamed, c the result is the function's name and a.
            if (!f.params[p].name)
                break;
            names[count++] = AllocBstr(f.params[p].name);
        }
        return S_OK;
    }
    if (const TlbVar* v = FindVarById(Type(), memid)) {
        if (maxNames > 0)
            names[count++] = AllocBstr(v->name);
        return S_OK;
    }
    ComPtr<TypeInfoObject> base;
    if (FAILED(NameSearchBase(base, depth)))
        return TYPE_E_ELEMENTNOTFOUND;
    return base->NamesOf(memid, names, maxNames, count, dispatchNames, depth + 1);
}

// The first name is the member, the rest are its parameters, whose ids are their positions from 0:
// for Open(path, mode), the names Open and mode give the memid and 1. Functions are tried before
// variables, and the base after both.
HRESULT TypeInfoObject::IdsOf(LPOLESTR* names, UINT count, MEMBERID* ids, int depth) {
    if (const TlbFunc* found = FindFuncByName(Type(), names[0])) {
        const TlbFunc& f = *found;
        ids[0] = f.memid;
        HRESULT hr = S_OK;
        for (UINT i = 1; i < count; ++i) {
            for (std::size_t p = 0; p < f.params.size(); ++p) {
                if (SameNameIgnoringCase(f.params[p].name, names[i])) {
                    ids[i] = static_cast<MEMBERID>(p);
                    break;
                }
            }
            // The search goes on after a miss, so that the caller still gets the ids of the names
            // that are known along with the error.
            if (ids[i] == MEMBERID_NIL)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    if (const TlbVar* v = FindVarByName(Type(), names[0])) {
        ids[0] = v->memid;
        // A variable has no parameters, so any further name is unknown, but the id of the variable
        // itself is still given.
        return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }
    ComPtr<TypeInfoObject> base;
    if (FAILED(NameSearchBase(base, depth)))
        return DISP_E_UNKNOWNNAME;
    return base->IdsOf(names, count, ids, depth + 1);
}

HRESULT TypeInfoObject::DocumentationOf(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext,
                                        BSTR* helpFile, int depth) {
    const TlbTypeInfo& t = Type();
    const TlbText* foundName = nullptr;
    const TlbText* foundDoc = nullptr;
    DWORD foundContext = 0;
    // MEMBERID_NIL asks about the type itself and must be caught first, as it is no member's id to
    // search for.
    if (memid == MEMBERID_NIL) {
        foundName = &t.name;
        foundDoc = &t.doc;
        foundContext = t.helpContext;
    } else if (ChainEntry entry; SUCCEEDED(FindFunc(memid, entry))) {
        foundName = &entry.func->name;
        foundDoc = &entry.func->doc;
        foundContext = entry.func->helpContext;
    } else {
        if (const TlbVar* v = FindVarById(t, memid)) {
            foundName = &v->name;
            foundDoc = &v->doc;
            foundContext = v->helpContext;
        }
    }
    if (!foundName) {
        ComPtr<TypeInfoObject> base;
        if (FAILED(NameSearchBase(base, depth)))
            return TYPE_E_ELEMENTNOTFOUND;
        return base->DocumentationOf(memid, name, doc, helpContext, helpFile, depth + 1);
    }
    SetBstr(name, *foundName);
    SetBstr(doc, *foundDoc);
    if (helpContext)
        *helpContext = foundContext;
    // For an inherited member this runs in the base's object, so the help file is that of the
    // library that defines the member and fits the help context.
    SetBstr(helpFile, m_lib->Data().helpFile);
    return S_OK;
}

HRESULT TypeInfoObject::GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                                    BSTR* pBstrName, WORD* pwOrdinal) {
    const TlbTypeInfo& t = Type();
    if (t.kind != TKIND_MODULE)
        return TYPE_E_BADMODULEKIND;
    // The kind of call is part of the search because the accessors of one property share a memid
    // and may have different entry points.
    const TlbFunc* f = FindFuncByIdAndKind(t, memid, invKind);
    if (!f)
        return TYPE_E_ELEMENTNOTFOUND;
    SetBstr(pBstrDllName, t.dllName);
    const bool named = f->entryKind == DllEntryKind::Name;
    // An entry by ordinal, or none at all, gives a null name.
    SetBstr(pBstrName, named ? f->entryName : TlbText());
    if (pwOrdinal) {
        // The ordinal for an entry by ordinal, 0xFFFF for one by name, and 0 when the function has
        // no entry.
        if (f->entryKind == DllEntryKind::Ordinal)
            *pwOrdinal = f->ordinal;
        else
            *pwOrdinal = named ? 0xFFFF : 0;
    }
    return S_OK;
}

// ---- TypeInfoObject: implemented types and references -------------------------------------

HRESULT TypeInfoObject::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
    if (!pRefType)
        return E_INVALIDARG;
    const TlbTypeInfo& t = Type();
    // Index -1 asks for the other view of a dual interface; the reference given back leads
    // RefTypeInfo to the same type in that view.
    if (index == static_cast<UINT>(-1)) {
        if (m_view == TypeView::Plain)
            return TYPE_E_ELEMENTNOTFOUND;
        *pRefType = kOtherViewHref;
        return S_OK;
    }
    if (t.kind == TKIND_COCLASS) {
        if (index >= t.implTypes.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *pRefType = t.implTypes[index].href;
        return S_OK;
    }
    // Apart from coclasses a type has at most one implemented type, its base or IDispatch.
    if (index != 0)
        return TYPE_E_ELEMENTNOTFOUND;
    if (IsDispatchView()) {
        if (m_lib->Data().dispatchHref == -1)
            return TYPE_E_ELEMENTNOTFOUND;
        *pRefType = static_cast<HREFTYPE>(m_lib->Data().dispatchHref);
        return S_OK;
    }
    // The view bit is set so that following the reference from an interface to a dual base stays
    // on the interface side.
    if (HasVtableChain() && t.cImplTypes > 0 && t.datatype1 != -1) {
        *pRefType = static_cast<HREFTYPE>(t.datatype1) | kInterfaceViewBit;
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfoObject::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
    if (!pImplTypeFlags)
        return E_INVALIDARG;
    const TlbTypeInfo& t = Type();
    if (t.kind == TKIND_COCLASS) {
        if (index >= t.implTypes.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *pImplTypeFlags = t.implTypes[index].flags;
        return S_OK;
    }
    // Other types store no flags, so 0 is reported, provided that the implemented type exists.
    // Index -1 is shut out first because GetRefTypeOfImplType would accept it for a dual.
    HREFTYPE ignored = 0;
    if (index != 0 || FAILED(GetRefTypeOfImplType(index, &ignored)))
        return TYPE_E_ELEMENTNOTFOUND;
    *pImplTypeFlags = 0;
    return S_OK;
}

// Decodes a reference in a fixed order: the other view, then levels of bases, then import or local
// type. Each step inward passes a greater depth, so references that lead in a circle end with
// TYPE_E_ELEMENTNOTFOUND.
HRESULT TypeInfoObject::RefTypeInfo(HREFTYPE href, ComPtr<ITypeInfo>& out, int depth,
                                    ImportFailure* missingImport) {
    if (depth > kMaxChainDepth)
        return TYPE_E_ELEMENTNOTFOUND;
    if (href == kOtherViewHref) {
        if (m_view == TypeView::Plain)
            return TYPE_E_ELEMENTNOTFOUND;
        // The last argument asks for the interface view exactly when this object is the dispatch
        // view, and the other way round.
        out = m_lib->MakeTypeInfo(m_index, m_view == TypeView::DispatchOfDual);
        return S_OK;
    }
    if (href >= kLevelUnit) {
        ComPtr<TypeInfoObject> base;
        const HRESULT hr = BaseInterface(base, depth + 1);
        if (FAILED(hr))
            return hr;
        // One level is taken off at each base: 0x02000064 is asked of the base as 0x01000064 and
        // of its base as 0x64, where it is looked up in that library's own tables.
        return base->RefTypeInfo(href - kLevelUnit, out, depth + 1, missingImport);
    }
    const bool interfaceView = (href & kInterfaceViewBit) != 0;
    const HREFTYPE raw = href & ~kInterfaceViewBit;
    // The low bit marks an import, and the offset of its record is what remains without it: 0x67
    // loses the view bit, gives 0x65, and leads to the record at 0x64.
    if ((raw & 3) == 1)
        return m_lib->ResolveImport(raw - 1, interfaceView, out, missingImport);
    const auto local = m_lib->Data().typeByOffset.find(static_cast<INT>(raw));
    if ((raw & 3) != 0 || local == m_lib->Data().typeByOffset.end())
        return TYPE_E_ELEMENTNOTFOUND;
    out = m_lib->MakeTypeInfo(local->second, interfaceView);
    return S_OK;
}

} // namespace

// path should be the file the library was read from, since imports are looked for in its directory
// and it is listed by TypeLibFilesRead.
ComPtr<ITypeLib> CreateTypeLibObject(std::shared_ptr<const TlbLibrary> library, std::string path,
                                     SharedLoadOptions options) {
    return ComPtr<ITypeLib>::Adopt(
        new TypeLibObject(std::move(library), std::move(path), std::move(options)));
}

} // namespace tarvik::typelib

// The file name as the importing library records it. It is empty when the reference resolves, when
// it fails for another reason, and when info is null or not an object of this implementation.
std::string MissingImportOfReference(ITypeInfo* info, HREFTYPE href) {
    auto* own = dynamic_cast<tarvik::typelib::TypeInfoObject*>(info);
    return own ? own->MissingImport(href).recordedName : std::string();
}

// Empty as well when no file was found for the import at all, which is how a caller can tell a
// missing file from one that does not load.
std::string UnloadableImportOfReference(ITypeInfo* info, HREFTYPE href) {
    auto* own = dynamic_cast<tarvik::typelib::TypeInfoObject*>(info);
    return own ? own->MissingImport(href).unloadableFile : std::string();
}

// Lists only what has been read so far: imports are loaded when a reference first needs them, so
// the list can grow between calls. The library's own file comes first, and a null or foreign
// object gives an empty list.
std::vector<std::string> TypeLibFilesRead(ITypeLib* library) {
    std::vector<std::string> files;
    std::vector<const tarvik::typelib::TypeLibObject*> seen;
    if (auto* own = dynamic_cast<tarvik::typelib::TypeLibObject*>(library))
        own->AddFilesRead(files, seen);
    return files;
}
