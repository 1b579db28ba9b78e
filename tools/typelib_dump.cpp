/*
 * Turns a loaded type library into lines of text, or a failed load into a short text with the
 * reason. DumpLoadResultWith writes the header and then either that reason or the body it was
 * given; for the full dump the body is DumpLibrary, which runs a Walker from the library down
 * through its types to their functions, parameters and variables. The Walker and DumpOutput share
 * one string: pieces are appended to it, and EndLine closes the line and may pass the text on.
 * Calls that fail are written in place and the walk goes on with what it can still reach. With a
 * stream, the caller must call Flush at the end, both to write the remainder and to learn of write
 * errors.
 */
#include "tools/typelib_dump.h"

#include "platform/api/comptr.h"
#include "tools/dump_text.h"
#include "tools/held_desc.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tarvik::tlbdump {

namespace {

// Compared only when a line ends, so the buffer can exceed 65536 bytes by the length of its last
// line.
constexpr std::size_t kFlushSize = 1 << 16;

// The BSTRs GetNames fills in, freed together.
class NameArray {
public:
    // There is at least one slot, so Data() points at real storage even for a count of zero. Slots
    // start null because GetNames may fill fewer than it was offered, and SysFreeString accepts
    // null.
    explicit NameArray(UINT slots) : m_names(std::max<UINT>(slots, 1), nullptr) {}
    // A copy would free the same BSTRs a second time.
    NameArray(const NameArray&) = delete;
    NameArray& operator=(const NameArray&) = delete;
    ~NameArray() {
        for (BSTR name : m_names)
            SysFreeString(name);
    }
    BSTR* Data() { return m_names.data(); }
    BSTR operator[](std::size_t i) const { return m_names[i]; }

private:
    std::vector<BSTR> m_names;
};

// The line prefix of an indexed item, e.g. "T3" or "T3 F12".
std::string MemberPrefix(std::string head, UINT index) {
    head += std::to_string(index);
    return head;
}

// Receives the results of one GetDocumentation call, so that library, type and member
// documentation can all be printed by Docs.
struct Documentation {
    UniqueBstr name;
    UniqueBstr doc;
    DWORD helpContext = 0;
    UniqueBstr helpFile;
};

// Writes the dump of one library. m_text refers to the buffer inside m_out, so the output must
// outlive the Walker and text appended through either goes to the same line. A method either
// writes whole lines or adds a piece to the line its caller has open; whoever opens a line calls
// Line once to close it.
class Walker {
public:
    explicit Walker(DumpOutput& out) : m_out(out), m_text(out.Text()) {}

    void Library(ITypeLib& lib);

private:
    void Line() { m_out.EndLine(); }
    Walker& operator<<(std::string_view s) {
        m_text += s;
        return *this;
    }

    void Fail(HRESULT hr) { AppendFail(m_text, hr); }
    void Hex8(std::uint32_t v) { AppendHex8(m_text, v); }
    void Flags(std::uint32_t v) { AppendFlags(m_text, v); }
    void Dec(long long v) { AppendDecimal(m_text, v); }
    void Bstr(BSTR s) { AppendBstr(m_text, s); }

    void LibraryAttributes(ITypeLib& lib);
    void LibraryDocumentation(ITypeLib& lib);
    void TopLevelType(ITypeLib& lib, UINT index);

    void Docs(const Documentation& d);
    void TypeInfoDoc(ITypeInfo& ti, MEMBERID memid);
    void Container(ITypeInfo& ti);
    void Ref(ITypeInfo& ti);
    void RefOrFail(ITypeInfo& ti, HREFTYPE href);
    void TypeDesc(ITypeInfo& context, const TYPEDESC* td);
    void ArrayDesc(ITypeInfo& context, const ARRAYDESC* ad);

