// A font size in points as 26.6 fixed point (points times 64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kv::text {

struct PtFontSize {
    // The whole-point range a profile's font size allows; sizes from markup are clamped into it where they are used.
    static constexpr std::int32_t MinPoints = 1;
    static constexpr std::int32_t MaxPoints = 4096;

    std::int32_t Value = 0;

    constexpr PtFontSize() = default;
    constexpr explicit PtFontSize(std::int32_t value) : Value(value) {}

    bool operator==(const PtFontSize&) const = default;
    // Whole points, e.g. 1600 and 1632 both print as "25pt".
    // Inside [MinPoints, MaxPoints] points.
    constexpr PtFontSize Clamped() const {
        return PtFontSize(Value < MinPoints * 64 ? MinPoints * 64 : Value > MaxPoints * 64 ? MaxPoints * 64 : Value);
    }
    std::string ToString() const { return std::to_string(Value >> 6) + "pt"; }
};

} // namespace kv::text

template <>
struct std::hash<kv::text::PtFontSize> {
    std::size_t operator()(kv::text::PtFontSize size) const noexcept { return std::hash<std::int32_t>()(size.Value); }
};
