// The per-font cache of rasterised glyphs: which (glyph, size) pairs are pending, stored or empty.
#pragma once

#include "text/PtFontSize.h"
#include "text/TextureCacheHandle.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kv::text {

enum class GlyphCacheState : std::uint8_t {
    Ready = 0,
    Pending = 1,
    Empty = 2,
};

struct GlyphCacheKey {
    std::uint32_t Index = 0;
    PtFontSize FontSize;
    friend bool operator==(const GlyphCacheKey&, const GlyphCacheKey&) = default;
};

struct GlyphCacheEntry {
    GlyphCacheState State = GlyphCacheState::Pending;
    TextureCacheHandle Glyph;
    TextureCacheHandle Outline;
    // A batch that also strokes the outline is on its way.
    bool OutlinePending = false;
};

} // namespace kv::text

template <>
struct std::hash<kv::text::GlyphCacheKey> {
    std::size_t operator()(const kv::text::GlyphCacheKey& key) const noexcept {
        return (static_cast<std::size_t>(key.Index) << 32) ^ static_cast<std::uint32_t>(key.FontSize.Value);
    }
};