    // Returns the interface view (GetRefTypeOfImplType(-1)) when it could be reached.
    ComPtr<ITypeInfo> TypeBlock(const std::string& prefix, ITypeInfo& ti, GUID* guid);
    void Attributes(const std::string& prefix, const TYPEATTR& ta);
    void ImplementedTypes(const std::string& prefix, ITypeInfo& ti, WORD count);
    ComPtr<ITypeInfo> InterfaceView(const std::string& prefix, ITypeInfo& ti);
    void Function(const std::string& prefix, ITypeInfo& ti, UINT index);
    void FunctionHeader(const std::string& f, const FUNCDESC& fd);
    void Parameter(const std::string& f, ITypeInfo& ti, int index, const ELEMDESC& ed);
    void DllEntry(const std::string& f, ITypeInfo& ti, const FUNCDESC& fd);
    void Variable(const std::string& prefix, ITypeInfo& ti, UINT index);
    void Names(const std::string& prefix, ITypeInfo& ti, MEMBERID memid, UINT slots, bool withIds);
    void Ids(const std::string& prefix, ITypeInfo& ti, const NameArray& names, UINT count);

    DumpOutput& m_out;
    std::string& m_text;
};

// Types follow in index order, so N in a "TN" prefix is the library's own index. The last line,
// "end", lets a reader tell a complete dump from one cut short.
void Walker::Library(ITypeLib& lib) {
    LibraryAttributes(lib);
    LibraryDocumentation(lib);
    UINT count = lib.GetTypeInfoCount();
    *this << "lib count=";
    Dec(count);
    Line();
    for (UINT i = 0; i < count; ++i)
        TopLevelType(lib, i);
    *this << "end";
    Line();
}

void Walker::LibraryAttributes(ITypeLib& lib) {
    HeldLibAttr la(lib);
    HRESULT hr = lib.GetLibAttr(la.Put());
    *this << "lib attr";
    if (FAILED(hr)) {
        *this << " ";
        Fail(hr);
    } else {
        *this << " guid=";
        AppendGuid(m_text, la->guid);
        *this << " lcid=";
        Hex8(la->lcid);
        *this << " syskind=";
        AppendSysKind(m_text, la->syskind);
        *this << " wMajorVerNum=";
        Dec(la->wMajorVerNum);
        *this << " wMinorVerNum=";
        Dec(la->wMinorVerNum);
        *this << " wLibFlags=";
        Flags(la->wLibFlags);
    }
    Line();
}

// Index -1 asks for the documentation of the library itself rather than of one of its types.
void Walker::LibraryDocumentation(ITypeLib& lib) {
    Documentation d;
    HRESULT hr =
        lib.GetDocumentation(-1, d.name.Put(), d.doc.Put(), &d.helpContext, d.helpFile.Put());
    *this << "lib doc";
    if (FAILED(hr)) {
        *this << " ";
        Fail(hr);
    } else {
        Docs(d);
    }
    Line();
}

// Writes everything about type number index: its kind as the library reports it, its own block,
// the block of its interface view if there is one, and the type its GUID leads back to.
void Walker::TopLevelType(ITypeLib& lib, UINT index) {
    std::string prefix = MemberPrefix("T", index);
    TYPEKIND kind = TKIND_ENUM;
    HRESULT hr = lib.GetTypeInfoType(index, &kind);
    *this << prefix << " typeinfotype=";
    if (FAILED(hr))
        Fail(hr);
    else
        AppendTypeKind(m_text, kind);
    Line();

    ComPtr<ITypeInfo> ti;
    hr = lib.GetTypeInfo(index, ti.Put());
    // A null object with a success code is also turned away here, so the dereference below has an
    // object.
    if (FAILED(hr) || !ti) {
        *this << prefix << " typeinfo ";
        Fail(hr);
        Line();
        return;
    }
    // Stays GUID_NULL when the attributes cannot be read or carry no GUID; the lookup by GUID is
    // then left out.
    GUID guid = GUID_NULL;
    // The second block's own interface view is dropped, so the walk goes one level deep and cannot
    // loop between two views of the same type.
    if (ComPtr<ITypeInfo> iface = TypeBlock(prefix, *ti.Get(), &guid))
        TypeBlock(prefix + "/iface", *iface.Get(), nullptr);
    if (guid == GUID_NULL)
        return;
    // Shows which type the library finds under the GUID just read, so a reader can compare it with
    // the type at this index.
    ComPtr<ITypeInfo> byGuid;
    hr = lib.GetTypeInfoOfGuid(guid, byGuid.Put());
    *this << prefix << " byguid ";
    if (FAILED(hr) || !byGuid)
        Fail(hr);
    else
        Ref(*byGuid.Get());
    Line();
}

void Walker::Docs(const Documentation& d) {
    *this << " name=";
    Bstr(d.name.Get());
    *this << " doc=";
    Bstr(d.doc.Get());
    *this << " helpctx=";
    Dec(d.helpContext);
    *this << " helpfile=";
    Bstr(d.helpFile.Get());
}

// Adds to a line the caller has already begun and does not end it. MEMBERID_NIL asks for the type
// itself, any other memid for a member.
void Walker::TypeInfoDoc(ITypeInfo& ti, MEMBERID memid) {
    Documentation d;
    HRESULT hr =
        ti.GetDocumentation(memid, d.name.Put(), d.doc.Put(), &d.helpContext, d.helpFile.Put());
    if (FAILED(hr)) {
        *this << " ";
        Fail(hr);
    } else {
        Docs(d);
    }
}

// Writes the containing library as name#index. When the library cannot be had, the failure stands
// on both sides of the "#", which keeps the shape of the field.
void Walker::Container(ITypeInfo& ti) {
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    HRESULT hr = ti.GetContainingTypeLib(lib.Put(), &index);
    if (FAILED(hr) || !lib) {
        Fail(hr);
        *this << "#";
        Fail(hr);
        return;
    }
    UniqueBstr name;
    hr = lib->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr);
    if (FAILED(hr))
        Fail(hr);
    else
        Bstr(name.Get());
    *this << "#";
    Dec(index);
}

