// A map from narrow key string to value whose enumeration order is fixed by the sequence of
// insertions: 17 buckets chosen by a multiplicative string hash, walked from first to last,
// and within a bucket the most recently inserted key first. Overwriting a key keeps its place.
// The symbol table and both component catalogues use it, so that the order of everything
// written from them is the same from run to run. The entries live in one growing arena of the
// map (nothing is handed back before the map goes) and the index in one array that doubles as
// it fills, so an insertion costs no allocation of its own beyond a long key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvik {

inline constexpr std::size_t kStringMapBuckets = 17;

// h starts at 0 and becomes h * 33 + c for every byte c of the key, taken as a signed char.
constexpr std::uint32_t StringMapHash(std::string_view key) {
    std::uint32_t h = 0;
    for (char c : key)
        h = h * 33u +
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h;
}

constexpr std::size_t StringMapBucket(std::string_view key) {
    return StringMapHash(key) % kStringMapBuckets;
}

// A hash of bytes for the program's own lookup tables, eight bytes at a time: its values are
// never stored and order nothing that is written.
inline std::uint64_t HashBytes(std::string_view bytes) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = bytes.size() * kMultiplier;
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    }
    return hash ^ (hash >> 29);
}

template <class V>
class CStringMap {
public:
    using value_type = std::pair<const std::string, V>;

private:
    using Bucket = std::pmr::list<value_type>;
    using Buckets = std::array<Bucket, kStringMapBuckets>;

    template <bool Const>
    class Iter {
        using Owner = std::conditional_t<Const, const Buckets, Buckets>;
        using ListIter =
            std::conditional_t<Const, typename Bucket::const_iterator, typename Bucket::iterator>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CStringMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iter() = default;
        Iter(Owner* buckets, std::size_t bucket, ListIter it)
            : m_buckets(buckets), m_bucket(bucket), m_it(it) {
            SkipEmpty();
        }
        reference operator*() const { return *m_it; }
        pointer operator->() const { return &*m_it; }
        Iter& operator++() {
            ++m_it;
            SkipEmpty();
            return *this;
        }
        Iter operator++(int) {
            Iter old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iter& o) const {
            return m_bucket == o.m_bucket && (m_bucket == kStringMapBuckets || m_it == o.m_it);
        }

    private:
        void SkipEmpty() {
            while (m_bucket < kStringMapBuckets && m_it == (*m_buckets)[m_bucket].end()) {
                if (++m_bucket < kStringMapBuckets)
                    m_it = (*m_buckets)[m_bucket].begin();
            }
        }

        Owner* m_buckets = nullptr;
        std::size_t m_bucket = kStringMapBuckets;
        ListIter m_it{};
    };

public:
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    CStringMap() = default;
    CStringMap(const CStringMap&) = delete;
    CStringMap& operator=(const CStringMap&) = delete;
    // A map moved from is empty.
    CStringMap(CStringMap&& o) noexcept = default;
    CStringMap& operator=(CStringMap&& o) noexcept = default;

    // The entry under key, made (value-initialised, at the front of its bucket) when absent;
    // for a key made here, also the bucket it went to.
    struct Emplaced {
        value_type& entry;
        bool inserted;
        std::size_t bucket; // when inserted
    };
    template <class Key>
        requires std::is_same_v<std::remove_cvref_t<Key>, std::string>
    Emplaced TryEmplace(Key&& key) {
        if (!m_state)
            m_state = std::make_unique<State>();
        State& state = *m_state;
        const std::uint64_t hash = IndexHash(key);
        if (Slot* slot = state.FindSlot(key, hash))
            return {*slot->entry, false, 0};
        state.GrowFor(state.count + 1);
        const std::size_t bucket = StringMapBucket(key);
        Bucket& b = state.buckets[bucket];
        b.emplace_front(std::forward<Key>(key), V{});
        state.Place(Slot{hash, b.begin()});
        ++state.count;
        return {b.front(), true, bucket};
    }

    // The value under key, made (value-initialised, at the front of its bucket) when absent.
    V& operator[](const std::string& key) { return TryEmplace(key).entry.second; }

