// Lays text runs out into lines of positioned glyphs, grouped into glyph runs of one style, with ruby text above its
// base. Lines wrap only at line-break opportunities; a layout grows as text items append runs to it.
#pragma once

#include "common/Vector.h"
#include "text/FontMetrics.h"
#include "text/GlyphRun.h"
#include "text/PositionedGlyph.h"
#include "text/TextRun.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv::text {

class GlyphRasterizer;

// One laid-out line. Y is the pen y at its top; the baseline lies BaselineOffset below it.
struct Line {
    float Y = 0;
    float BaselineOffset = 0;
    float PenX = 0;  // where its last word ends, trailing white space included
    float Left = 0;  // the leftmost of its start and its glyph bitmaps
    float Right = 0; // the rightmost of its visible advances and glyph bitmaps
    std::int32_t MaxAscent = 0;  // largest glyph Top
    std::int32_t MaxDescent = 0; // largest Height - Top - 1, the lowest bitmap row below the baseline
    std::int32_t RubyHeight = 0; // largest Top of its ruby glyphs
    bool HasRuby = false;
    bool HardBreak = false;
    GlyphSpan Glyphs;
    VerticalMetrics Metrics; // of its tallest font, by LineHeight

    friend bool operator==(const Line&, const Line&) = default;
};

// A glyph position counted from the start, or back from the end (FromEnd(0) is one past the last glyph).
struct RangeIndex {
    std::int32_t Value = 0;
    bool IsFromEnd = false;

    static constexpr RangeIndex FromStart(std::int32_t value) noexcept { return {value, false}; }
    static constexpr RangeIndex FromEnd(std::int32_t value) noexcept { return {value, true}; }
};

class TextLayout {
public:
    static constexpr std::uint32_t NoLimit = 0xFFFFFFFF;

    struct BoundingBox {
        float X = 0, Y = 0, Width = 0, Height = 0;
        friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
    };

    // An absent width or height means no limit (NoLimit); without a fixed line height each line is as tall as its
    // tallest font. Text items pass a ruby size multiplier of 0.4.
    explicit TextLayout(std::optional<std::uint32_t> maxWidth = std::nullopt,
                        std::optional<std::uint32_t> maxHeight = std::nullopt,
                        std::optional<float> fixedLineHeight = std::nullopt, float rubySizeMultiplier = 0.4f);

    // Empties everything; the pen returns to (0, 0) and the bounding box to its empty form (X = Y = the largest
    // float, Width = Height = -infinity).
    void Clear();

    // Lays the runs out after what is already there: continuing the last line at the pen unless it ended with a hard
    // break. Text past the maximum height, or a word wider than the maximum width, ends this append's layout.
    // A font missing from the rasteriser's registry raises its font-not-loaded error.
    void Append(GlyphRasterizer& rasterizer, std::span<const TextRun> runs);

    // A writable view of the opacities of glyphs [start, end); an out-of-range index is an argument error.
    std::span<float> GetOpacities(RangeIndex start, RangeIndex end);
    std::span<float> GetOpacities(GlyphSpan glyphs) {
        return GetOpacities(RangeIndex::FromStart(static_cast<std::int32_t>(glyphs.Start)),
                            RangeIndex::FromStart(static_cast<std::int32_t>(glyphs.End)));
    }

    std::span<const PositionedGlyph> Glyphs() const noexcept { return glyphs_; }
    std::span<const float> Opacities() const noexcept { return opacities_; }
    std::span<const GlyphRun> GlyphRuns() const noexcept { return glyphRuns_; }
    std::span<const Line> Lines() const noexcept { return lines_; }
    const BoundingBox& Bounds() const noexcept { return bounds_; }
    Vector2 Pen() const noexcept { return pen_; }
    // Names the glyphs, runs and positions as they are now: unique in the process, new at every Clear and Append
    // (the opacities are not part of it). Drawers key what they derive from the layout by it.
    std::uint64_t ContentId() const noexcept { return contentId_; }
    // Set at construction (a copy keeps it): lets a drawer keep one record per layout and refresh it in place.
    std::uint64_t LayoutId() const noexcept { return layoutId_; }

    std::uint32_t MaxWidth() const noexcept { return maxWidth_; }
    std::uint32_t MaxHeight() const noexcept { return maxHeight_; }
    std::optional<float> FixedLineHeight() const noexcept { return fixedLineHeight_; }
    float RubySizeMultiplier() const noexcept { return rubySizeMultiplier_; }

private:
    struct Builder;

    void AddLine(const Line& line);
    void UpdateLastLine(const Line& line);
    std::optional<BoundingBox> BoxOf(const Line& line) const;
    static BoundingBox Union(const BoundingBox& box, const BoundingBox& other);

    std::uint32_t maxWidth_;
    std::uint32_t maxHeight_;
    std::optional<float> fixedLineHeight_;
    float rubySizeMultiplier_;

    std::vector<PositionedGlyph> glyphs_;
    std::vector<float> opacities_;
    std::vector<std::uint8_t> kinds_; // per glyph: 0 plain, 1 ruby base, 2 ruby text
    std::vector<GlyphRun> glyphRuns_;
    std::vector<Line> lines_;
    Vector2 pen_;
    BoundingBox bounds_;
    std::uint64_t layoutId_ = 0;
    std::uint64_t contentId_ = 0;
    BoundingBox settledBounds_; // the union of every line but the last, which a later append may still change
};

} // namespace kv::text
