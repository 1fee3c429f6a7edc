// Checked numeric conversions for numbers that come from outside (scripts, saves, archives, media).
// A float-to-integer cast of NaN, an infinity or an out-of-range value is undefined in C++; these helpers define it.
#pragma once

#include "common/Errors.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace kv {

// Truncates toward zero when the value is finite and fits in I; otherwise no value.
template <std::integral I, std::floating_point F>
constexpr std::optional<I> TryTruncate(F value) noexcept {
    if (!std::isfinite(value)) return std::nullopt;
    F t = std::trunc(value);
    // Compare against bounds that are exactly representable: min is a power of two, max + 1 is a power of two.
    constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
    constexpr F hiExclusive = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * static_cast<F>(2);
    if (t < lo || t >= hiExclusive) return std::nullopt;
    return static_cast<I>(t);
}

// Truncates toward zero, saturating at the bounds of I; NaN becomes 0.
template <std::integral I, std::floating_point F>
constexpr I SaturatingTruncate(F value) noexcept {
    if (std::isnan(value)) return 0;
    if (auto r = TryTruncate<I>(value)) return *r;
    return value < 0 ? std::numeric_limits<I>::min() : std::numeric_limits<I>::max();
}

// Truncates toward zero; NaN, infinities and out-of-range values raise an argument-out-of-range error.
template <std::integral I, std::floating_point F>
I CheckedTruncate(F value, const char* paramName = "value") {
    if (auto r = TryTruncate<I>(value)) return *r;
    throw ArgumentOutOfRangeException(paramName);
}

// Narrows an integer, raising when it does not fit.
template <std::integral To, std::integral From>
To CheckedNarrow(From value, const char* paramName = "value") {
    if (!std::in_range<To>(value)) throw ArgumentOutOfRangeException(paramName);
    return static_cast<To>(value);
}

} // namespace kv
