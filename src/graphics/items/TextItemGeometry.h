// What the text items share: their size from a layout's bounding box and margins, and their clip rectangle.
#pragma once

#include "graphics/RenderItem2D.h"
#include "graphics/TextRenderContext.h"
#include "text/TextLayout.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace kv::graphics {

// Left, top, right, bottom.
using TextMargin = std::array<float, 4>;

// A float as an unsigned whole number: truncated, NaN and negatives 0, large values the largest.
inline std::uint32_t SaturatingUnsigned(double value) {
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

inline std::int32_t SaturatingInt(double value) {
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

// The smaller of each limit and the text's far edge plus the margins, truncated. An empty layout (its box is the
// empty form, X = the largest float, Width = -infinity) measures as no text at all.
inline SizeF TextItemSize(const text::TextLayout& layout, const TextMargin& margin) {
    const text::TextLayout::BoundingBox& box = layout.Bounds();
    const bool empty = !(box.Width >= 0) || !(box.Height >= 0) || !std::isfinite(box.X) || !std::isfinite(box.Y);
    const double right = empty ? 0.0 : static_cast<double>(box.X) + box.Width;
    const double bottom = empty ? 0.0 : static_cast<double>(box.Y) + box.Height;
    const std::uint32_t w = SaturatingUnsigned(margin[0] + right + margin[2]);
    const std::uint32_t h = SaturatingUnsigned(margin[1] + bottom + margin[3]);
    return {static_cast<float>(std::min(layout.MaxWidth(), w)), static_cast<float>(std::min(layout.MaxHeight(), h))};
}

// The item's bounding rectangle, each component truncated to a whole number.
inline TextClip ClipOf(const RectF& bounds) {
    return {SaturatingInt(bounds.X), SaturatingInt(bounds.Y), SaturatingInt(bounds.Width), SaturatingInt(bounds.Height)};
}

} // namespace kv::graphics