    V* Find(std::string_view key) {
        Slot* slot = m_state ? m_state->FindSlot(key, IndexHash(key)) : nullptr;
        return slot ? &slot->entry->second : nullptr;
    }
    const V* Find(std::string_view key) const {
        const Slot* slot = m_state ? m_state->FindSlot(key, IndexHash(key)) : nullptr;
        return slot ? &slot->entry->second : nullptr;
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    // Gives true when the key was present; its value is destroyed.
    bool Remove(std::string_view key) {
        Slot* slot = m_state ? m_state->FindSlot(key, IndexHash(key)) : nullptr;
        if (!slot)
            return false;
        const auto entry = slot->entry;
        m_state->Vacate(slot); // before the entry that holds its key
        m_state->buckets[StringMapBucket(key)].erase(entry);
        --m_state->count;
        return true;
    }

    void Clear() { m_state.reset(); }

    std::size_t size() const { return m_state ? m_state->count : 0; }
    bool empty() const { return size() == 0; }

    iterator begin() {
        return m_state ? iterator(&m_state->buckets, 0, m_state->buckets[0].begin()) : end();
    }
    iterator end() { return iterator(); }
    const_iterator begin() const {
        return m_state ? const_iterator(&m_state->buckets, 0, m_state->buckets[0].begin())
                       : end();
    }
    const_iterator end() const { return const_iterator(); }

private:
    // Finds a key's entry without walking its bucket; the buckets alone give the order. Open
    // addressing with linear probing over (hash, entry) slots, 0 marking a free one: one hash
    // and a probe or two of one array per lookup. Removal moves the later slots of a run back,
    // so a lookup never meets a hole. The keys are the entries' own (list nodes never move).
    struct Slot {
        std::uint64_t hash = 0;
        typename Bucket::iterator entry{};
    };

    static std::uint64_t IndexHash(std::string_view key) { return HashBytes(key) | 1; }

    // Made with the first entry. The arena is declared first, so that it goes last.
    struct State {
        State() : buckets(MakeBuckets(&memory, std::make_index_sequence<kStringMapBuckets>{})) {}

        template <std::size_t... I>
        static Buckets MakeBuckets(std::pmr::memory_resource* memory, std::index_sequence<I...>) {
            return Buckets{((void)I, Bucket(memory))...};
        }

        Slot* FindSlot(std::string_view key, std::uint64_t hash) {
            if (slots.empty())
                return nullptr;
            const std::size_t mask = slots.size() - 1;
            for (std::size_t i = hash & mask; slots[i].hash != 0; i = (i + 1) & mask)
                if (slots[i].hash == hash && slots[i].entry->first == key)
                    return &slots[i];
            return nullptr;
        }

        // At most three quarters of the slots are taken.
        void GrowFor(std::size_t entries) {
            if (entries * 4 <= slots.size() * 3)
                return;
            std::vector<Slot> old(std::max<std::size_t>(slots.size() * 2, 16));
            old.swap(slots);
            for (const Slot& slot : old)
                if (slot.hash != 0)
                    Place(slot);
        }

        void Place(const Slot& slot) {
            const std::size_t mask = slots.size() - 1;
            std::size_t i = slot.hash & mask;
            while (slots[i].hash != 0)
                i = (i + 1) & mask;
            slots[i] = slot;
        }

        void Vacate(Slot* slot) {
            const std::size_t mask = slots.size() - 1;
            auto hole = static_cast<std::size_t>(slot - slots.data());
            for (std::size_t i = (hole + 1) & mask; slots[i].hash != 0; i = (i + 1) & mask) {
                // A slot whose home lies cyclically after the hole, up to it, stays.
                const std::size_t home = slots[i].hash & mask;
                const bool stays =
                    hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
                if (stays)
                    continue;
                slots[hole] = slots[i];
                hole = i;
            }
            slots[hole] = Slot{};
        }

        std::pmr::monotonic_buffer_resource memory;
        Buckets buckets;
        std::vector<Slot> slots; // a power of two of them, or none
        std::size_t count = 0;
    };

    std::unique_ptr<State> m_state;
};

} // namespace tarvik
