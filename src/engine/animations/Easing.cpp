/*
 * Maps linear progress to eased progress without state; on 0..1 every curve runs from 0 to 1, up
 * to rounding.
 */
#include "engine/animations/Easing.h"

#include <cmath>

namespace kv::engine {

float Ease(std::int32_t code, float t) {
    constexpr float pi = 3.1415927f;
    switch (code) {
    case 1: return t * t;
    case 2: return t * t * t;
    case 3: return t * t * t * t;
    case 4: { float u = 1 - t; return 1 - u * u; }
    case 5: { float u = 1 - t; return 1 - u * u * u; }
    case 6: { float u = 1 - t; return 1 - u * u * u * u; }
    case 7: return 1 - std::cos(t * pi / 2);
    case 8: return std::sin(t * pi / 2);
    case 9: return (1 - std::cos(t * pi)) / 2;
    // The inverse of case 9. Outside 0..1 the argument leaves the domain of acos and gives NaN.
    case 10: return std::acos(1 - 2 * t) / pi;
    default: return t;
    }
}

} // namespace kv::engine
