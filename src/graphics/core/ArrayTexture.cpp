/*
 * Hands out square cells in the layers of a staging texture and carries their pixels to a sampled
 * texture of the same shape. A frame runs from Begin, which maps the layers, to End, which unmaps
 * them and records the copies; WritePixels and Resize need the mapping in between. Each layer
 * tracks two rectangles: Dirty limits what End copies, and Used limits what Resize carries over. A
 * layer takes its cell size at its first allocation and gives it up when its last cell is freed.
 */
#include "graphics/core/ArrayTexture.h"

#include "common/Errors.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kv::graphics {

using platform::PixelFormat;

namespace {
const char* const NotMappedMessage =
    "The requested TextureCache texture is currently in use. Did you forget to call EndFrame()?";
}

void PixelRect::Include(std::uint32_t x, std::uint32_t y, std::uint32_t size) {
    // An empty rectangle is replaced, not widened: taking the minimum with its zero corner would
    // stretch the result to the origin.
    if (IsEmpty()) {
        *this = {x, y, x + size, y + size};
        return;
    }
    X0 = std::min(X0, x);
    Y0 = std::min(Y0, y);
    X1 = std::max(X1, x + size);
    Y1 = std::max(Y1, y + size);
}

ArrayTexture::ArrayTexture(platform::GraphicsDevice& device, PixelFormat format, std::uint32_t layers)
    : device_(&device), format_(format), bytesPerPixel_(GetBytesPerPixel(format)) {
    if (layers == 0) throw ArgumentOutOfRangeException("layers");
    CreateTextures(layers, staging_, texture_);
    layers_.resize(layers);
    for (std::uint32_t i = 0; i < layers; ++i) layers_[i].Index = i;
}

ArrayTexture::~ArrayTexture() {
    for (Layer& layer : layers_)
        if (layer.Mapped) device_->Unmap(*staging_, layer.Index);
    device_->DisposeWhenIdle(std::move(staging_));
    device_->DisposeWhenIdle(std::move(texture_));
}

std::uint32_t ArrayTexture::GetBytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::R8G8B8A8UNorm: return 4;
    case PixelFormat::R8UNorm: return 1;
    default: break;
    }
    throw ArgumentException("The following pixel format is not supported by the texture cache: " +
                            std::string(platform::ToString(format)));
}

// Fills the caller's pointers and leaves the members alone, so Resize can hold the old and new
// pairs at once. Both textures share size, format and layer count, which lets End use the same
// coordinates on either side.
void ArrayTexture::CreateTextures(std::uint32_t layers, std::unique_ptr<platform::Texture>& staging,
                                  std::unique_ptr<platform::Texture>& texture) const {
    using platform::TextureDescription;
    using platform::TextureUsage;
    auto& factory = device_->ResourceFactory();
    staging = factory.CreateTexture(
        TextureDescription::Texture2D(LayerSize, LayerSize, 1, layers, format_, TextureUsage::Staging));
    texture = factory.CreateTexture(
        TextureDescription::Texture2D(LayerSize, LayerSize, 1, layers, format_, TextureUsage::Sampled));
}

