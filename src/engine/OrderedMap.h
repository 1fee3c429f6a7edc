// A hash map that iterates in insertion order, so what reaches output (queries, disposal, save records) never
// depends on hash values. Erased entries leave holes that are compacted away once they outnumber live ones.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv::engine {

template <typename K, typename V, typename Hash = std::hash<K>>
class OrderedMap {
public:
    using Entry = std::pair<K, V>;

    std::size_t Size() const { return index_.size(); }
    bool Empty() const { return index_.empty(); }
    void Reserve(std::size_t n) {
        index_.reserve(n);
        slots_.reserve(n);
    }

    // Pointers stay valid until the next insertion or erasure.
    V* Find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second]->second;
    }
    const V* Find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second]->second;
    }
    bool Contains(const K& key) const { return index_.contains(key); }

    // Inserts at the end, or replaces the value in place (keeping its position).
    V& Set(const K& key, V value) {
        if (auto* v = Find(key)) return *v = std::move(value);
        index_.emplace(key, slots_.size());
        slots_.emplace_back(std::in_place, key, std::move(value));
        return slots_.back()->second;
    }

    // The removed value, or none.
    std::optional<V> Erase(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        std::size_t slot = it->second;
        index_.erase(it);
        std::optional<V> value(std::move(slots_[slot]->second));
        slots_[slot].reset();
        if (slots_.size() - index_.size() > index_.size() + 16) Compact();
        return value;
    }

    void Clear() {
        slots_.clear();
        index_.clear();
    }

    // Keys in order; a copy, so the map may change while the caller walks it.
    std::vector<K> Keys() const {
        std::vector<K> keys;
        keys.reserve(index_.size());
        for (const auto& s : slots_)
            if (s) keys.push_back(s->first);
        return keys;
    }

    template <typename F>
    void ForEach(F&& f) const {
        for (const auto& s : slots_)
            if (s) f(s->first, s->second);
    }

private:
    void Compact() {
        std::vector<std::optional<Entry>> live;
        live.reserve(index_.size());
        for (auto& s : slots_)
            if (s) {
                index_[s->first] = live.size();
                live.push_back(std::move(s));
            }
        slots_ = std::move(live);
    }

    std::vector<std::optional<Entry>> slots_;
    std::unordered_map<K, std::size_t, Hash> index_;
};

} // namespace kv::engine