// Writes a short reference to a type: name, kind, GUID and container. It does not go into members
// or base types, so types that refer to each other cannot cause endless recursion.
void Walker::Ref(ITypeInfo& ti) {
    UniqueBstr name;
    HRESULT hr = ti.GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
    if (FAILED(hr))
        Fail(hr);
    else
        Bstr(name.Get());
    *this << " ";
    HeldTypeAttr ta(ti);
    hr = ti.GetTypeAttr(ta.Put());
    // One failed call supplies both the kind and the GUID, so the failure is written twice to keep
    // the number of fields the same.
    if (FAILED(hr)) {
        Fail(hr);
        *this << " ";
        Fail(hr);
    } else {
        AppendTypeKind(m_text, ta->typekind);
        *this << " ";
        AppendGuid(m_text, ta->guid);
    }
    *this << " in ";
    Container(ti);
}

// An href has meaning only for the type info that gave it out, so ti must be that one.
void Walker::RefOrFail(ITypeInfo& ti, HREFTYPE href) {
    ComPtr<ITypeInfo> ref;
    HRESULT hr = ti.GetRefTypeInfo(href, ref.Put());
    if (FAILED(hr) || !ref)
        Fail(hr);
    else
        Ref(*ref.Get());
}

// Writes a type from the outside in, calling itself for what a pointer or safe array refers to: a
// pointer to a pointer becomes PTR(PTR(...)). The vt decides which member of the descriptor's
// union may be read. The context must be the type info the descriptor came from, since
// user-defined types are resolved against it.
void Walker::TypeDesc(ITypeInfo& context, const TYPEDESC* td) {
    if (!td) {
        *this << "?null";
        return;
    }
    switch (td->vt) {
    case VT_PTR:
    case VT_SAFEARRAY:
        *this << (td->vt == VT_PTR ? "PTR(" : "SAFEARRAY(");
        TypeDesc(context, td->lptdesc);
        *this << ")";
        break;
    case VT_CARRAY:
        ArrayDesc(context, td->lpadesc);
        break;
    case VT_USERDEFINED:
        *this << "USERDEFINED(";
        Hex8(td->hreftype);
        *this << " ";
        RefOrFail(context, td->hreftype);
        *this << ")";
        break;
    default:
        AppendVarType(m_text, td->vt);
    }
}

