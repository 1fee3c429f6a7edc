// The drawing order of render items.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kv::graphics {

// Priority ascending, then creation order; ids are unique, so two keys of different items never tie.
struct RenderItemKey {
    std::int32_t Priority = 0;
    std::int32_t Id = 0;
    friend auto operator<=>(const RenderItemKey&, const RenderItemKey&) = default;
    // "RenderItemKey { Priority = p, Id = i }"
    std::string ToString() const {
        return "RenderItemKey { Priority = " + std::to_string(Priority) + ", Id = " + std::to_string(Id) + " }";
    }
    std::size_t Hash() const {
        return std::hash<std::int64_t>{}((static_cast<std::int64_t>(Priority) << 32) ^
                                         static_cast<std::uint32_t>(Id));
    }
};

} // namespace kv::graphics

template <>
struct std::hash<kv::graphics::RenderItemKey> {
    std::size_t operator()(const kv::graphics::RenderItemKey& key) const { return key.Hash(); }
};
