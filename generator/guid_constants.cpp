// CLSID_ and IID_ constants of the support library's GUID type.
#include "generator/module_generator.h"

namespace tarvik {

// WriteGuidConstant reads the chosen name from m_itemName, so it is set just before the call and
// cleared after it; with no chosen name it is null and the table's own name is used.
void CModuleGenerator::WriteClsid(CModuleEntry*, const CSymbolTableCoClass& coclass) {
    m_itemName = m_names ? m_names->Constant(coclass) : nullptr;
    WriteGuidConstant(Text().clsidConstant, coclass.m_clsid, coclass.m_name.Get());
    m_itemName = nullptr;
}

void CModuleGenerator::WriteIid(CModuleEntry*, const CSymbolTableInterface& iface) {
    m_itemName = m_names ? m_names->Constant(iface) : nullptr;
    WriteGuidConstant(Text().iidConstant, iface.m_iid, iface.m_name.Get());
    m_itemName = nullptr;
}

// Writes the renaming note, if one is due, and then the constant, cutting the parts of the GUID
// out of its registry text by position.
void CModuleGenerator::WriteGuidConstant(const char* text, const GUID& guid, BSTR name) {
    WriteRenamedNote(m_itemName, 2);
    CScopedTemplate constant(*this, text);
    constant.Set("objname", m_itemName ? m_itemName->name : ToAnsi(name));
    // The registry form: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper-case digits.
    OLECHAR wide[39] = {};
    StringFromGUID2(guid, wide, 39);
    const std::string form = ToAnsi(wide);
    // substr throws when its start lies past the end, so a text that is too short gives empty
    // parts instead.
    const auto part = [&form](std::size_t at, std::size_t length) {
        return at < form.size() ? form.substr(at, length) : std::string();
    };
    constant.Set("data1", part(1, 8));
    constant.Set("data2", part(10, 4));
    constant.Set("data3", part(15, 4));
    // Offsets of the last eight bytes, two digits each; the step from 22 to 25 passes over the
    // dash at 24. For {00020400-0000-0000-C000-000000000046}, c1 is C0 and c8 is 46.
    static constexpr std::size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
        constant.Set("c" + std::to_string(i + 1), part(kByteAt[i], 2));
    constant.Emit();
}

} // namespace tarvik
