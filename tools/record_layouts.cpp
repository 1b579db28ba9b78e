/*
 * Lists the records and unions of a type library as lines of text. DumpRecordLayouts walks the
 * type infos, Record writes the line of one type, and Field follows with a line for each of its
 * variables. They append to the one text of the DumpOutput, and EndLine closes each line. When a
 * call for a name, a variable or a referenced type fails, its code is written in place of the
 * value and the listing goes on.
 */
#include "tools/record_layouts.h"

#include "platform/api/comptr.h"
#include "tools/dump_text.h"
#include "tools/held_desc.h"

namespace tarvik::tlbdump {

namespace {

void AppendName(std::string& text, ITypeInfo& ti, MEMBERID memid) {
    UniqueBstr name;
    HRESULT hr = ti.GetDocumentation(memid, name.Put(), nullptr, nullptr, nullptr);
    if (FAILED(hr))
        AppendFail(text, hr);
    else
        AppendBstr(text, name.Get());
}

// The kind of the type a field names by reference, so that a reader can tell a union from
// a record without the whole dump.
void AppendReferenceKind(std::string& text, ITypeInfo& ti, HREFTYPE href) {
    ComPtr<ITypeInfo> ref;
    HRESULT hr = ti.GetRefTypeInfo(href, ref.Put());
    if (FAILED(hr) || !ref) {
        AppendFail(text, hr);
        return;
    }
    // Declared after ref and so destroyed before it: the attributes go back while the type info is
    // still held.
    HeldTypeAttr attr(*ref.Get());
    hr = ref->GetTypeAttr(attr.Put());
    if (FAILED(hr))
        AppendFail(text, hr);
    else
        AppendTypeKind(text, attr->typekind);
}

void Field(DumpOutput& out, ITypeInfo& ti, UINT record, UINT index) {
    std::string& text = out.Text();
    text += "field ";
    AppendUnsigned(text, record);
    text += ' ';
    AppendUnsigned(text, index);
    // The holder gives the description back on every way out, so type and vd must not be used
    // beyond this function.
    HeldVarDesc vd(ti);
    HRESULT hr = ti.GetVarDesc(index, vd.Put());
    if (FAILED(hr)) {
        text += ' ';
        AppendFail(text, hr);
        out.EndLine();
        return;
    }
    text += " varkind=";
    AppendVarKind(text, vd->varkind);
    text += " oInst=";
    // oInst shares a union with the pointer to a constant's value, so for VAR_CONST its bits are
    // no offset.
    if (vd->varkind == VAR_CONST)
        text += '-';
    else
        AppendUnsigned(text, vd->oInst);
    const TYPEDESC& type = vd->elemdescVar.tdesc;
    text += " type=";
    AppendVarType(text, type.vt);
    // hreftype is the valid union member only for this VARTYPE. A pointer to a record shows just
    // VT_PTR, with no ref.
    if (type.vt == VT_USERDEFINED) {
        text += " ref=";
        AppendReferenceKind(text, ti, type.hreftype);
    }
    text += " name=";
    AppendName(text, ti, vd->memid);
    out.EndLine();
}

void Record(DumpOutput& out, ITypeInfo& ti, const TYPEATTR& attr, UINT record) {
    std::string& text = out.Text();
    text += "record ";
    AppendUnsigned(text, record);
    text += " kind=";
    AppendTypeKind(text, attr.typekind);
    text += " size=";
    AppendUnsigned(text, attr.cbSizeInstance);
    text += " align=";
    AppendUnsigned(text, attr.cbAlignment);
    text += " vars=";
    AppendUnsigned(text, attr.cVars);
    text += " name=";
    // MEMBERID_NIL asks for the name of the type itself rather than of a member.
    AppendName(text, ti, MEMBERID_NIL);
    out.EndLine();
    for (UINT k = 0; k < attr.cVars; ++k)
        Field(out, ti, record, k);
}

} // namespace

void DumpRecordLayouts(ITypeLib& lib, DumpOutput& out) {
    UINT written = 0;
    const UINT count = lib.GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        ComPtr<ITypeInfo> ti;
        // A type info that cannot be obtained gets no line and uses up no number.
        if (FAILED(lib.GetTypeInfo(i, ti.Put())) || !ti)
            continue;
        HeldTypeAttr attr(*ti.Get());
        if (FAILED(ti->GetTypeAttr(attr.Put())))
            continue;
        // Numbers count the types written, not their place in the library: if types 0 and 2 are
        // records and type 1 is an enumeration, the records are 0 and 1.
        if (attr->typekind == TKIND_RECORD || attr->typekind == TKIND_UNION)
            Record(out, *ti.Get(), *attr, written++);
    }
    // Written even when no type matched, so a reader can tell a finished listing from one cut
    // short.
    out.Text() += "end";
    out.EndLine();
}

} // namespace tarvik::tlbdump
