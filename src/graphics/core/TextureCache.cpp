/*
 * Packs small bitmaps into two array textures and keeps a location record for each, so that
 * shaders can find a bitmap by id. An Upsert finds or makes the entry, writes its pixels and
 * refreshes its record; a new entry takes a square cell, which may first evict old entries or add
 * a layer. BeginFrame and EndFrame bracket this work: new cells can be had only while the arrays
 * are mapped, and the frame's stamp is what marks entries as used. The entry list, the live
 * handles, the cells and the records must change together.
 */
#include "graphics/core/TextureCache.h"

#include "common/Clock.h"
#include "common/Errors.h"

#include <algorithm>
#include <bit>
#include <string>

namespace kv::graphics {

using platform::PixelFormat;

// The maximum is raised to the initial count if it is lower: 40 initial layers with a maximum of
// 32 gives a maximum of 40.
TextureCache::TextureCache(platform::GraphicsDevice& device, std::uint32_t initialLayers, std::uint32_t maxLayers)
    : rgba_(device, PixelFormat::R8G8B8A8UNorm, initialLayers), r8_(device, PixelFormat::R8UNorm, initialLayers),
      locations_(device, LocationTexelsPerRecord, LocationDimension), maxLayers_(std::max(maxLayers, initialLayers)) {}

TextureCache::~TextureCache() = default;

ArrayTexture& TextureCache::GetArrayTexture(PixelFormat format) {
    if (format == PixelFormat::R8G8B8A8UNorm) return rgba_;
    if (format == PixelFormat::R8UNorm) return r8_;
    throw ArgumentException("The following pixel format is not supported by the texture cache: " +
                            std::string(platform::ToString(format)));
}

void TextureCache::BeginFrame(FrameStamp stamp) {
    stamp_ = stamp;
    rgba_.Begin();
    r8_.Begin();
    locations_.BeginFrame();
}

// Clearing the stamp ends the frame for the marking methods too: until the next BeginFrame they
// leave LastUse alone.
void TextureCache::EndFrame(platform::CommandList& commands) {
    rgba_.End(commands);
    r8_.End(commands);
    locations_.Flush(commands);
    stamp_.reset();
}

std::uint32_t TextureCache::CellSize(std::uint32_t width, std::uint32_t height) {
    auto side = [](std::uint32_t size) {
        // Adds the margin in 64 bits, so a huge size cannot wrap round to a small one. A side of
        // 20 becomes 24, then 32; 252 becomes exactly 256 and still fits, while 253 rounds up to
        // 512 and throws.
        std::uint64_t padded = std::bit_ceil(std::uint64_t{size} + 4);
        if (padded > 256) throw ArgumentException("Texture is too large for the cache.");
        return std::max<std::uint32_t>(static_cast<std::uint32_t>(padded), 16);
    };
    // Cells are square, so the longer side decides: a 12 x 20 bitmap needs 16 and 32 and gets a
    // cell of 32.
    return std::max(side(width), side(height));
}

ArrayTextureAllocation TextureCache::Allocate(PixelFormat format, std::uint32_t width, std::uint32_t height) {
    ArrayTexture& array = GetArrayTexture(format);
    std::uint32_t cell = CellSize(width, height);
    if (!array.IsMapped())
        throw InvalidOperationException(
            "The requested TextureCache texture is currently in use. Did you forget to call EndFrame()?");
    if (auto allocation = array.Allocate(cell)) return *allocation;
    // While the array can still grow, only entries unused for more than five seconds go, since a
    // new layer can supply the space. At the maximum, everything not used in this frame or the one
    // before may go.
    if (array.LayerCount() < maxLayers_)
        Evict(0, 5000);
    else
        Evict(1, 0);
    // Tries again after the eviction and after each added layer, and gives up only when the array
    // is at its maximum.
    while (true) {
        if (auto allocation = array.Allocate(cell)) return *allocation;
        if (array.LayerCount() >= maxLayers_)
            throw InvalidOperationException("BUG: texture cache is full. This was thought to be impossible.");
        array.Resize(array.LayerCount() + 1);
    }
}

// Removes entries of both formats that are older than both limits; meeting either one keeps an
// entry. With Evict(1, 0) in frame 100, an entry last used in frame 99 stays and one from frame 98
// goes, provided its time stamp is also earlier than now.
void TextureCache::Evict(std::int64_t frames, std::int64_t milliseconds) {
    FrameStamp now = Now();
    std::int64_t frameLimit = now.FrameId - frames;
    std::int64_t timeLimit = std::max<std::int64_t>(0, now.StopwatchTicks - milliseconds * Clock::TicksPerSecond / 1000);
    // Runs backwards because removal moves the last handle into the gap. That handle has already
    // been examined, so none is skipped: removing B from A, B, C puts C in its place, and the loop
    // goes on to A.
    for (std::size_t i = live_.size(); i-- > 0;) {
        FreeListHandle handle = live_[i];
        const CacheEntry& entry = entries_.Get(handle).Unwrap();
        if (entry.LastUse.FrameId >= frameLimit || entry.LastUse.StopwatchTicks >= timeLimit) continue;
        // Keeps the removed entry by value, since `entry` refers to storage that has just been
        // given up.
        CacheEntry removed = entries_.Remove(handle);
        ++removals_;
        GetArrayTexture(removed.Format).Free(removed.Allocation);
        locations_.Remove(removed.Location);
        live_[i] = live_.back();
        live_.pop_back();
    }
}

// Does not read entry.Location, so Insert can call it before the record exists.
TextureLocation TextureCache::MakeLocation(const CacheEntry& entry, const std::array<float, 3>& location) const {
    return {static_cast<float>(entry.Allocation.Layer),
            static_cast<float>(entry.Allocation.X),
            static_cast<float>(entry.Allocation.Y),
            static_cast<float>(entry.Width),
            static_cast<float>(entry.Height),
            {location[0], location[1], location[2]}};
}

// The handle is overwritten only once both the cell and the record have been obtained, so a
// failure in either leaves it as it was.
void TextureCache::Insert(TextureCacheHandle& handle, PixelFormat format, std::uint32_t width, std::uint32_t height,
                          const std::array<float, 3>& location) {
    CacheEntry entry{format, width, height, Allocate(format, width, height), {}, Now()};
    try {
        entry.Location = locations_.Insert(MakeLocation(entry, location));
    } catch (...) {
        // The entry is not in live_ yet, so eviction could never find this cell; it has to be
        // given back here.
        GetArrayTexture(format).Free(entry.Allocation);
        throw;
    }
    handle.Value = entries_.Insert(entry);
    live_.push_back(handle.Value);
}

void TextureCache::Upsert(TextureCacheHandle& handle, PixelFormat format, std::uint32_t width, std::uint32_t height,
                          std::span<const std::byte> pixels, const std::array<float, 3>& location) {
    // Multiplied in 64 bits to avoid overflow: 10 x 4 pixels need 160 bytes as RGBA and 40 as R8.
    // A mismatch throws before anything is changed.
    std::uint64_t expected = std::uint64_t{width} * height * ArrayTexture::GetBytesPerPixel(format);
    if (pixels.size() != expected) throw ArgumentException("The pixel data does not match the bitmap's size.", "pixels");
    auto existing = entries_.Get(handle.Value);
    bool reuse = existing && existing.Unwrap().Format == format && existing.Unwrap().Width == width &&
                 existing.Unwrap().Height == height;
    // An entry of another size or format that the handle named stays live until it is evicted.
    if (!reuse) Insert(handle, format, width, height, location);
    // Looked up again because Insert may have given the handle a new value.
    CacheEntry& entry = entries_.Get(handle.Value).Unwrap();
    entry.LastUse = Now();
    GetArrayTexture(format).WritePixels(entry.Allocation, width, height, pixels);
    // Done on reuse as well, because the caller's location values may have changed while the size
    // did not.
    locations_.Upsert(entry.Location, MakeLocation(entry, location));
}

void TextureCache::Upsert(TextureCacheHandle& handle, std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> r8Pixels, const std::array<float, 3>& location) {
    Upsert(handle, PixelFormat::R8UNorm, width, height, std::as_bytes(r8Pixels), location);
}

void TextureCache::Upsert(TextureCacheHandle& handle, std::uint32_t width, std::uint32_t height,
                          std::span<const text::RgbaPixel> rgbaPixels, const std::array<float, 3>& location) {
    // The pixels are passed on as raw bytes, so the struct must match the four-byte texture format
    // with no padding.
    static_assert(sizeof(text::RgbaPixel) == 4);
    Upsert(handle, PixelFormat::R8G8B8A8UNorm, width, height, std::as_bytes(rgbaPixels), location);
}

// The handle must be live; one that may have been evicted should go through TryMarkUsed or
// Contains first.
std::uint32_t TextureCache::Get(TextureCacheHandle handle) const {
    return locations_.GetSlot(entries_.Get(handle.Value).Unwrap().Location);
}

bool TextureCache::Contains(TextureCacheHandle handle) const { return entries_.Get(handle.Value).HasValue(); }

const TextureCache::CacheEntry& TextureCache::Entry(TextureCacheHandle handle) const {
    return entries_.Get(handle.Value).Unwrap();
}

// The result says whether the entry is live, not whether it was stamped: between frames it returns
// true and leaves LastUse unchanged.
bool TextureCache::TryMarkUsed(TextureCacheHandle handle) {
    auto entry = entries_.Get(handle.Value);
    if (!entry) return false;
    if (stamp_) entry.Unwrap().LastUse = *stamp_;
    return true;
}

// Does nothing between frames. A handle listed twice does no harm, as it gets the same stamp
// again.
void TextureCache::MarkUsed(std::span<const TextureCacheHandle> handles) {
    if (!stamp_) return;
    const FrameStamp stamp = *stamp_;
    for (TextureCacheHandle handle : handles)
        if (auto entry = entries_.Get(handle.Value)) entry.Unwrap().LastUse = stamp;
}

} // namespace kv::graphics
