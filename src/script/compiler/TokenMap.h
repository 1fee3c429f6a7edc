// An insertion-ordered map from items to 16-bit tokens: the first use of an item takes the next token.
#pragma once

#include "common/Errors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kv::script {

namespace detail {
// Strings are looked up by view, so a lookup never allocates; the items themselves never move (a deque).
template <typename T> struct TokenKey { using Type = T; };
template <typename C> struct TokenKey<std::basic_string<C>> { using Type = std::basic_string_view<C>; };

inline std::uint64_t MixToken(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// A word at a time: a module's string table hashes every dialogue line it meets.
inline std::uint64_t HashTokenBytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ (size * 0x100000001b3ULL);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9fb21c651e98df25ULL;
        h ^= h >> 29;
    }
    if (i < size) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, size - i);
        h = (h ^ w) * 0x9fb21c651e98df25ULL;
    }
    return MixToken(h);
}

template <typename K> std::uint64_t HashToken(const K& key) {
    if constexpr (requires { key.data(); key.size(); typename K::value_type; })
        return HashTokenBytes(key.data(), key.size() * sizeof(typename K::value_type));
    else
        return MixToken(static_cast<std::uint64_t>(std::hash<K>{}(key)));
}
} // namespace detail

template <typename T>
class TokenMap {
public:
    using Key = typename detail::TokenKey<T>::Type;

    explicit TokenMap(std::size_t capacity = 16) {
        std::size_t slots = 16;
        while (slots < capacity * 2 && slots < MaxSlots) slots *= 2;
        slots_.assign(slots, Slot{});
        keys_.reserve(capacity);
    }
    TokenMap(const TokenMap&) = delete;
    TokenMap& operator=(const TokenMap&) = delete;

    // The token of an item, adding it when new; more than 65536 items cannot be tokens.
    std::uint16_t GetOrAdd(const Key& item) {
        const std::uint64_t hash = detail::HashToken(item);
        std::size_t at = Find(item, hash);
        if (slots_[at].Token != 0) return static_cast<std::uint16_t>(slots_[at].Token - 1);
        if (items_.size() > 0xFFFF) throw InvalidOperationException("More than 65536 entries in a 16-bit token table.");
        const auto token = static_cast<std::uint16_t>(items_.size());
        items_.emplace_back(item);
        keys_.push_back(Key(items_.back()));
        slots_[at] = Slot{static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(token) + 1};
        // At most half full, so probes stay short (65536 items fit in the largest table).
        if (keys_.size() * 2 > slots_.size()) Grow();
        return token;
    }

    std::optional<std::uint16_t> TryGet(const Key& item) const {
        const Slot& slot = slots_[Find(item, detail::HashToken(item))];
        if (slot.Token != 0) return static_cast<std::uint16_t>(slot.Token - 1);
        return std::nullopt;
    }

    bool Contains(const Key& item) const { return TryGet(item).has_value(); }
    std::size_t Count() const noexcept { return items_.size(); }
    const std::deque<T>& Items() const noexcept { return items_; }
    const T& operator[](std::size_t token) const { return items_.at(token); }
    void Clear() {
        items_ = {};
        keys_ = {};
        slots_.assign(16, Slot{});
    }

private:
    struct Slot {
        std::uint32_t Hash = 0;
        std::uint32_t Token = 0; // token + 1; 0 marks a free slot
    };
    static constexpr std::size_t MaxSlots = std::size_t{1} << 18;

    // The slot holding the item, else the free slot where it belongs.
    std::size_t Find(const Key& item, std::uint64_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        const auto tag = static_cast<std::uint32_t>(hash);
        for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.Token == 0 || (slot.Hash == tag && keys_[slot.Token - 1] == item)) return at;
        }
    }

    void Grow() {
        std::vector<Slot> old(slots_.size() * 2, Slot{});
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.Token == 0) continue;
            std::size_t at = slot.Hash & mask; // the stored hash places it: no key is hashed again
            while (slots_[at].Token != 0) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::deque<T> items_;
    std::vector<Key> keys_; // views of items_, indexed by token
    std::vector<Slot> slots_;
};

} // namespace kv::script
