// The video frame buffer's textures on the GPU layer: R8 array textures, staging layers mapped for writing, and
// layer copies recorded on the renderer's command list. Textures go back to the device when it is idle.
#pragma once

#include "media/VideoDevice.h"
#include "platform/gpu/GraphicsDevice.h"

namespace kv::media {

class GpuVideoDevice final : public VideoDevice {
public:
    explicit GpuVideoDevice(platform::GraphicsDevice& device) : device_(device) {}

    std::unique_ptr<VideoTexture> CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t arrayLayers,
                                                VideoTextureUsage usage) override;
    MappedLayer MapForWriting(VideoTexture& staging, std::uint32_t layer) override;
    void Unmap(VideoTexture& staging, std::uint32_t layer) override;
    void CopyLayer(platform::CommandList& commands, VideoTexture& source, std::uint32_t sourceLayer,
                   VideoTexture& destination, std::uint32_t destinationLayer) override;

    // The GPU texture behind a texture of this device, for binding to the video shaders.
    static platform::Texture& Native(VideoTexture& texture);

private:
    platform::GraphicsDevice& device_;
};

} // namespace kv::media
