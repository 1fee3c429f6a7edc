// Hash mixing for the value records of the script primitives.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace kv::script::detail {

constexpr std::uint32_t HashMix(std::uint32_t seed, std::uint32_t value) noexcept {
    seed ^= value + 0x9E3779B9u + (seed << 6) + (seed >> 2);
    return seed;
}

// A float's hash that agrees with float equality: -0 hashes as +0 and every NaN alike.
inline std::uint32_t HashFloat(float value) noexcept {
    if (std::isnan(value)) return 0x7FC00000u;
    if (value == 0.0f) return 0u;
    return std::bit_cast<std::uint32_t>(value);
}

} // namespace kv::script::detail
