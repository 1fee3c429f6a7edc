// An insertion-ordered map from items to 16-bit tokens: the first use of an item takes the next token.
#pragma once

#include "common/Errors.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::script {

template <typename T, typename Hash = std::hash<T>>
class TokenMap {
public:
    explicit TokenMap(std::size_t capacity = 16) {
        items_.reserve(capacity);
        tokens_.reserve(capacity);
    }

    // The token of an item, adding it when new; more than 65536 items cannot be tokens.
    std::uint16_t GetOrAdd(const T& item) {
        if (auto it = tokens_.find(item); it != tokens_.end()) return it->second;
        if (items_.size() > 0xFFFF) throw InvalidOperationException("More than 65536 entries in a 16-bit token table.");
        const auto token = static_cast<std::uint16_t>(items_.size());
        tokens_.emplace(item, token);
        items_.push_back(item);
        return token;
    }

    std::optional<std::uint16_t> TryGet(const T& item) const {
        if (auto it = tokens_.find(item); it != tokens_.end()) return it->second;
        return std::nullopt;
    }

    bool Contains(const T& item) const { return tokens_.contains(item); }
    std::size_t Count() const noexcept { return items_.size(); }
    const std::vector<T>& Items() const noexcept { return items_; }
    const T& operator[](std::size_t token) const { return items_.at(token); }

private:
    std::vector<T> items_;
    std::unordered_map<T, std::uint16_t, Hash> tokens_;
};

} // namespace kv::script
