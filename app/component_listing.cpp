// The listing of --list: the components that the run would generate, one a line, from the
// catalogues and the library that listing them loaded.
#include "app/command_line_info.h"
#include "app/tarvik_app.h"
#include "app/text_util.h"
#include "symtab/symtab.h"
#include "typeinfo/desc_guards.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace tarvik {

namespace {

struct ListingRow {
    std::int32_t kind;
    std::string name;
    std::string guid;
    std::string members;
};

bool IsDual(ITypeInfo* info) {
    UniqueDesc<TYPEATTR> attr;
    return GetTypeAttr(info, attr) && IsDualDispatch(*attr);
}

// The dual interface's own side, whose members are its methods alone.
ComPtr<ITypeInfo> InterfaceSide(ITypeInfo* dispatch) {
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> side;
    if (FAILED(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) ||
        FAILED(dispatch->GetRefTypeInfo(ref, side.Put())))
        side.Reset();
    return side;
}

// The members the type declares: its functions and variables (a dual interface's own, without
// those of IDispatch), or a class's interfaces; "?" when the library does not give the type
// (an interface of an imported library).
std::string MemberCount(ITypeLib* library, const ComponentEntry& entry) {
    ComPtr<ITypeInfo> info;
    const HRESULT hr = !library ? E_POINTER
                       : entry.m_guid == GUID_NULL
                           ? library->GetTypeInfo(entry.m_index, info.Put())
                           : library->GetTypeInfoOfGuid(entry.m_guid, info.Put());
    if (FAILED(hr) || !info)
        return "?";
    if (IsDual(info.Get()))
        if (ComPtr<ITypeInfo> side = InterfaceSide(info.Get()))
            info = std::move(side);
    UniqueDesc<TYPEATTR> attr;
    if (!GetTypeAttr(info.Get(), attr))
        return "?";
    if (attr->typekind == TKIND_COCLASS)
        return std::to_string(attr->cImplTypes);
    return std::to_string(attr->cFuncs + attr->cVars);
}

void AddRows(const ComponentCatalogue& catalogue, ITypeLib* library,
             std::vector<ListingRow>& rows) {
    for (const auto& [key, entry] : catalogue) {
        const std::string name = entry->m_name ? ToAnsi(entry->m_name.Get()) : std::string();
        rows.push_back({static_cast<std::int32_t>(entry->m_typeKind), PrintableText(name),
                        entry->m_guid == GUID_NULL ? "-" : GuidKey(entry->m_guid),
                        MemberCount(library, *entry)});
    }
}

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

std::string CTarvikApp::ComponentListing() const {
    std::vector<ListingRow> rows;
    AddRows(m_components, m_listedTypeLib.Get(), rows);
    AddRows(m_coclasses, m_listedTypeLib.Get(), rows);
    std::sort(rows.begin(), rows.end(), [](const ListingRow& a, const ListingRow& b) {
        return std::make_tuple(a.kind, LowerCase(a.name), a.guid) <
               std::make_tuple(b.kind, LowerCase(b.name), b.guid);
    });
    std::string listing;
    for (const ListingRow& row : rows) {
        if (!listing.empty())
            listing += '\n';
        listing += KindWord(row.kind) + '\t' + row.name + '\t' + row.guid + '\t' + row.members;
    }
    return listing;
}

} // namespace tarvik
