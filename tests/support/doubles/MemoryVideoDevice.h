// Video textures in main memory, for tests: copies happen when they are recorded.
#pragma once

#include "media/VideoDevice.h"

#include <span>
#include <vector>

namespace kv::media {

class MemoryVideoDevice final : public VideoDevice {
public:
    // Rows are padded to this many bytes, so callers must honour the row pitch.
    static constexpr std::size_t RowAlignment = 16;

    std::unique_ptr<VideoTexture> CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t arrayLayers,
                                                VideoTextureUsage usage) override;
    MappedLayer MapForWriting(VideoTexture& staging, std::uint32_t layer) override;
    void Unmap(VideoTexture& staging, std::uint32_t layer) override;
    void CopyLayer(platform::CommandList& commands, VideoTexture& source, std::uint32_t sourceLayer,
                   VideoTexture& destination, std::uint32_t destinationLayer) override;

    // The byte at (x, y) of a layer.
    static std::uint8_t At(const VideoTexture& texture, std::uint32_t layer, std::uint32_t x, std::uint32_t y);
};

} // namespace kv::media
