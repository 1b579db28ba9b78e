// A map from narrow key string to value whose enumeration order is fixed by the sequence of
// insertions: 17 buckets chosen by a multiplicative string hash, walked from first to last,
// and within a bucket the most recently inserted key first. Overwriting a key keeps its place.
// The symbol table and both component catalogues use it, so that the order of everything
// written from them is the same from run to run. The entries and the index live in one
// growing arena of the map (nothing is handed back before the map goes), so an insertion
// costs no allocation of its own beyond a long key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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

    // The value under key, made (value-initialised, at the front of its bucket) when absent.
    V& operator[](const std::string& key) {
        if (V* v = Find(key))
            return *v;
        if (!m_state)
            m_state = std::make_unique<State>();
        Bucket& b = m_state->buckets[StringMapBucket(key)];
        b.emplace_front(key, V{});
        m_state->index.emplace(std::string_view(b.front().first), b.begin());
        return b.front().second;
    }

    V* Find(std::string_view key) {
        if (!m_state)
            return nullptr;
        const auto it = m_state->index.find(key);
        return it == m_state->index.end() ? nullptr : &it->second->second;
    }
    const V* Find(std::string_view key) const {
        if (!m_state)
            return nullptr;
        const auto it = m_state->index.find(key);
        return it == m_state->index.end() ? nullptr : &it->second->second;
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    // Gives true when the key was present; its value is destroyed.
    bool Remove(std::string_view key) {
        if (!m_state)
            return false;
        const auto it = m_state->index.find(key);
        if (it == m_state->index.end())
            return false;
        const auto entry = it->second;
        m_state->index.erase(it); // before the entry that holds its key
        m_state->buckets[StringMapBucket(key)].erase(entry);
        return true;
    }

    void Clear() { m_state.reset(); }

    std::size_t size() const { return m_state ? m_state->index.size() : 0; }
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
    struct KeyHash {
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };

    // Finds a key's entry without walking its bucket; the buckets alone give the order. The
    // keys are views of the entries' own keys (list nodes never move).
    using Index = std::pmr::unordered_map<std::string_view, typename Bucket::iterator, KeyHash>;

    // Made with the first entry. The arena is declared first, so that it goes last.
    struct State {
        State() : buckets(MakeBuckets(&memory, std::make_index_sequence<kStringMapBuckets>{})),
                  index(&memory) {}

        template <std::size_t... I>
        static Buckets MakeBuckets(std::pmr::memory_resource* memory, std::index_sequence<I...>) {
            return Buckets{((void)I, Bucket(memory))...};
        }

        std::pmr::monotonic_buffer_resource memory;
        Buckets buckets;
        Index index;
    };

    std::unique_ptr<State> m_state;
};

} // namespace tarvik
