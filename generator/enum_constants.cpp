// Enumerations: a comment line with the name, then one named constant per member.
#include "generator/module_generator.h"

#include "generator/fortran_text.h"
#include "typemap/fortran_type.h"

namespace tarvik {

// The heading is written before the members are looked at, so an enumeration without a single
// writable member still leaves its comment line. The member arrays run in parallel and share the
// index i.
void CModuleGenerator::WriteEnum(CModuleEntry* entry, CSymbolTableEnum& enumeration) {
    WriteTemplate(Text().enumHeading,
                  {{"enumname", CommentText(ToAnsi(enumeration.m_name.Get()))},
                   {"docstring", CommentText(ToAnsi(enumeration.m_docString.Get()))}});
    for (UINT i = 0; i < enumeration.m_memberCount; ++i) {
        // WriteEnumMember takes the chosen name from m_itemName, not from a parameter, so it is
        // set just before the call and cleared just after. Without a name table it stays null and
        // the library's own name goes through FortranName.
        m_itemName = m_names ? m_names->Member(enumeration, i) : nullptr;
        WriteEnumMember(entry, i, enumeration.m_members[i], enumeration.m_memberNames[i].Get(),
                        enumeration.m_memberDocs[i].Get(), enumeration.m_memberHelpFiles[i].Get(),
                        enumeration.m_memberHelpContexts[i]);
        m_itemName = nullptr;
    }
}

void CModuleGenerator::WriteEnumMember(CModuleEntry*, UINT, VARDESC& member, BSTR name, BSTR doc,
                                       BSTR, DWORD) {
    if (member.varkind != VAR_CONST)
        return;
    // The type comes from the declared element description, not from the value, so turning the
    // value into text further down cannot make an integer constant look like a string.
    const CFortranType type(member.elemdescVar, FUNC_STATIC, kStorageOptions);
    const bool isString = type.m_vt == VT_BSTR;
    CScopedTemplate line(*this, isString ? Text().enumStringMember : Text().enumMember);
    // A string constant is a character constant, whatever its raw form would be.
    line.Set("type", isString ? m_dialect->StringConstantType() : m_dialect->TypeText(type));
    line.Set("vname", m_itemName ? m_itemName->name : FortranName(ToAnsi(name)));
    std::string comment = doc ? CommentText(ToAnsi(doc)) : std::string();
    if (m_itemName && m_itemName->Renamed())
        comment += (comment.empty() ? "" : " ") + std::string("(Original name: ") +
                   CommentText(m_itemName->original) + ")";
    line.Set("comment", comment);
    VARIANT* value = member.lpvarValue;
    // The conversion is done in place: an integer 5 in the symbol table becomes the BSTR "5" and
    // stays so, which is why member is not const. A missing value, or one with no text form,
    // returns before Emit.
    if (!value || FAILED(VariantChangeType(value, value, 0, VT_BSTR)) || value->vt != VT_BSTR)
        return;
    const std::string text = ToAnsi(value->bstrVal);
    // The constant's form follows the mapped kind (the mapping's own text names it).
    line.Set("value", isString ? ConstantText(text, '"') : FortranConstant(text, TypeText(type)));
    line.Emit();
}

} // namespace tarvik