// After the element type comes one lower bound and element count per dimension. Bounds of 0 with
// 10 elements and 1 with 5 give ",0:10,1:5"; the second number is a count, not an upper bound.
void Walker::ArrayDesc(ITypeInfo& context, const ARRAYDESC* ad) {
    *this << "CARRAY(";
    if (!ad) {
        *this << "?null)";
        return;
    }
    TypeDesc(context, &ad->tdescElem);
    for (USHORT d = 0; d < ad->cDims; ++d) {
        *this << ",";
        Dec(ad->rgbounds[d].lLbound);
        *this << ":";
        Dec(ad->rgbounds[d].cElements);
    }
    *this << ")";
}

// Writes the full block of one type under prefix and returns its interface view without expanding
// it, leaving that to the caller. If the attributes cannot be read, the block ends there with
// null, because the member counts come from them. Pass null for guid when it is not wanted.
ComPtr<ITypeInfo> Walker::TypeBlock(const std::string& prefix, ITypeInfo& ti, GUID* guid) {
    *this << prefix << " doc";
    TypeInfoDoc(ti, MEMBERID_NIL);
    Line();

    // Held to the end of the method: the alias description and the three counts are read from it
    // while the members are written.
    HeldTypeAttr ta(ti);
    HRESULT hr = ti.GetTypeAttr(ta.Put());
    if (FAILED(hr)) {
        *this << prefix << " attr ";
        Fail(hr);
        Line();
        return nullptr;
    }
    if (guid)
        *guid = ta->guid;
    Attributes(prefix, *ta);
    if (ta->typekind == TKIND_ALIAS) {
        *this << prefix << " alias ";
        TypeDesc(ti, &ta->tdescAlias);
        Line();
    }
    *this << prefix << " container ";
    Container(ti);
    Line();
    ImplementedTypes(prefix, ti, ta->cImplTypes);
    ComPtr<ITypeInfo> iface = InterfaceView(prefix, ti);
    for (UINT k = 0; k < ta->cFuncs; ++k)
        Function(prefix, ti, k);
    for (UINT k = 0; k < ta->cVars; ++k)
        Variable(prefix, ti, k);
    return iface;
}

// The memids are signed; the cast keeps their bits, so -1 is passed on as 0xFFFFFFFF.
void Walker::Attributes(const std::string& prefix, const TYPEATTR& ta) {
    *this << prefix << " attr guid=";
    AppendGuid(m_text, ta.guid);
    *this << " lcid=";
    Hex8(ta.lcid);
    *this << " memidConstructor=";
    Hex8(static_cast<std::uint32_t>(ta.memidConstructor));
    *this << " memidDestructor=";
    Hex8(static_cast<std::uint32_t>(ta.memidDestructor));
    *this << " cbSizeInstance=";
    Dec(ta.cbSizeInstance);
    *this << " typekind=";
    AppendTypeKind(m_text, ta.typekind);
    *this << " cFuncs=";
    Dec(ta.cFuncs);
    *this << " cVars=";
    Dec(ta.cVars);
    *this << " cImplTypes=";
    Dec(ta.cImplTypes);
    *this << " cbSizeVft=";
    Dec(ta.cbSizeVft);
    *this << " cbAlignment=";
    Dec(ta.cbAlignment);
    *this << " wTypeFlags=";
    Flags(ta.wTypeFlags);
    *this << " wMajorVerNum=";
    Dec(ta.wMajorVerNum);
    *this << " wMinorVerNum=";
    Dec(ta.wMinorVerNum);
    Line();
}

