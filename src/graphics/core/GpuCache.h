// Fixed-size records in the texels of a square RGBA float texture, addressed by slot, for shaders that read them by
// id. Records are written into the mapped staging texture; the rows written since the last flush are copied to the
// sampled texture in one command.
#pragma once

#include "common/Errors.h"
#include "common/FreeList.h"
#include "platform/gpu/GraphicsDevice.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>

namespace kv::graphics {

struct GpuCacheHandle {
    FreeListHandle Value;
    friend constexpr bool operator==(const GpuCacheHandle&, const GpuCacheHandle&) = default;
};

template <typename T>
class GpuCache {
    static_assert(std::is_trivially_copyable_v<T>, "records are copied as bytes");

public:
    static constexpr std::uint32_t BytesPerTexel = 16;

    // Both numbers are rounded up to powers of two, so a record never spans two rows.
    GpuCache(platform::GraphicsDevice& device, std::uint32_t texelsPerRecord, std::uint32_t dimension)
        : device_(&device), texelsPerRecord_(std::bit_ceil(std::max<std::uint32_t>(texelsPerRecord, 1))),
          dimension_(std::bit_ceil(std::max<std::uint32_t>(dimension, 1))) {
        if (sizeof(T) > std::size_t{texelsPerRecord_} * BytesPerTexel)
            throw ArgumentException("The record does not fit its texels.", "texelsPerRecord");
        if (texelsPerRecord_ > dimension_)
            throw ArgumentException("A record must fit one row of the cache.", "texelsPerRecord");
        capacity_ = static_cast<std::uint32_t>(std::uint64_t{dimension_} * dimension_ / texelsPerRecord_);
        auto& factory = device.ResourceFactory();
        using platform::PixelFormat;
        using platform::TextureDescription;
        using platform::TextureUsage;
        staging_ = factory.CreateTexture(TextureDescription::Texture2D(dimension_, dimension_, 1, 1,
                                                                       PixelFormat::R32G32B32A32Float,
                                                                       TextureUsage::Staging));
        texture_ = factory.CreateTexture(TextureDescription::Texture2D(dimension_, dimension_, 1, 1,
                                                                       PixelFormat::R32G32B32A32Float,
                                                                       TextureUsage::Sampled));
    }
    ~GpuCache() { Dispose(); }
    GpuCache(const GpuCache&) = delete;
    GpuCache& operator=(const GpuCache&) = delete;

    GpuCacheHandle Insert(const T& value) {
        FreeListHandle handle = slots_.Insert();
        if (handle.Index >= capacity_) {
            slots_.Remove(handle); // leave the list as it was
            throw InvalidOperationException("BUG: GpuCache is too small.");
        }
        Write(handle.Index, value);
        return {handle};
    }

    // Writes into the handle's slot while it is live, else inserts and updates the handle.
    void Upsert(GpuCacheHandle& handle, const T& value) {
        if (slots_.Contains(handle.Value))
            Write(handle.Value.Index, value);
        else
            handle = Insert(value);
    }

    // Frees the slot; a stale handle is an InvalidHandleException.
    void Remove(GpuCacheHandle handle) { slots_.Remove(handle.Value); }

    // The slot index shaders receive as the record's id; a stale handle is an InvalidHandleException.
    std::uint32_t GetSlot(GpuCacheHandle handle) const { return slots_.Get(handle.Value); }
    bool Contains(GpuCacheHandle handle) const { return slots_.Contains(handle.Value); }

    // The record's texels in the mapped staging memory; marks the slot dirty.
    std::span<std::byte> Get(std::uint32_t slot) {
        if (slot >= capacity_) throw InvalidOperationException("BUG: GpuCache is too small.");
        if (!mapped_) throw InvalidOperationException("The GpuCache is not mapped; call BeginFrame first.");
        lowestDirty_ = std::min(lowestDirty_, slot);
        highestDirty_ = std::max(highestDirty_, slot);
        std::uint64_t texel = std::uint64_t{slot} * texelsPerRecord_;
        std::uint64_t x = texel % dimension_, y = texel / dimension_;
        std::byte* at = mapping_.Data + y * mapping_.RowPitch + x * BytesPerTexel;
        return {at, std::size_t{texelsPerRecord_} * BytesPerTexel};
    }

    void Write(std::uint32_t slot, const T& value) {
        std::span<std::byte> texels = Get(slot);
        std::memcpy(texels.data(), &value, sizeof(T));
    }

    void BeginFrame() {
        if (mapped_) throw InvalidOperationException("The GpuCache is already mapped.");
        mapping_ = device_->Map(*staging_, platform::MapMode::Write);
        mapped_ = true;
    }

    // Unmaps and records the copy of the rows from the lowest to the highest slot written since the last flush.
    void Flush(platform::CommandList& commands) {
        if (mapped_) device_->Unmap(*staging_);
        mapped_ = false;
        mapping_ = {};
        if (lowestDirty_ > highestDirty_) return;
        std::uint32_t firstRow = static_cast<std::uint32_t>(std::uint64_t{lowestDirty_} * texelsPerRecord_ / dimension_);
        std::uint32_t lastRow = static_cast<std::uint32_t>(std::uint64_t{highestDirty_} * texelsPerRecord_ / dimension_);
        commands.CopyTexture({staging_.get(), 0, firstRow, 0, 0, 0, texture_.get(), 0, firstRow, 0, 0, 0, dimension_,
                              lastRow - firstRow + 1, 1, 1});
        lowestDirty_ = UINT32_MAX;
        highestDirty_ = 0;
    }

    void Dispose() {
        if (!device_) return;
        if (mapped_) device_->Unmap(*staging_);
        mapped_ = false;
        if (staging_) device_->DisposeWhenIdle(std::move(staging_));
        if (texture_) device_->DisposeWhenIdle(std::move(texture_));
        device_ = nullptr;
    }

    platform::Texture& Texture() const { return *texture_; }
    platform::Texture& StagingTexture() const { return *staging_; }
    std::uint32_t TexelsPerRecord() const { return texelsPerRecord_; }
    std::uint32_t Dimension() const { return dimension_; }
    std::uint32_t Capacity() const { return capacity_; }
    bool IsMapped() const { return mapped_; }

private:
    platform::GraphicsDevice* device_;
    FreeList<> slots_;
    std::unique_ptr<platform::Texture> staging_;
    std::unique_ptr<platform::Texture> texture_;
    std::uint32_t texelsPerRecord_;
    std::uint32_t dimension_;
    std::uint32_t capacity_ = 0;
    std::uint32_t lowestDirty_ = UINT32_MAX;
    std::uint32_t highestDirty_ = 0;
    bool mapped_ = false;
    platform::MappedResource mapping_;
};

} // namespace kv::graphics
