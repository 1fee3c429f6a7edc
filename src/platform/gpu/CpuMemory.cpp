/*
 * Keeps the texels of a texture in one byte vector and counts how often subresources are mapped.
 * The constructor works out the place of each mip of each layer once; At turns coordinates into
 * addresses from that table, and Copy moves a box through At row by row. MapState guards its
 * counters with a mutex of its own, while the texel bytes have no lock here.
 */
#include "platform/gpu/CpuMemory.h"

#include "common/Errors.h"

#include <cstring>

namespace kv::platform {

CpuTextureMemory::CpuTextureMemory(const TextureDescription& d, std::uint32_t rowAlignment)
    : bytesPerPixel_(BytesPerPixel(d.Format)) {
    // The rounding mask below works for powers of two alone.
    if (rowAlignment == 0 || (rowAlignment & (rowAlignment - 1)) != 0)
        throw ArgumentException("The row alignment must be a power of two.", "rowAlignment");
    std::size_t offset = 0;
    // Layers are the outer loop, which fixes the table order: with 3 mips, mip 1 of layer 2 is
    // entry 1 + 2 * 3 = 7.
    for (std::uint32_t layer = 0; layer < LayerCount(d); ++layer) {
        for (std::uint32_t mip = 0; mip < d.MipLevels; ++mip) {
            std::uint32_t w = std::max(1u, d.Width >> mip), h = std::max(1u, d.Height >> mip);
            std::uint32_t depth = std::max(1u, d.Depth >> mip);
            // Rounds the row up in 64 bits: 5 texels of 4 bytes take 20 bytes, and alignment 16
            // gives (20 + 15) & ~15 = 32.
            std::uint64_t rowPitch = (std::uint64_t{w} * bytesPerPixel_ + rowAlignment - 1) & ~std::uint64_t{rowAlignment - 1};
            std::uint64_t depthPitch = rowPitch * h;
            // Pitches are 32-bit in mapped memory; the largest formats at the largest sizes would wrap.
            if (depthPitch > UINT32_MAX)
                throw ArgumentOutOfRangeException("description", "A texture layer of more than 4 GiB cannot be mapped.");
            SubresourceLayout layout;
            layout.Offset = offset;
            layout.RowPitch = static_cast<std::uint32_t>(rowPitch);
            layout.DepthPitch = static_cast<std::uint32_t>(depthPitch);
            layout.SizeInBytes = static_cast<std::size_t>(layout.DepthPitch) * depth;
            offset += layout.SizeInBytes;
            layouts_.push_back(layout);
        }
    }
    bytes_.resize(offset);
}

const SubresourceLayout& CpuTextureMemory::Layout(std::uint32_t subresource) const {
    if (subresource >= layouts_.size()) throw ArgumentOutOfRangeException("subresource");
    return layouts_[subresource];
}

// The subresource is checked, but x, y and z are not; the caller keeps them inside the mip.
std::byte* CpuTextureMemory::At(std::uint32_t subresource, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    const SubresourceLayout& l = Layout(subresource);
    return bytes_.data() + l.Offset + static_cast<std::size_t>(z) * l.DepthPitch +
           static_cast<std::size_t>(y) * l.RowPitch + static_cast<std::size_t>(x) * bytesPerPixel_;
}

const std::byte* CpuTextureMemory::At(std::uint32_t subresource, std::uint32_t x, std::uint32_t y,
                                      std::uint32_t z) const {
    return const_cast<CpuTextureMemory*>(this)->At(subresource, x, y, z);
}

// Expects a box that CommandList::CopyTexture has checked. Rows go one at a time because the two
// memories may have different pitches.
void CpuTextureMemory::Copy(const CpuTextureMemory& source, const Texture& sourceTexture,
                            CpuTextureMemory& destination, const Texture& destinationTexture,
                            const CopyTextureCommand& c) {
    std::size_t rowBytes = static_cast<std::size_t>(c.Width) * source.bytesPerPixel_;
    for (std::uint32_t layer = 0; layer < c.LayerCount; ++layer) {
        std::uint32_t s = sourceTexture.CalculateSubresource(c.SourceMipLevel, c.SourceBaseArrayLayer + layer);
        std::uint32_t d = destinationTexture.CalculateSubresource(c.DestinationMipLevel,
                                                                  c.DestinationBaseArrayLayer + layer);
        for (std::uint32_t z = 0; z < c.Depth; ++z)
            for (std::uint32_t y = 0; y < c.Height; ++y)
                std::memmove(destination.At(d, c.DestinationX, c.DestinationY + y, c.DestinationZ + z),
                             source.At(s, c.SourceX, c.SourceY + y, c.SourceZ + z), rowBytes);
    }
}

void MapState::Map(std::uint32_t subresource) {
    std::lock_guard lock(mutex_);
    if (subresource >= counts_.size()) throw ArgumentOutOfRangeException("subresource");
    ++counts_[subresource];
}

// Maps are counted, so two Map calls need two Unmap calls before IsMapped turns false.
void MapState::Unmap(std::uint32_t subresource) {
    std::lock_guard lock(mutex_);
    if (subresource >= counts_.size()) throw ArgumentOutOfRangeException("subresource");
    if (counts_[subresource] == 0) throw InvalidOperationException("The subresource is not mapped.");
    --counts_[subresource];
}

bool MapState::IsMapped(std::uint32_t subresource) const {
    std::lock_guard lock(mutex_);
    // An index out of range counts as not mapped here, whereas Map and Unmap throw.
    return subresource < counts_.size() && counts_[subresource] != 0;
}

} // namespace kv::platform