// A reference that cannot be had ends its line and the loop goes on with the next. A failure of
// the flags alone stays inside the line, since the href can still be followed.
void Walker::ImplementedTypes(const std::string& prefix, ITypeInfo& ti, WORD count) {
    for (UINT j = 0; j < count; ++j) {
        *this << prefix << " I";
        Dec(j);
        *this << " href=";
        HREFTYPE href = 0;
        HRESULT hr = ti.GetRefTypeOfImplType(j, &href);
        if (FAILED(hr)) {
            Fail(hr);
            Line();
            continue;
        }
        Hex8(href);
        *this << " implflags=";
        INT flags = 0;
        hr = ti.GetImplTypeFlags(j, &flags);
        if (FAILED(hr))
            Fail(hr);
        else
            Flags(static_cast<std::uint32_t>(flags));
        *this << " -> ";
        RefOrFail(ti, href);
        Line();
    }
}

// Index -1 asks a dual interface for its other view. The question is put to every type, so a
// failure here is an ordinary result for a type with no such view, and the caller gets null.
ComPtr<ITypeInfo> Walker::InterfaceView(const std::string& prefix, ITypeInfo& ti) {
    *this << prefix << " I-1 href=";
    HREFTYPE href = 0;
    HRESULT hr = ti.GetRefTypeOfImplType(static_cast<UINT>(-1), &href);
    ComPtr<ITypeInfo> iface;
    if (FAILED(hr)) {
        Fail(hr);
    } else {
        Hex8(href);
        *this << " -> ";
        hr = ti.GetRefTypeInfo(href, iface.Put());
        if (FAILED(hr) || !iface) {
            Fail(hr);
            // Makes sure a failed call cannot return an object the caller would go on to dump.
            iface.Reset();
        } else {
            Ref(*iface.Get());
        }
    }
    Line();
    return iface;
}

// Writes a function as a header, its return type, one line per parameter, then names, ids and
// documentation. The description is held throughout, because the parameters are read from its
// array.
void Walker::Function(const std::string& prefix, ITypeInfo& ti, UINT index) {
    std::string f = MemberPrefix(prefix + " F", index);
    HeldFuncDesc fd(ti);
    HRESULT hr = ti.GetFuncDesc(index, fd.Put());
    if (FAILED(hr)) {
        *this << f << " ";
        Fail(hr);
        Line();
        return;
    }
    FunctionHeader(f, *fd);
    *this << f << " ret type=";
    TypeDesc(ti, &fd->elemdescFunc.tdesc);
    *this << " pflags=";
    Flags(fd->elemdescFunc.paramdesc.wParamFlags);
    Line();
    for (int p = 0; p < fd->cParams; ++p)
        Parameter(f, ti, p, fd->lprgelemdescParam[p]);
    // A negative count would mean no parameters; never a huge array of names.
    UINT slots = static_cast<UINT>(std::max(0, fd->cParams + 1));
    // There is one slot for the function's name and one per parameter: two parameters give 3
    // slots.
    Names(f, ti, fd->memid, slots, true);
    *this << f << " doc";
    TypeInfoDoc(ti, fd->memid);
    Line();
    // Only static functions, those of a module, have an entry point in a DLL to ask for.
    if (fd->funckind == FUNC_STATIC)
        DllEntry(f, ti, *fd);
}

