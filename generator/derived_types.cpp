// SEQUENCE derived types for records, with explicit padding so that the Fortran storage
// matches the structure's.
#include "generator/module_generator.h"

#include "generator/fortran_text.h"
#include "symtab/type_desc.h"
#include "typemap/fortran_type.h"

namespace tarvik {

namespace {

CFortranType MapField(const ELEMDESC& elem) {
    return CFortranType(elem, FUNC_STATIC, kStorageOptions);
}

// The element description of a fixed-size array, with the outer item's parameter flags.
ELEMDESC ElementOf(const ELEMDESC& array) {
    ELEMDESC element = array;
    element.tdesc = array.tdesc.lpadesc->tdescElem;
    return element;
}

// Whether the mapping wrote the array as an array (not one of the unsupported forms).
bool IsWrittenAsArray(const ELEMDESC& elem) {
    if (BaseVt(elem.tdesc) != VT_CARRAY || !elem.tdesc.lpadesc)
        return false;
    const CFortranType element = MapField(ElementOf(elem));
    return element.m_fortranType.View().find(", DIMENSION(") == std::string_view::npos &&
           elem.tdesc.lpadesc->cDims == 1;
}

} // namespace

void CModuleGenerator::WriteDerivedType(CModuleEntry* entry, const CSymbolTableRecord& record) {
    const ChosenName* chosen = m_names ? m_names->Type(record) : nullptr;
    const std::string typeName =
        chosen ? chosen->name : FortranName(ToAnsi(record.m_name.Get()));
    WriteRenamedNote(chosen, 3);
    WriteTemplate(Text().typeHeading, {{"docstring", LeadingCommentText(ToAnsi(record.m_docString.Get()))},
                                       {"typename", typeName}});
    ULONG offset = 0;
    for (UINT i = 0; i < record.m_fieldCount; ++i) {
        m_itemName = m_names ? m_names->Field(record, i) : nullptr;
        WriteField(entry, offset, record.m_fields[i], record.m_fieldNames[i].Get(),
                   record.m_fieldDocs[i].Get(), record.m_fieldHelpFiles[i].Get(),
                   record.m_fieldHelpContexts[i]);
        m_itemName = nullptr;
    }
    // Up to the structure's own size, so that arrays and nested records keep its layout.
    AddPadding(offset, record.m_instanceSize);
    WriteTemplate(Text().typeEnd, {{"typename", typeName}});
}

void CModuleGenerator::WriteField(CModuleEntry*, ULONG& offset, const VARDESC& field, BSTR name,
                                  BSTR, BSTR, DWORD) {
    if (field.varkind != VAR_PERINSTANCE || !name)
        return;
    if (IsCyclicType(field.elemdescVar.tdesc)) {
        // The padding before the next field covers its room.
        WriteTemplate(Text().cyclicNote,
                      {{"pad", "\t\t\t\t"}, {"name", CommentText(ToAnsi(name))}});
        return;
    }
    AddPadding(offset, field.oInst);
    const CFortranType type = MapField(field.elemdescVar);
    const bool embeddedArray = field.elemdescVar.tdesc.vt == VT_CARRAY && type.m_pointerLevel == 1;
    const bool pointer = type.m_passMech == "REFERENCE" && !embeddedArray;
    std::string comment(type.m_comment.View());
    if (m_itemName && m_itemName->Renamed())
        comment += " (Original name: " + CommentText(m_itemName->original) + ")";
    WriteTemplate(Text().field, {{"name", m_itemName ? m_itemName->name : FortranName(ToAnsi(name))},
                                 {"type", TypeTextOf(type)},
                                 {"comment", comment},
                                 {"pointer", pointer ? "POINTER" : ""}});
    offset += ItemAdvance(field.elemdescVar, type);
}

void CModuleGenerator::AddPadding(ULONG& offset, ULONG upTo) {
    if (upTo <= offset)
        return;
    WriteTemplate(Text().padding,
                  {{"pad", std::to_string(upTo - offset)}, {"n", std::to_string(offset)}});
    offset = upTo;
}

// The room an item takes in a record: an array its elements' room, anything else its size.
ULONG CModuleGenerator::ItemAdvance(const ELEMDESC& elem, const CFortranType& mapped) const {
    if (!IsWrittenAsArray(elem))
        return ItemSize(mapped);
    const ELEMDESC element = ElementOf(elem);
    const ULONG count = elem.tdesc.lpadesc->rgbounds[0].cElements;
    return count * ItemAdvance(element, MapField(element));
}

// On a 64-bit platform pointer-sized items take 8 bytes and a VARIANT 24; the mapping's sizes
// are those of a 32-bit platform.
ULONG CModuleGenerator::ItemSize(const CFortranType& mapped) const {
    if (m_sysKind != SYS_WIN64)
        return mapped.m_size;
    if (mapped.m_passMech == "REFERENCE" || mapped.IsPointerSized())
        return 8;
    if (mapped.m_vt == VT_VARIANT)
        return 24;
    return mapped.m_size;
}

} // namespace tarvik
