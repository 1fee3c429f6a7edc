// Small bitmaps (glyphs and glyph outlines) packed into two array textures, one 8-bit RGBA and one single-channel,
// with the place of each published as a TextureLocation record that the text shaders read by id. Entries unused for
// a while are evicted when space runs out; an array grows one layer at a time up to the maximum. Game thread only.
#pragma once

#include "common/FreeList.h"
#include "common/FrameStamp.h"
#include "graphics/core/ArrayTexture.h"
#include "graphics/core/GpuCache.h"
#include "graphics/core/TextureLocation.h"
#include "text/GlyphBitmapCache.h"
#include "text/TextureCacheHandle.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv::graphics {

using TextureCacheHandle = text::TextureCacheHandle;

class TextureCache final : public text::GlyphBitmapCache {
public:
    struct CacheEntry {
        platform::PixelFormat Format = platform::PixelFormat::R8G8B8A8UNorm;
        std::uint32_t Width = 0, Height = 0;
        ArrayTextureAllocation Allocation;
        GpuCacheHandle Location;
        FrameStamp LastUse;
    };

    static constexpr std::uint32_t LocationTexelsPerRecord = 2;
    static constexpr std::uint32_t LocationDimension = 256;

    TextureCache(platform::GraphicsDevice& device, std::uint32_t initialLayers = 8, std::uint32_t maxLayers = 32);
    ~TextureCache() override;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The RGBA array for format 0, the single-channel array for format 2.
    ArrayTexture& GetArrayTexture(platform::PixelFormat format);

    void BeginFrame(FrameStamp stamp);
    void EndFrame(platform::CommandList& commands);

    // Space for a width x height bitmap; `handle` names the new entry. Its pixels come with Upsert.
    void Insert(TextureCacheHandle& handle, platform::PixelFormat format, std::uint32_t width, std::uint32_t height,
                const std::array<float, 3>& location);
    // Stores the pixels (tightly packed rows, one or four bytes a pixel by the format), reusing the entry of
    // `handle` when it is live with the same format and size.
    void Upsert(TextureCacheHandle& handle, platform::PixelFormat format, std::uint32_t width, std::uint32_t height,
                std::span<const std::byte> pixels, const std::array<float, 3>& location);
    void Upsert(TextureCacheHandle& handle, std::uint32_t width, std::uint32_t height,
                std::span<const std::uint8_t> r8Pixels, const std::array<float, 3>& location) override;
    void Upsert(TextureCacheHandle& handle, std::uint32_t width, std::uint32_t height,
                std::span<const text::RgbaPixel> rgbaPixels, const std::array<float, 3>& location) override;

    // The location id (slot of the entry's TextureLocation record) of a live entry.
    std::uint32_t Get(TextureCacheHandle handle) const;
    bool TryMarkUsed(TextureCacheHandle handle) override;
    // Marks every live one of the handles used; stale ones are passed over.
    void MarkUsed(std::span<const TextureCacheHandle> handles);
    bool Contains(TextureCacheHandle handle) const;
    const CacheEntry& Entry(TextureCacheHandle handle) const;

    // The cell side for a bitmap: each dimension plus a margin of 4, rounded up to a power of two (at least 16).
    static std::uint32_t CellSize(std::uint32_t width, std::uint32_t height);

    GpuCache<TextureLocation>& Locations() { return locations_; }
    ArrayTexture& RgbaTexture() { return rgba_; }
    ArrayTexture& R8Texture() { return r8_; }
    std::size_t LiveCount() const { return live_.size(); }
    // Moves whenever an entry is removed, so location ids read from live handles stay good while it holds still.
    std::uint64_t Removals() const { return removals_; }
    std::uint32_t MaxLayers() const { return maxLayers_; }
    const std::optional<FrameStamp>& CurrentStamp() const { return stamp_; }

private:
    ArrayTextureAllocation Allocate(platform::PixelFormat format, std::uint32_t width, std::uint32_t height);
    void Evict(std::int64_t frames, std::int64_t milliseconds);
    TextureLocation MakeLocation(const CacheEntry& entry, const std::array<float, 3>& location) const;
    FrameStamp Now() const { return stamp_.value_or(FrameStamp{}); }

    FreeList<CacheEntry> entries_;
    std::vector<FreeListHandle> live_;
    ArrayTexture rgba_;
    ArrayTexture r8_;
    GpuCache<TextureLocation> locations_;
    std::uint32_t maxLayers_;
    std::optional<FrameStamp> stamp_;
    std::uint64_t removals_ = 0;
};

} // namespace kv::graphics