std::optional<ArrayTextureAllocation> ArrayTexture::Allocate(std::uint32_t cellSize) {
    if (cellSize == 0 || cellSize > LayerSize || LayerSize % cellSize != 0) throw ArgumentOutOfRangeException("cellSize");
    Layer* unused = nullptr;
    // A layer already cut to this size wins over an unused one, so a fresh layer is opened only
    // when no matching layer has a free cell.
    for (std::size_t i = layers_.size(); i-- > 0;) {
        Layer& layer = layers_[i];
        if (layer.CellSize == 0) {
            unused = &layer; // walking down, so the lowest unused layer is the one kept
        } else if (layer.CellSize == cellSize && !layer.FreeCells.empty()) {
            return Take(layer);
        }
    }
    if (!unused) return std::nullopt;
    // A cell size of 64 gives 8 cells per row and 64 in the layer, queued row by row from the top
    // left.
    std::uint32_t perRow = LayerSize / cellSize;
    unused->CellSize = cellSize;
    unused->TotalCells = perRow * perRow;
    for (std::uint32_t row = 0; row < perRow; ++row)
        for (std::uint32_t column = 0; column < perRow; ++column)
            unused->FreeCells.emplace_back(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
    return Take(*unused);
}

// Needs a layer with at least one free cell. Cells leave from the front and Free returns them at
// the back, so a freed cell is reused after those already waiting.
ArrayTextureAllocation ArrayTexture::Take(Layer& layer) {
    auto [column, row] = layer.FreeCells.front();
    layer.FreeCells.pop_front();
    ArrayTextureAllocation allocation{layer.Index, column * layer.CellSize, row * layer.CellSize, layer.CellSize};
    layer.Dirty.Include(allocation.X, allocation.Y, allocation.CellSize);
    layer.Used.Include(allocation.X, allocation.Y, allocation.CellSize);
    return allocation;
}

void ArrayTexture::Free(const ArrayTextureAllocation& allocation) {
    if (allocation.Layer >= layers_.size()) throw ArgumentOutOfRangeException("allocation");
    Layer& layer = layers_[allocation.Layer];
    if (layer.CellSize == 0 || allocation.CellSize != layer.CellSize)
        throw InvalidOperationException("BUG: the freed cell does not belong to its layer.");
    // Pixel corners become cell coordinates again: with 64-pixel cells, X = 128 is column 2.
    layer.FreeCells.emplace_back(static_cast<std::uint8_t>(allocation.X / layer.CellSize),
                                 static_cast<std::uint8_t>(allocation.Y / layer.CellSize));
    // Once all cells are back the layer becomes unused, and a later Allocate may cut it to another
    // size.
    if (layer.FreeCells.size() == layer.TotalCells) Reset(layer);
}

void ArrayTexture::Reset(Layer& layer) {
    layer.CellSize = 0;
    layer.FreeCells.clear();
    layer.TotalCells = 0;
    // Dropping Dirty also cancels a pending upload of the cells just given up.
    layer.Dirty = {};
    layer.Used = {};
}

void ArrayTexture::Begin() {
    for (Layer& layer : layers_) {
        // Layers that are still mapped keep their mapping, so calling Begin again just clears the
        // dirty rectangles.
        if (!layer.Mapped) {
            layer.Mapping = device_->Map(*staging_, platform::MapMode::Write, layer.Index);
            layer.Mapped = true;
        }
        layer.Dirty = {};
    }
    mapped_ = true;
}

void ArrayTexture::End(platform::CommandList& commands) {
    for (Layer& layer : layers_) {
        if (layer.Mapped) device_->Unmap(*staging_, layer.Index);
        layer.Mapped = false;
        layer.Mapping = {};
        if (layer.Dirty.IsEmpty()) continue;
        const PixelRect& r = layer.Dirty;
        commands.CopyTexture({staging_.get(), r.X0, r.Y0, 0, 0, layer.Index, texture_.get(), r.X0, r.Y0, 0, 0,
                              layer.Index, r.X1 - r.X0, r.Y1 - r.Y0, 1, 1});
        layer.Dirty = {};
    }
    mapped_ = false;
}

void ArrayTexture::Resize(std::uint32_t layers) {
    // The old pixels are read through the current mappings, so the layers must be mapped here.
    if (!mapped_) throw InvalidOperationException(NotMappedMessage);
    if (layers <= layers_.size()) return;
    std::unique_ptr<platform::Texture> staging, texture;
    CreateTextures(layers, staging, texture);
    for (Layer& layer : layers_) {
        platform::MappedResource mapping = device_->Map(*staging, platform::MapMode::Write, layer.Index);
        const PixelRect& used = layer.Used;
        if (!used.IsEmpty()) {
            // Rows are copied one at a time because the two mappings may have different row
            // pitches.
            std::size_t rowBytes = std::size_t{used.X1 - used.X0} * bytesPerPixel_;
            for (std::uint32_t y = used.Y0; y < used.Y1; ++y)
                std::memcpy(mapping.Data + std::size_t{y} * mapping.RowPitch + std::size_t{used.X0} * bytesPerPixel_,
                            layer.Mapping.Data + std::size_t{y} * layer.Mapping.RowPitch +
                                std::size_t{used.X0} * bytesPerPixel_,
                            rowBytes);
        }
        device_->Unmap(*staging_, layer.Index);
        layer.Mapping = mapping;
        layer.Dirty = used; // the new sampled texture starts empty
    }
    // Added layers are mapped straight away, so they can be allocated from and written to in the
    // current frame.
    for (auto i = static_cast<std::uint32_t>(layers_.size()); i < layers; ++i) {
        Layer layer;
        layer.Index = i;
        layer.Mapping = device_->Map(*staging, platform::MapMode::Write, i);
        layer.Mapped = true;
        layers_.push_back(std::move(layer));
    }
    // The old textures go to the device for deferred disposal, as earlier commands may still use
    // them. References taken from SampledTexture() or StagingTexture() before this call must be
    // fetched again.
    device_->DisposeWhenIdle(std::exchange(staging_, std::move(staging)));
    device_->DisposeWhenIdle(std::exchange(texture_, std::move(texture)));
}

void ArrayTexture::WritePixels(const ArrayTextureAllocation& allocation, std::uint32_t width, std::uint32_t height,
                               std::span<const std::byte> pixels) {
    if (allocation.Layer >= layers_.size()) throw ArgumentOutOfRangeException("allocation");
    Layer& layer = layers_[allocation.Layer];
    if (!layer.Mapped) throw InvalidOperationException(NotMappedMessage);
    if (width > allocation.CellSize || height > allocation.CellSize || allocation.X + allocation.CellSize > LayerSize ||
        allocation.Y + allocation.CellSize > LayerSize)
        throw ArgumentException("The bitmap does not fit its cell.", "allocation");
    std::size_t rowBytes = std::size_t{width} * bytesPerPixel_;
    if (pixels.size() != rowBytes * height)
        throw ArgumentException("The pixel data does not match the bitmap's size.", "pixels");
    std::size_t cellBytes = std::size_t{allocation.CellSize} * bytesPerPixel_;
    // For a 10 x 12 bitmap at 4 bytes per pixel in a 16-pixel cell, rows 0 to 11 copy 40 bytes and
    // clear 24, and rows 12 to 15 clear all 64.
    for (std::uint32_t y = 0; y < allocation.CellSize; ++y) {
        std::byte* row = layer.Mapping.Data + std::size_t{allocation.Y + y} * layer.Mapping.RowPitch +
                         std::size_t{allocation.X} * bytesPerPixel_;
        if (y < height) {
            if (rowBytes != 0) std::memcpy(row, pixels.data() + y * rowBytes, rowBytes);
            std::memset(row + rowBytes, 0, cellBytes - rowBytes);
        } else {
            std::memset(row, 0, cellBytes);
        }
    }
    // The whole cell is marked, not just the bitmap, so the cleared border is uploaded too.
    layer.Dirty.Include(allocation.X, allocation.Y, allocation.CellSize);
}

} // namespace kv::graphics