void Walker::FunctionHeader(const std::string& f, const FUNCDESC& fd) {
    *this << f << " memid=";
    Hex8(static_cast<std::uint32_t>(fd.memid));
    *this << " funckind=";
    AppendFuncKind(m_text, fd.funckind);
    *this << " invkind=";
    AppendInvokeKind(m_text, fd.invkind);
    *this << " callconv=";
    AppendCallConv(m_text, fd.callconv);
    *this << " cParams=";
    Dec(fd.cParams);
    *this << " cParamsOpt=";
    Dec(fd.cParamsOpt);
    *this << " oVft=";
    Dec(fd.oVft);
    *this << " cScodes=";
    Dec(fd.cScodes);
    *this << " wFuncFlags=";
    Flags(fd.wFuncFlags);
    Line();
    // The status codes get a line of their own only when there are both a positive count and an
    // array to read.
    if (fd.cScodes > 0 && fd.lprgscode) {
        *this << f << " scodes";
        for (SHORT s = 0; s < fd.cScodes; ++s) {
            *this << " ";
            Hex8(static_cast<std::uint32_t>(fd.lprgscode[s]));
        }
        Line();
    }
}

void Walker::Parameter(const std::string& f, ITypeInfo& ti, int index, const ELEMDESC& ed) {
    USHORT flags = ed.paramdesc.wParamFlags;
    *this << f << " P";
    Dec(index);
    *this << " type=";
    TypeDesc(ti, &ed.tdesc);
    *this << " pflags=";
    Flags(flags);
    // The pointer to the default value has meaning only under this flag, so it is not looked at
    // without it.
    if (flags & PARAMFLAG_FHASDEFAULT) {
        *this << " default=";
        if (const PARAMDESCEX* px = ed.paramdesc.pparamdescex) {
            AppendValue(m_text, px->varDefaultValue);
            *this << " cb=";
            Dec(px->cBytes);
        } else {
            *this << "null";
        }
    }
    Line();
}

// The memid alone is not enough, since the accessors of one property share it; invkind tells them
// apart.
void Walker::DllEntry(const std::string& f, ITypeInfo& ti, const FUNCDESC& fd) {
    UniqueBstr dll;
    UniqueBstr entry;
    WORD ordinal = 0;
    HRESULT hr = ti.GetDllEntry(fd.memid, fd.invkind, dll.Put(), entry.Put(), &ordinal);
    *this << f << " dllentry";
    if (FAILED(hr)) {
        *this << " ";
        Fail(hr);
    } else {
        *this << " dll=";
        Bstr(dll.Get());
        *this << " entry=";
        Bstr(entry.Get());
        *this << " ordinal=";
        Dec(ordinal);
    }
    Line();
}

void Walker::Variable(const std::string& prefix, ITypeInfo& ti, UINT index) {
    std::string v = MemberPrefix(prefix + " V", index);
    HeldVarDesc vd(ti);
    HRESULT hr = ti.GetVarDesc(index, vd.Put());
    if (FAILED(hr)) {
        *this << v << " ";
        Fail(hr);
        Line();
        return;
    }
    *this << v << " memid=";
    Hex8(static_cast<std::uint32_t>(vd->memid));
    *this << " varkind=";
    AppendVarKind(m_text, vd->varkind);
    *this << " wVarFlags=";
    Flags(vd->wVarFlags);
    *this << " type=";
    TypeDesc(ti, &vd->elemdescVar.tdesc);
    // The value pointer and the offset share storage in VARDESC, and varkind says which is
    // present. Reading oInst of a constant would print part of a pointer.
    if (vd->varkind == VAR_CONST) {
        *this << " value=";
        if (vd->lpvarValue)
            AppendValue(m_text, *vd->lpvarValue);
        else
            *this << "null";
    } else {
        *this << " oInst=";
        Dec(vd->oInst);
    }
    Line();
    // A variable has one name; the second slot lets another show if the library returns it. Ids
    // are left out here.
    Names(v, ti, vd->memid, 2, false);
    *this << v << " doc";
    TypeInfoDoc(ti, vd->memid);
    Line();
}

