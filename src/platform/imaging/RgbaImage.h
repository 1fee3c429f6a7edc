// A decoded image in memory: rows top to bottom, four bytes R, G, B, A per pixel, no padding between rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::platform {

struct RgbaImage {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::vector<std::uint8_t> Pixels;

    std::size_t RowPitch() const { return static_cast<std::size_t>(Width) * 4; }
};

} // namespace kv::platform
