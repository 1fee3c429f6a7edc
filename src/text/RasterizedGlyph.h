// A glyph bitmap made on a worker: 8-bit coverage for a glyph, four bytes per pixel for an outline.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::text {

struct RasterizedGlyph {
    std::vector<std::uint8_t> Bytes; // rows top to bottom, no padding
    std::int32_t Left = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::int32_t Bottom = 0;

    friend bool operator==(const RasterizedGlyph&, const RasterizedGlyph&) = default;
};

} // namespace kv::text
