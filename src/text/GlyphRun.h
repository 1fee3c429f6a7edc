// A range of laid-out glyphs drawn with one font, size and pair of colours.
#pragma once

#include "common/Vector.h"
#include "text/FontFaceKey.h"
#include "text/PtFontSize.h"

#include <cstdint>

namespace kv::text {

enum class GlyphRunFlags : std::uint32_t {
    None = 0,
    Outline = 1,
    RubyBase = 2,
    RubyText = 4,
};

constexpr GlyphRunFlags operator|(GlyphRunFlags a, GlyphRunFlags b) noexcept {
    return static_cast<GlyphRunFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr GlyphRunFlags operator&(GlyphRunFlags a, GlyphRunFlags b) noexcept {
    return static_cast<GlyphRunFlags>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr bool HasFlag(GlyphRunFlags value, GlyphRunFlags flag) noexcept { return (value & flag) == flag; }

// Glyphs [Start, End) of a layout.
struct GlyphSpan {
    std::uint32_t Start = 0;
    std::uint32_t End = 0;

    std::uint32_t Length() const noexcept { return End - Start; }
    bool IsEmpty() const noexcept { return End == Start; }
    friend bool operator==(const GlyphSpan&, const GlyphSpan&) = default;
};

// Colours are RGBA in X, Y, Z, W.
struct GlyphRun {
    FontFaceKey Font;
    PtFontSize Size;
    Vector4 TextColor;
    Vector4 OutlineColor;
    GlyphRunFlags Flags = GlyphRunFlags::None;
    GlyphSpan Glyphs;

    bool HasOutline() const noexcept { return HasFlag(Flags, GlyphRunFlags::Outline); }
    friend bool operator==(const GlyphRun&, const GlyphRun&) = default;
};

} // namespace kv::text
