#include "symtab/symtab.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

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
      m_sourceInterface(0), m_interfaceIid(GUID_NULL) {}

CSymbolTableFunction::~CSymbolTableFunction() {
    FreeTypeDescChain(m_funcDesc.elemdescFunc.tdesc);
    for (ELEMDESC& param : m_params)
        FreeParam(param);
}

void CSymbolTableFunction::AllocateParams(SHORT cParams) {
    const std::size_t count = cParams > 0 ? static_cast<std::size_t>(cParams) : 0;
    // Frees what the old elements own before assign overwrites them, as ELEMDESC has no
    // destructor.
    for (ELEMDESC& param : m_params)
        FreeParam(param);
    m_params.assign(count, ELEMDESC{});
    // Points into m_params, so that vector must not be resized elsewhere. For cParams 2 there are
    // 2 elements and 3 name slots; 0 or a negative count gives a null pointer and 1 slot.
    m_funcDesc.lprgelemdescParam = count ? m_params.data() : nullptr;
    m_funcDesc.lprgscode = nullptr;
    m_funcDesc.cScodes = 0;
    // The pointer copied with the FUNCDESC is not owned here, so it is dropped, not freed.
    m_funcDesc.elemdescFunc.paramdesc.pparamdescex = nullptr;
    m_names.clear();
    m_names.resize(count + 1);
}

HRESULT CSymbolTableFunction::CopyDefaultValue(int i, const PARAMDESCEX& src) {
    ELEMDESC& param = m_params.at(static_cast<std::size_t>(i));
    auto* ex = new PARAMDESCEX{};
    ex->cBytes = src.cBytes;
    VariantInit(&ex->varDefaultValue);
    // Attached before the copy, so that FreeParam releases it even when VariantCopy fails; the
    // VARIANT is initialised by then and can be cleared. Parameter i must have none yet, because
    // the pointer is overwritten.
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
    m_fieldUnions.assign(count, UnionLayout{});
}

// ---- CSymbolTableInterface, CSymbolTableCoClass -------------------------------------------

CSymbolTableInterface::CSymbolTableInterface() : m_iid{}, m_baseCount(0), m_typeFlags(0) {}
CSymbolTableInterface::~CSymbolTableInterface() = default;

CSymbolTableCoClass::CSymbolTableCoClass() : m_clsid{} {}
CSymbolTableCoClass::~CSymbolTableCoClass() = default;

// ---- CSymbolTableEnum --------------------------------------------------------------------

CSymbolTableEnum::CSymbolTableEnum() : m_helpContext(0), m_memberCount(0) {}

CSymbolTableEnum::~CSymbolTableEnum() {
    // The unique_ptr frees only the VARIANT itself; VariantClear releases the string or interface
    // it may hold.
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
    // A second call for the same slot gives the same VARIANT with its value kept.
    if (!value) {
        value = std::make_unique<VARIANT>();
        VariantInit(value.get());
    }
    m_members.at(i).lpvarValue = value.get();
    return value.get();
}

// ---- CSymbolTable ------------------------------------------------------------------------

std::string GuidKey(const GUID& guid) {
    // The 38 characters and the terminator take 39 of the 40.
    OLECHAR text[40] = {};
    StringFromGUID2(guid, text, 40);
    return ToAnsi(text);
}

CSymbolTableNode* CSymbolTable::SetAt(std::string key, std::unique_ptr<CSymbolTableNode> node) {
    const auto placed = m_map.TryEmplace(std::move(key));
    if (placed.inserted) {
        m_entriesMade.push_back(&placed.entry);
        m_entryBuckets.push_back(static_cast<std::uint8_t>(placed.bucket));
    }
    CSymbolTableSlot& slot = placed.entry.second;
    slot = std::move(node);
    m_kindsIndexed = false;
    return slot.get();
}

