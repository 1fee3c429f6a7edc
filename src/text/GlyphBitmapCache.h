// The texture cache as the glyph rasteriser uses it. The renderer's texture cache implements this; the text layer
// sits below the renderer and so sees only this face of it. Game thread only.
#pragma once

#include "text/TextureCacheHandle.h"

#include <array>
#include <cstdint>
#include <span>

namespace kv::text {

struct RgbaPixel {
    std::uint8_t R = 0, G = 0, B = 0, A = 0;
    friend bool operator==(const RgbaPixel&, const RgbaPixel&) = default;
};

class GlyphBitmapCache {
public:
    virtual ~GlyphBitmapCache() = default;

    // When `handle` names a live entry, sets its last use to the current frame and answers true; false when stale.
    virtual bool TryMarkUsed(TextureCacheHandle handle) = 0;

    // Stores a bitmap (rows top to bottom, width × height pixels), reusing the space of `handle` when it names a live
    // entry of the same format and size; `handle` is updated. `location` holds the three floats kept with the bitmap.
    virtual void Upsert(TextureCacheHandle& handle, std::uint32_t width, std::uint32_t height,
                        std::span<const std::uint8_t> r8Pixels, const std::array<float, 3>& location) = 0;
    virtual void Upsert(TextureCacheHandle& handle, std::uint32_t width, std::uint32_t height,
                        std::span<const RgbaPixel> rgbaPixels, const std::array<float, 3>& location) = 0;
};

} // namespace kv::text
