// The easing curves of animations, selected by the codes that scripts' easing constants map onto.
#pragma once

#include <cstdint>

namespace kv::engine {

// Codes 0..10 in the order of the script's easing constants; any other code is linear.
enum class EasingFunction : std::int32_t {
    None = 0,
    Axl1 = 1,
    Axl2 = 2,
    Axl3 = 3,
    Dxl1 = 4,
    Dxl2 = 5,
    Dxl3 = 6,
    AxlAuto = 7,
    DxlAuto = 8,
    AxlDxl = 9,
    DxlAxl = 10,
};

// The eased value of progress t (0..1) under the curve of `code`.
float Ease(std::int32_t code, float t);

} // namespace kv::engine
