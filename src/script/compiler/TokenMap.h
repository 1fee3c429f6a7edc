// An insertion-ordered map from items to 16-bit tokens: the first use of an item takes the next token.
#pragma once

#include "common/Errors.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace kv::script {

namespace detail {
// Strings are looked up by view, so a lookup never allocates; the items themselves never move (a deque).
template <typename T> struct TokenKey { using Type = T; };
template <typename C> struct TokenKey<std::basic_string<C>> { using Type = std::basic_string_view<C>; };
} // namespace detail

template <typename T>
class TokenMap {
public:
    using Key = typename detail::TokenKey<T>::Type;

    explicit TokenMap(std::size_t capacity = 16) { tokens_.reserve(capacity); }
    TokenMap(const TokenMap&) = delete;
    TokenMap& operator=(const TokenMap&) = delete;

    // The token of an item, adding it when new; more than 65536 items cannot be tokens.
    std::uint16_t GetOrAdd(const Key& item) {
        if (auto it = tokens_.find(item); it != tokens_.end()) return it->second;
        if (items_.size() > 0xFFFF) throw InvalidOperationException("More than 65536 entries in a 16-bit token table.");
        const auto token = static_cast<std::uint16_t>(items_.size());
        items_.emplace_back(item);
        tokens_.emplace(Key(items_.back()), token);
        return token;
    }

    std::optional<std::uint16_t> TryGet(const Key& item) const {
        if (auto it = tokens_.find(item); it != tokens_.end()) return it->second;
        return std::nullopt;
    }

    bool Contains(const Key& item) const { return tokens_.contains(item); }
    std::size_t Count() const noexcept { return items_.size(); }
    const std::deque<T>& Items() const noexcept { return items_; }
    const T& operator[](std::size_t token) const { return items_.at(token); }
    void Clear() {
        tokens_ = {};
        items_ = {};
    }

private:
    std::deque<T> items_;
    std::unordered_map<Key, std::uint16_t> tokens_;
};

} // namespace kv::script
