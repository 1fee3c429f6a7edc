// What the typewriter animations need of a text layout: its glyph runs, blank flags and per-glyph opacities.
#pragma once

#include <cstdint>
#include <span>

namespace kv::engine {

// The glyph-run flags of a layout.
enum RevealRunFlags : std::uint32_t {
    RevealRunOutline = 1,
    RevealRunRubyBase = 2,
    RevealRunRubyText = 4,
};

struct RevealRun {
    std::uint32_t Flags = 0;
    std::int32_t Start = 0; // first glyph index
    std::int32_t End = 0;   // one past the last glyph
};

class RevealLayout {
public:
    virtual ~RevealLayout() = default;
    virtual std::int32_t GlyphCount() const = 0;
    virtual std::int32_t GlyphRunCount() const = 0;
    virtual RevealRun GetGlyphRun(std::int32_t index) const = 0;
    // Bit 0 of the glyph's flags: white space, which costs no reveal time.
    virtual bool IsBlankGlyph(std::int32_t index) const = 0;
    // A writable view of the opacities of glyphs [start, end).
    virtual std::span<float> GetOpacities(std::int32_t start, std::int32_t end) = 0;
};

} // namespace kv::engine
