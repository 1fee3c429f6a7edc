// Main-memory storage of textures and buffers: what staging resources are on every backend and what every resource
// is on the recording device. Subresources (mip + layer × mips) lie one after another, rows padded to an alignment.
#pragma once

#include "platform/gpu/CommandList.h"
#include "platform/gpu/GpuResources.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kv::platform {

struct SubresourceLayout {
    std::size_t Offset = 0;
    std::uint32_t RowPitch = 0;
    std::uint32_t DepthPitch = 0;
    std::size_t SizeInBytes = 0;
};

class CpuTextureMemory {
public:
    CpuTextureMemory(const TextureDescription& description, std::uint32_t rowAlignment);

    const SubresourceLayout& Layout(std::uint32_t subresource) const;
    std::byte* Data() { return bytes_.data(); }
    const std::byte* Data() const { return bytes_.data(); }
    std::byte* At(std::uint32_t subresource, std::uint32_t x, std::uint32_t y, std::uint32_t z);
    const std::byte* At(std::uint32_t subresource, std::uint32_t x, std::uint32_t y, std::uint32_t z) const;

    // Copies the command's box between two main-memory textures of the same format.
    static void Copy(const CpuTextureMemory& source, const Texture& sourceTexture, CpuTextureMemory& destination,
                     const Texture& destinationTexture, const CopyTextureCommand& copy);

private:
    std::uint32_t bytesPerPixel_;
    std::vector<SubresourceLayout> layouts_;
    std::vector<std::byte> bytes_;
};

// Which subresources are mapped; maps may come from several threads at once.
class MapState {
public:
    explicit MapState(std::uint32_t subresources) : counts_(subresources, 0) {}
    void Map(std::uint32_t subresource);
    void Unmap(std::uint32_t subresource);
    bool IsMapped(std::uint32_t subresource) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> counts_;
};

} // namespace kv::platform
