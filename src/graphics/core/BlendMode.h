// How a 2D item's colour combines with the target, and how its texture is filtered; both are stored as bytes.
#pragma once

#include <cstdint>

namespace kv::graphics {

enum class BlendMode : std::uint8_t {
    Alpha = 0, // premultiplied alpha
    Additive = 1,
    Subtractive = 2,
    Multiplicative = 3,
};

enum class FilterMode : std::uint8_t {
    Point = 0,
    Linear = 1,
};

} // namespace kv::graphics
