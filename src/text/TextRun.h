// One run of dialogue text with one fully resolved style: font, size, colours, optional outline and ruby.
#pragma once

#include "common/Vector.h"
#include "text/FontFaceKey.h"
#include "text/PtFontSize.h"
#include "text/TextSlice.h"

#include <cstdint>

namespace kv::text {

enum class TextRunFlags : std::uint32_t {
    None = 0,
    HasRuby = 1,    // the ruby text is not empty
    HasOutline = 2, // OutlineColor is meaningful
};

constexpr TextRunFlags operator|(TextRunFlags a, TextRunFlags b) noexcept {
    return static_cast<TextRunFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr TextRunFlags operator&(TextRunFlags a, TextRunFlags b) noexcept {
    return static_cast<TextRunFlags>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr bool HasFlag(TextRunFlags value, TextRunFlags flag) noexcept { return (value & flag) == flag; }

// Colours are RGBA in X, Y, Z, W, each 0..1.
struct TextRun {
    TextRunFlags Flags = TextRunFlags::None;
    TextSlice Text;
    TextSlice RubyText; // empty when there is none
    FontFaceKey Font;
    PtFontSize Size;
    Vector4 TextColor;
    Vector4 OutlineColor;

    bool HasRuby() const noexcept { return HasFlag(Flags, TextRunFlags::HasRuby); }
    bool HasOutline() const noexcept { return HasFlag(Flags, TextRunFlags::HasOutline); }

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

} // namespace kv::text
