// A span of time in clock ticks (100 ns), as built-ins take durations, delays and timeouts.
#pragma once

#include "common/Clock.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace kv::script {

struct TimeSpan {
    std::int64_t Ticks = 0;

    static constexpr TimeSpan FromTicks(std::int64_t ticks) noexcept { return {ticks}; }
    // Rounded to the nearest tick; none when the number is not finite or leaves the tick range.
    static std::optional<TimeSpan> TryFromMilliseconds(double milliseconds) noexcept {
        if (!std::isfinite(milliseconds)) return std::nullopt;
        const double ticks = std::round(milliseconds * static_cast<double>(Clock::TicksPerMillisecond));
        // 2^63 is exact as a double; anything at or past it does not fit.
        if (ticks < -9223372036854775808.0 || ticks >= 9223372036854775808.0) return std::nullopt;
        return TimeSpan{static_cast<std::int64_t>(ticks)};
    }
    double TotalMilliseconds() const noexcept {
        return static_cast<double>(Ticks) / static_cast<double>(Clock::TicksPerMillisecond);
    }

    friend constexpr bool operator==(TimeSpan, TimeSpan) = default;
};

} // namespace kv::script
