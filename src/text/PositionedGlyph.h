// One glyph placed by the text layout: its index in the font and the top-left corner of its bitmap.
#pragma once

#include "common/Vector.h"

#include <cstdint>
#include <string>

namespace kv::text {

struct PositionedGlyph {
    static constexpr std::uint8_t BlankFlag = 1; // white space: revealing it costs no time

    std::uint32_t Index = 0;
    std::uint8_t Flags = 0;
    Vector2 Position;

    bool IsBlank() const noexcept { return (Flags & BlankFlag) != 0; }
    friend bool operator==(const PositionedGlyph&, const PositionedGlyph&) = default;

    // "{Glyph #17, <12, -20>}"
    std::string ToString() const;
};

} // namespace kv::text