namespace {

// Eight bytes as a number that orders as they do.
std::uint64_t BigEndianWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

// Plain byte order, as string_view compares its characters (unsigned bytes), eight bytes at a
// time: the keys of one interface's functions share long prefixes.
bool KeyBefore(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        const std::uint64_t x = BigEndianWord(a.data() + i);
        const std::uint64_t y = BigEndianWord(b.data() + i);
        if (x != y)
            return x < y;
    }
    for (; i < common; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

} // namespace

// What the kind lists are made from: each entry's kind and node, in the order the entries
// were made, and how many nodes of each kind each bucket holds.
struct CSymbolTable::EntryKinds {
    static constexpr std::uint8_t kNoNode = 0xff;
    std::vector<std::uint8_t> kinds;
    std::vector<CSymbolTableNode*> nodes;
    std::array<std::array<std::size_t, kStringMapBuckets>, kKinds> perBucket{};
    std::size_t keyBytes = 0;
};

// Both lists come from the entries in the order they were made, which lie one after another
// in the map's arena, instead of from a walk of the map, which jumps between its buckets.
void CSymbolTable::IndexKinds() const {
    if (m_kindsIndexed)
        return;
    EntryKinds entries = ReadEntryKinds();
    FillMapOrder(entries);
    FillSortedByKey(entries);
    m_kindsIndexed = true;
}

CSymbolTable::EntryKinds CSymbolTable::ReadEntryKinds() const {
    EntryKinds entries;
    const std::size_t count = m_entriesMade.size();
    entries.kinds.assign(count, EntryKinds::kNoNode);
    entries.nodes.assign(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kFetchAhead < count)
            PrefetchObject(m_entriesMade[i + kFetchAhead]);
        const Map::value_type& entry = *m_entriesMade[i];
        if (!entry.second)
            continue;
        const auto kind = static_cast<std::uint8_t>(entry.second.Kind());
        entries.kinds[i] = kind;
        entries.nodes[i] = entry.second.get();
        ++entries.perBucket[kind][m_entryBuckets[i]];
        entries.keyBytes += entry.first.size();
    }
    return entries;
}

// The map's order is its buckets' in turn, each newest first: a pass from the newest entry to
// the oldest puts each node at the next place of its bucket's run.
void CSymbolTable::FillMapOrder(EntryKinds& entries) const {
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        std::size_t total = 0;
        for (std::size_t& count : entries.perBucket[kind]) // becomes the run's first place
            total += std::exchange(count, total);
        m_inMapOrder[kind].resize(total);
    }
    for (std::size_t i = entries.kinds.size(); i-- > 0;) {
        const std::uint8_t kind = entries.kinds[i];
        if (kind != EntryKinds::kNoNode)
            m_inMapOrder[kind][entries.perBucket[kind][m_entryBuckets[i]]++] = entries.nodes[i];
    }
}

// The keys are copied next to each other first, so that the comparisons read one block of
// memory.
void CSymbolTable::FillSortedByKey(const EntryKinds& entries) const {
    m_sortedKeys.clear();
    m_sortedKeys.reserve(entries.keyBytes);
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        m_sortedByKey[kind].clear();
        m_sortedByKey[kind].reserve(m_inMapOrder[kind].size());
    }
    for (std::size_t i = 0; i < entries.kinds.size(); ++i) {
        if (entries.kinds[i] == EntryKinds::kNoNode)
            continue;
        const std::string& key = m_entriesMade[i]->first;
        const std::size_t at = m_sortedKeys.size();
        m_sortedKeys.append(key);
        m_sortedByKey[entries.kinds[i]].emplace_back(
            std::string_view(m_sortedKeys).substr(at, key.size()), entries.nodes[i]);
    }
    // Keys are unique, so the order is the keys' alone.
    for (auto& sorted : m_sortedByKey)
        std::sort(sorted.begin(), sorted.end(), [](const SortedEntry& a, const SortedEntry& b) {
            return KeyBefore(a.first, b.first);
        });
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
    // Find, unlike operator[], adds no empty entry for an absent key.
    const auto* slot = m_map.Find(key);
    return slot ? slot->get() : nullptr;
}

void CSymbolTable::SetPending(const std::string& key, CSymbolTableNode* node) {
    // Only the pointer is kept, so ClearPending must come before the node is destroyed.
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
