// Measurements of a face at one size, in pixels: its vertical metrics and the box and advance of one glyph.
#pragma once

#include <cstdint>
#include <string>

namespace kv::text {

struct VerticalMetrics {
    float Ascender = 0;
    float Descender = 0; // negative below the baseline
    float LineHeight = 0;

    float LineGap() const noexcept { return LineHeight - Ascender + Descender; }

    friend bool operator==(const VerticalMetrics&, const VerticalMetrics&) = default;

    // "VerticalMetrics { Ascender = 20, Descender = -5, LineHeight = 27, LineGap = 2 }"
    std::string ToString() const;
};

struct GlyphDimensions {
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    float Advance = 0;

    friend bool operator==(const GlyphDimensions&, const GlyphDimensions&) = default;
};

} // namespace kv::text
