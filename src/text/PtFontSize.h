// A font size in points as 26.6 fixed point (points times 64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kv::text {

struct PtFontSize {
    std::int32_t Value = 0;

    constexpr PtFontSize() = default;
    constexpr explicit PtFontSize(std::int32_t value) : Value(value) {}

    bool operator==(const PtFontSize&) const = default;
    // Whole points, e.g. 1600 and 1632 both print as "25pt".
    std::string ToString() const { return std::to_string(Value >> 6) + "pt"; }
};

} // namespace kv::text

template <>
struct std::hash<kv::text::PtFontSize> {
    std::size_t operator()(kv::text::PtFontSize size) const noexcept { return std::hash<std::int32_t>()(size.Value); }
};
