#include "symtab/symtab.h"

#include <algorithm>

namespace tarvik {

namespace {

void FreeParam(ELEMDESC& param) {
    FreeTypeDescChain(param.tdesc);
    if (PARAMDESCEX* ex = param.paramdesc.pparamdescex) {
        VariantClear(&ex->varDefaultValue);
        delete ex;
        param.paramdesc.pparamdescex = nullptr;
    }
}

} // namespace

// ---- CSymbolTableFunction ----------------------------------------------------------------

CSymbolTableFunction::CSymbolTableFunction()
    : m_funcDesc{}, m_nameCount(0), m_paramCount(0), m_optParamCount(0), m_helpContext(0),
      m_sourceInterface(0) {}

CSymbolTableFunction::~CSymbolTableFunction() {
    FreeTypeDescChain(m_funcDesc.elemdescFunc.tdesc);
    for (ELEMDESC& param : m_params)
        FreeParam(param);
}

void CSymbolTableFunction::AllocateParams(SHORT cParams) {
    const std::size_t count = cParams > 0 ? static_cast<std::size_t>(cParams) : 0;
    for (ELEMDESC& param : m_params)
        FreeParam(param);
    m_params.assign(count, ELEMDESC{});
    m_funcDesc.lprgelemdescParam = count ? m_params.data() : nullptr;
    m_funcDesc.lprgscode = nullptr;
    m_funcDesc.cScodes = 0;
    m_funcDesc.elemdescFunc.paramdesc.pparamdescex = nullptr;
    m_names.clear();
    m_names.resize(count + 1);
}

HRESULT CSymbolTableFunction::CopyDefaultValue(int i, const PARAMDESCEX& src) {
    ELEMDESC& param = m_params.at(static_cast<std::size_t>(i));
    auto* ex = new PARAMDESCEX{};
    ex->cBytes = src.cBytes;
    VariantInit(&ex->varDefaultValue);
    param.paramdesc.pparamdescex = ex;
    // The source is not changed; the system declares it without const.
    return VariantCopy(&ex->varDefaultValue, const_cast<VARIANTARG*>(&src.varDefaultValue));
}

// ---- CSymbolTableRecord ------------------------------------------------------------------

CSymbolTableRecord::CSymbolTableRecord() : m_helpContext(0), m_instanceSize(0), m_fieldCount(0) {}

CSymbolTableRecord::~CSymbolTableRecord() {
    for (VARDESC& field : m_fields)
        FreeTypeDescChain(field.elemdescVar.tdesc);
}

void CSymbolTableRecord::AllocateFields(UINT count) {
    for (VARDESC& field : m_fields)
        FreeTypeDescChain(field.elemdescVar.tdesc);
    m_fieldCount = count;
    m_fields.assign(count, VARDESC{});
    m_fieldNames.clear();
    m_fieldNames.resize(count);
    m_fieldDocs.clear();
    m_fieldDocs.resize(count);
    m_fieldHelpFiles.clear();
    m_fieldHelpFiles.resize(count);
    m_fieldHelpContexts.assign(count, 0);
}

// ---- CSymbolTableInterface, CSymbolTableCoClass -------------------------------------------

CSymbolTableInterface::CSymbolTableInterface() : m_iid{}, m_baseCount(0), m_typeFlags(0) {}
CSymbolTableInterface::~CSymbolTableInterface() = default;

CSymbolTableCoClass::CSymbolTableCoClass() : m_clsid{} {}
CSymbolTableCoClass::~CSymbolTableCoClass() = default;

// ---- CSymbolTableEnum --------------------------------------------------------------------

CSymbolTableEnum::CSymbolTableEnum() : m_helpContext(0), m_memberCount(0) {}

CSymbolTableEnum::~CSymbolTableEnum() {
    for (auto& value : m_values)
        if (value)
            VariantClear(value.get());
}

void CSymbolTableEnum::AllocateMembers(UINT count) {
    for (auto& value : m_values)
        if (value)
            VariantClear(value.get());
    m_values.clear();
    m_values.resize(count);
    m_memberCount = count;
    m_members.assign(count, VARDESC{});
    m_memberNames.clear();
    m_memberNames.resize(count);
    m_memberDocs.clear();
    m_memberDocs.resize(count);
    m_memberHelpFiles.clear();
    m_memberHelpFiles.resize(count);
    m_memberHelpContexts.assign(count, 0);
}

VARIANT* CSymbolTableEnum::OwnValue(UINT i) {
    auto& value = m_values.at(i);
    if (!value) {
        value = std::make_unique<VARIANT>();
        VariantInit(value.get());
    }
    m_members.at(i).lpvarValue = value.get();
    return value.get();
}

// ---- CSymbolTable ------------------------------------------------------------------------

std::string GuidKey(const GUID& guid) {
    OLECHAR text[40] = {};
    StringFromGUID2(guid, text, 40);
    return ToAnsi(text);
}

CSymbolTableNode* CSymbolTable::SetAt(const std::string& key,
                                      std::unique_ptr<CSymbolTableNode> node) {
    auto& slot = m_map[key];
    slot = std::move(node);
    m_kindsIndexed = false;
    return slot.get();
}

void CSymbolTable::IndexKinds() const {
    if (m_kindsIndexed)
        return;
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        m_sortedByKey[kind].clear();
        m_inMapOrder[kind].clear();
    }
    for (const auto& [key, node] : m_map) {
        if (!node)
            continue;
        const auto kind = static_cast<std::size_t>(node.Kind());
        m_sortedByKey.at(kind).emplace_back(key, node.get());
        m_inMapOrder.at(kind).push_back(node.get());
    }
    // Plain byte order: string_view compares its characters as unsigned bytes. Keys are
    // unique, so the order is the keys' alone.
    for (auto& entries : m_sortedByKey)
        std::sort(entries.begin(), entries.end(),
                  [](const SortedEntry& a, const SortedEntry& b) { return a.first < b.first; });
    m_kindsIndexed = true;
}

const std::vector<CSymbolTable::SortedEntry>& CSymbolTable::SortedByKey(SymbolKind kind) const {
    IndexKinds();
    return m_sortedByKey.at(static_cast<std::size_t>(kind));
}

const std::vector<CSymbolTableNode*>& CSymbolTable::NodesOf(SymbolKind kind) const {
    IndexKinds();
    return m_inMapOrder.at(static_cast<std::size_t>(kind));
}

bool CSymbolTable::Lookup(const std::string& key, CSymbolTableNode*& node) const {
    node = Lookup(key);
    return node != nullptr;
}

CSymbolTableNode* CSymbolTable::Lookup(const std::string& key) const {
    const auto* slot = m_map.Find(key);
    return slot ? slot->get() : nullptr;
}

void CSymbolTable::SetPending(const std::string& key, CSymbolTableNode* node) {
    m_pending[key] = node;
}

void CSymbolTable::ClearPending(const std::string& key) {
    m_pending.erase(key);
}

CSymbolTableNode* CSymbolTable::FindPending(const std::string& key) const {
    auto it = m_pending.find(key);
    return it == m_pending.end() ? nullptr : it->second;
}

} // namespace tarvik