void Walker::Names(const std::string& prefix, ITypeInfo& ti, MEMBERID memid, UINT slots,
                   bool withIds) {
    NameArray names(slots);
    UINT count = 0;
    HRESULT hr = ti.GetNames(memid, names.Data(), slots, &count);
    *this << prefix << " names";
    if (FAILED(hr)) {
        *this << " ";
        Fail(hr);
        Line();
        return;
    }
    *this << " count=";
    Dec(count);
    // The count comes from the library, so the loop is also held to the slots that exist.
    for (UINT i = 0; i < count && i < slots; ++i) {
        *this << " ";
        Bstr(names[i]);
    }
    Line();
    // Ids reads the first count names, which is allowed only while count fits in the array.
    if (withIds && count > 0 && count <= slots)
        Ids(prefix, ti, names, count);
}

// Takes the names back to ids. The first name is the member's and the others are its parameters',
// so the first id is the member's memid and the rest identify parameters.
void Walker::Ids(const std::string& prefix, ITypeInfo& ti, const NameArray& names, UINT count) {
    // Stands in for a missing name, so that no null pointer is handed to GetIDsOfNames. It is not
    // const because LPOLESTR points to writable characters.
    static OLECHAR empty[1] = {0};
    std::vector<LPOLESTR> pointers(count);
    for (UINT i = 0; i < count; ++i)
        pointers[i] = names[i] ? names[i] : empty;
    std::vector<MEMBERID> ids(count, 0);
    HRESULT hr = ti.GetIDsOfNames(pointers.data(), count, ids.data());
    *this << prefix << " ids";
    if (FAILED(hr)) {
        *this << " ";
        Fail(hr);
    } else {
        for (MEMBERID id : ids) {
            *this << " ";
            Hex8(static_cast<std::uint32_t>(id));
        }
    }
    Line();
}

} // namespace

// Each line must end here, since this is where lines are counted and the buffer is kept in bounds.
// At 64 KiB a stream is flushed and discarded text is cleared; in memory mode the text keeps
// growing so that Text() holds the whole dump.
void DumpOutput::EndLine() {
    m_text += '\n';
    ++m_lines;
    if (m_text.size() < kFlushSize)
        return;
    if (m_mode == Mode::Stream)
        Flush();
    else if (m_mode == Mode::Discard)
        m_text.clear();
}

// A failure is remembered, so the last call also reports a write that failed during an earlier
// EndLine. The text is cleared even after a short write and is not tried again. In the other modes
// the text is left alone.
bool DumpOutput::Flush() {
    if (m_mode == Mode::Stream && m_stream && !m_text.empty()) {
        if (std::fwrite(m_text.data(), 1, m_text.size(), m_stream) != m_text.size())
            m_failed = true;
        m_text.clear();
    }
    // fwrite may only have filled the stream's own buffer; an error such as a full disk can first
    // appear here.
    if (m_mode == Mode::Stream && m_stream && std::fflush(m_stream) != 0)
        m_failed = true;
    return !m_failed;
}

void DumpLibrary(ITypeLib& lib, DumpOutput& out) {
    Walker(out).Library(lib);
}

// The frame shared by the dumps. On failure it writes the closing "end" itself; on success the
// body must do so. A null library counts as a failed load even with a success code. kExitLoaded
// speaks of the load only: output errors show in Flush.
int DumpLoadResultWith(const char* header, DumpBody body, HRESULT loadResult, ITypeLib* lib,
                       DumpOutput& out) {
    out.Text() += header;
    out.EndLine();
    if (FAILED(loadResult) || !lib) {
        out.Text() += "load ";
        AppendFail(out.Text(), loadResult);
        out.EndLine();
        out.Text() += "end";
        out.EndLine();
        return kExitLoadFailed;
    }
    body(*lib, out);
    return kExitLoaded;
}

int DumpLoadResult(HRESULT loadResult, ITypeLib* lib, DumpOutput& out) {
    return DumpLoadResultWith("tlbdump 1", DumpLibrary, loadResult, lib, out);
}

} // namespace tarvik::tlbdump
