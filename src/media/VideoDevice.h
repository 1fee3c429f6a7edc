// What the video frame buffer needs of the GPU: single-channel 8-bit array textures, staging layers it can map for
// writing on the video task, and layer copies recorded on a command list. The renderer implements it over the GPU
// layer; the tests keep them in main memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kv::platform {
class CommandList;
}

namespace kv::media {

enum class VideoTextureUsage : std::uint8_t {
    Staging, // written by the CPU, source of copies
    Sampled, // read by the video shaders
};

// An R8_UNorm array texture.
class VideoTexture {
public:
    virtual ~VideoTexture() = default;
    virtual std::uint32_t Width() const = 0;
    virtual std::uint32_t Height() const = 0;
    virtual std::uint32_t ArrayLayers() const = 0;
    virtual VideoTextureUsage Usage() const = 0;
};

// One mapped layer: Height() rows of Width() bytes, RowPitch bytes apart.
struct MappedLayer {
    std::uint8_t* Data = nullptr;
    std::size_t RowPitch = 0;
};

class VideoDevice {
public:
    virtual ~VideoDevice() = default;
    virtual std::unique_ptr<VideoTexture> CreateTexture(std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t arrayLayers, VideoTextureUsage usage) = 0;
    // Called on the video task; distinct layers may be mapped while the game thread copies others.
    virtual MappedLayer MapForWriting(VideoTexture& staging, std::uint32_t layer) = 0;
    virtual void Unmap(VideoTexture& staging, std::uint32_t layer) = 0;
    virtual void CopyLayer(platform::CommandList& commands, VideoTexture& source, std::uint32_t sourceLayer,
                           VideoTexture& destination, std::uint32_t destinationLayer) = 0;
};

} // namespace kv::media
