// The lookup tables of a decoded library: members by id, by id and invocation kind and by
// name, types by GUID. Each table holds keys with the declaration index they lead to, sorted,
// so that a lookup is a binary search and the first candidate is the first declared; a
// member table is made when it is first looked in.
#include "platform/linux/typelib/typelib_model.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tarvik::typelib {
namespace {

// Going through 32 unsigned bits stops a negative id from sign-extending: -4 becomes 0xFFFFFFFC,
// and the upper half stays clear for the shift in IdAndKindKey.
std::uint64_t IdKey(MEMBERID memid) {
    return static_cast<std::uint32_t>(memid);
}

// The kind fills the low 8 bits and the id sits above: id 1 with kind 2 gives 0x102.
std::uint64_t IdAndKindKey(MEMBERID memid, INVOKEKIND invkind) {
    return IdKey(memid) << 8 | (static_cast<std::uint64_t>(invkind) & 0xFF);
}

// FNV-1a over the folded characters, so that names equal but for case hash alike.
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325u;

std::uint64_t HashStep(std::uint64_t hash, char16_t folded) {
    return (hash ^ folded) * 0x100000001b3u;
}

std::uint64_t NameKey(const TlbText& name) {
    std::uint64_t hash = kHashStart;
    for (std::size_t i = 0; i < name.size(); ++i)
        hash = HashStep(hash, name.FoldedAt(i));
    return hash;
}

std::uint64_t NameKey(LPCOLESTR name) {
    std::uint64_t hash = kHashStart;
    for (; *name != 0; ++name)
        hash = HashStep(hash, FoldNameChar(*name));
    return hash;
}

std::uint64_t GuidKey(const GUID& guid) {
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof(GUID));
    std::memcpy(halves, &guid, sizeof halves);
    // Multiplying one half keeps GUIDs with two equal halves from all cancelling to key 0.
    return halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15u);
}

// A member without a name has no key in the tables by name.
std::optional<std::uint64_t> NameKeyOf(const TlbText& name) {
    return name ? std::optional<std::uint64_t>(NameKey(name)) : std::nullopt;
}

// The lazy table, filled on its first use with the key of every member that has one.
template <class Member, class KeyOf>
const TlbLookupTable& Filled(const TlbLazyLookupTable& lazy, const std::vector<Member>& members,
                             KeyOf keyOf) {
    return lazy.Get([&](TlbLookupTable& table) {
        table.Reserve(members.size());
        for (std::size_t i = 0; i < members.size(); ++i)
            if (const std::optional<std::uint64_t> key = keyOf(members[i]))
                table.Add(*key, i);
    });
}

// Equal keys only narrow the search, since different names or GUIDs can share a hash; fits makes
// the real comparison. The pointer returned goes into members and is lost if that vector
// reallocates.
template <class Member, class Fits>
const Member* FirstFitting(const TlbLookupTable& table, std::uint64_t key,
                           const std::vector<Member>& members, Fits fits) {
    for (const TlbKeyedIndex& candidate : table.Candidates(key))
        if (fits(members[candidate.index]))
            return &members[candidate.index];
    return nullptr;
}

} // namespace

bool SameNameIgnoringCase(const TlbText& stored, LPCOLESTR wanted) {
    if (!stored || !wanted)
        return false;
    std::size_t i = 0;
    for (; i < stored.size(); ++i) {
        if (wanted[i] == 0 || stored.FoldedAt(i) != FoldNameChar(wanted[i]))
            return false;
    }
    return wanted[i] == 0;
}

std::u16string TlbText::Decoded() const {
    std::u16string text(m_size, u'\0');
    DecodeTo(text.data());
    return text;
}

// Entries are appended unsorted, so Seal has to run after the last Add and before Candidates.
void TlbLookupTable::Add(std::uint64_t key, std::size_t index) {
    m_entries.push_back({key, index});
}

void TlbLookupTable::Seal() {
    std::sort(m_entries.begin(), m_entries.end());
}

std::span<const TlbKeyedIndex> TlbLookupTable::Candidates(std::uint64_t key) const {
    // Both ends by binary search: a walk to the end of the run would make every lookup of a
    // key that many members share as long as the run.
    struct ByKey {
        bool operator()(const TlbKeyedIndex& entry, std::uint64_t k) const { return entry.key < k; }
        bool operator()(std::uint64_t k, const TlbKeyedIndex& entry) const { return k < entry.key; }
    };
    const auto [first, last] = std::equal_range(m_entries.begin(), m_entries.end(), key, ByKey{});
    return {first, last};
}

void IndexTypes(TlbLibrary& library) {
    // A type listed more than once is found at its first place.
    std::vector<bool> indexed(library.types.size());
    library.typesByGuid.Reserve(library.types.size());
    for (std::size_t i = 0; i < library.TypeCount(); ++i) {
        const std::uint32_t type = library.listedTypes[i];
        if (!indexed[type]) {
            indexed[type] = true;
            library.typesByGuid.Add(GuidKey(library.types[type].guid), i);
        }
    }
    library.typesByGuid.Seal();
}

const TlbFunc* FindFuncById(const TlbTypeInfo& type, MEMBERID memid) {
    const TlbLookupTable& table =
        Filled(type.index->funcsById, type.funcs, [](const TlbFunc& f) { return IdKey(f.memid); });
    return FirstFitting(table, IdKey(memid), type.funcs,
                        [&](const TlbFunc& f) { return f.memid == memid; });
}

const TlbFunc* FindFuncByIdAndKind(const TlbTypeInfo& type, MEMBERID memid, INVOKEKIND invkind) {
    const TlbLookupTable& table =
        Filled(type.index->funcsByIdAndKind, type.funcs,
               [](const TlbFunc& f) { return IdAndKindKey(f.memid, f.invkind); });
    return FirstFitting(table, IdAndKindKey(memid, invkind), type.funcs,
                        [&](const TlbFunc& f) { return f.memid == memid && f.invkind == invkind; });
}

const TlbFunc* FindFuncByName(const TlbTypeInfo& type, LPCOLESTR name) {
    if (!name)
        return nullptr;
    const TlbLookupTable& table = Filled(type.index->funcsByName, type.funcs,
                                         [](const TlbFunc& f) { return NameKeyOf(f.name); });
    return FirstFitting(table, NameKey(name), type.funcs,
                        [&](const TlbFunc& f) { return SameNameIgnoringCase(f.name, name); });
}

const TlbVar* FindVarById(const TlbTypeInfo& type, MEMBERID memid) {
    const TlbLookupTable& table =
        Filled(type.index->varsById, type.vars, [](const TlbVar& v) { return IdKey(v.memid); });
    return FirstFitting(table, IdKey(memid), type.vars,
                        [&](const TlbVar& v) { return v.memid == memid; });
}

const TlbVar* FindVarByName(const TlbTypeInfo& type, LPCOLESTR name) {
    if (!name)
        return nullptr;
    const TlbLookupTable& table = Filled(type.index->varsByName, type.vars,
                                         [](const TlbVar& v) { return NameKeyOf(v.name); });
    return FirstFitting(table, NameKey(name), type.vars,
                        [&](const TlbVar& v) { return SameNameIgnoringCase(v.name, name); });
}

std::optional<std::size_t> FindTypeByGuid(const TlbLibrary& library, const GUID& guid) {
    for (const TlbKeyedIndex& candidate : library.typesByGuid.Candidates(GuidKey(guid)))
        if (library.TypeAt(candidate.index).guid == guid)
            return candidate.index;
    return std::nullopt;
}

} // namespace tarvik::typelib
