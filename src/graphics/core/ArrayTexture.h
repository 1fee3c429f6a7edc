// An array texture of 512 x 512 layers, each cut into square cells of one size chosen when the layer is first used.
// Pixels are written into the mapped staging layers during a frame; the dirty part of each layer is copied into the
// sampled texture at the end of the frame.
#pragma once

#include "platform/gpu/GraphicsDevice.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kv::graphics {

struct ArrayTextureAllocation {
    std::uint32_t Layer = 0;
    std::uint32_t X = 0, Y = 0; // the cell's top-left corner in pixels
    std::uint32_t CellSize = 0;
    friend bool operator==(const ArrayTextureAllocation&, const ArrayTextureAllocation&) = default;
};

// A pixel rectangle [X0, X1) x [Y0, Y1); empty when it covers nothing.
struct PixelRect {
    std::uint32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    bool IsEmpty() const { return X1 <= X0 || Y1 <= Y0; }
    void Include(std::uint32_t x, std::uint32_t y, std::uint32_t size);
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class ArrayTexture {
public:
    static constexpr std::uint32_t LayerSize = 512;

    struct Layer {
        std::uint32_t Index = 0;
        std::uint32_t CellSize = 0; // 0 while the layer is unused
        std::deque<std::pair<std::uint8_t, std::uint8_t>> FreeCells; // (column, row)
        std::uint32_t TotalCells = 0;
        platform::MappedResource Mapping;
        bool Mapped = false;
        PixelRect Dirty; // written since the frame began
        PixelRect Used;  // every cell handed out since the layer was set up
    };

    ArrayTexture(platform::GraphicsDevice& device, platform::PixelFormat format, std::uint32_t layers);
    ~ArrayTexture();
    ArrayTexture(const ArrayTexture&) = delete;
    ArrayTexture& operator=(const ArrayTexture&) = delete;

    static std::uint32_t GetBytesPerPixel(platform::PixelFormat format);

    // A free cell of side `cellSize`, or none when every layer is taken by other sizes or full.
    std::optional<ArrayTextureAllocation> Allocate(std::uint32_t cellSize);
    void Free(const ArrayTextureAllocation& allocation);

    // Maps every staging layer for writing and clears the dirty rectangles.
    void Begin();
    // Unmaps every staging layer and records the copy of each dirty rectangle into the sampled texture.
    void End(platform::CommandList& commands);
    // Grows to `layers` layers, carrying the used part of every layer over (uploaded at the next End). Only while
    // mapped.
    void Resize(std::uint32_t layers);

    // Copies a width x height bitmap (rows top to bottom, tightly packed) into the cell and clears the rest of the
    // cell, so filtering at the bitmap's edges never picks up an earlier occupant's pixels.
    void WritePixels(const ArrayTextureAllocation& allocation, std::uint32_t width, std::uint32_t height,
                     std::span<const std::byte> pixels);

    platform::PixelFormat Format() const { return format_; }
    std::uint32_t LayerCount() const { return static_cast<std::uint32_t>(layers_.size()); }
    const Layer& GetLayer(std::uint32_t index) const { return layers_.at(index); }
    bool IsMapped() const { return mapped_; }
    platform::Texture& SampledTexture() const { return *texture_; }
    platform::Texture& StagingTexture() const { return *staging_; }

private:
    void CreateTextures(std::uint32_t layers, std::unique_ptr<platform::Texture>& staging,
                        std::unique_ptr<platform::Texture>& texture) const;
    ArrayTextureAllocation Take(Layer& layer);
    static void Reset(Layer& layer);

    platform::GraphicsDevice* device_;
    platform::PixelFormat format_;
    std::uint32_t bytesPerPixel_;
    std::unique_ptr<platform::Texture> staging_;
    std::unique_ptr<platform::Texture> texture_;
    std::vector<Layer> layers_;
    bool mapped_ = false;
};

} // namespace kv::graphics
