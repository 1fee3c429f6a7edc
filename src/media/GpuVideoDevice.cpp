/*
 * Backs the abstract video textures with single-mip R8 array textures on the graphics device. A
 * frame travels by mapping a staging layer, writing its rows, unmapping it and recording a layer
 * copy into a sampled texture. The calls that take a VideoTexture first recover the concrete type
 * through Own, so a foreign texture ends in an exception before the device or the command list is
 * touched. The device is held by reference and must outlive both the factory and its textures.
 */
#include "media/GpuVideoDevice.h"

#include "common/Errors.h"
#include "platform/gpu/CommandList.h"
#include "platform/gpu/GpuResources.h"
#include "platform/gpu/ResourceFactory.h"

namespace kv::media {

namespace {

class GpuVideoTexture final : public VideoTexture {
public:
    GpuVideoTexture(platform::GraphicsDevice& device, std::unique_ptr<platform::Texture> texture, std::uint32_t width,
                    std::uint32_t height, std::uint32_t layers, VideoTextureUsage usage)
        : device_(device), texture_(std::move(texture)), width_(width), height_(height), layers_(layers),
          usage_(usage) {}
    // A copy recorded this frame may still read it.
    ~GpuVideoTexture() override { device_.DisposeWhenIdle(std::move(texture_)); }

    std::uint32_t Width() const override { return width_; }
    std::uint32_t Height() const override { return height_; }
    std::uint32_t ArrayLayers() const override { return layers_; }
    VideoTextureUsage Usage() const override { return usage_; }
    platform::Texture& Native() { return *texture_; }

    // Turns an array layer into the subresource index of its mip level 0. With 3 layers, 0 to 2
    // pass and 3 throws.
    std::uint32_t Subresource(std::uint32_t layer) const {
        if (layer >= layers_) throw ArgumentOutOfRangeException("layer");
        return texture_->CalculateSubresource(0, layer);
    }

private:
    platform::GraphicsDevice& device_;
    std::unique_ptr<platform::Texture> texture_;
    std::uint32_t width_, height_, layers_;
    VideoTextureUsage usage_;
};

// Casts by runtime type, so another VideoTexture implementation throws here instead of being read
// as a GpuVideoTexture.
GpuVideoTexture& Own(VideoTexture& texture) {
    auto* t = dynamic_cast<GpuVideoTexture*>(&texture);
    if (!t) throw ArgumentException("The texture does not belong to this device.", "texture");
    return *t;
}

} // namespace

std::unique_ptr<VideoTexture> GpuVideoDevice::CreateTexture(std::uint32_t width, std::uint32_t height,
                                                            std::uint32_t arrayLayers, VideoTextureUsage usage) {
    // Any usage other than Staging becomes a sampled texture.
    auto gpuUsage = usage == VideoTextureUsage::Staging ? platform::TextureUsage::Staging : platform::TextureUsage::Sampled;
    auto texture = device_.ResourceFactory().CreateTexture(platform::TextureDescription::Texture2D(
        width, height, 1, arrayLayers, platform::PixelFormat::R8UNorm, gpuUsage));
    texture->SetName(usage == VideoTextureUsage::Staging ? "video staging" : "video");
    return std::make_unique<GpuVideoTexture>(device_, std::move(texture), width, height, arrayLayers, usage);
}

// The caller must step from row to row by the returned RowPitch, which can be larger than the
// texture's width, and later call Unmap with the same layer.
MappedLayer GpuVideoDevice::MapForWriting(VideoTexture& staging, std::uint32_t layer) {
    auto& t = Own(staging);
    platform::MappedResource mapped = device_.Map(t.Native(), platform::MapMode::Write, t.Subresource(layer));
    return MappedLayer{reinterpret_cast<std::uint8_t*>(mapped.Data), mapped.RowPitch};
}

void GpuVideoDevice::Unmap(VideoTexture& staging, std::uint32_t layer) {
    auto& t = Own(staging);
    device_.Unmap(t.Native(), t.Subresource(layer));
}

// Records the copy without running it, so the pixels arrive when the command list is executed. The
// two Subresource calls are there for their range check alone; their results are dropped.
void GpuVideoDevice::CopyLayer(platform::CommandList& commands, VideoTexture& source, std::uint32_t sourceLayer,
                               VideoTexture& destination, std::uint32_t destinationLayer) {
    auto& s = Own(source);
    auto& d = Own(destination);
    (void)s.Subresource(sourceLayer);
    (void)d.Subresource(destinationLayer);
    // The copied area is the smaller of both sizes: from 1920 x 1080 into 1280 x 720, 1280 x 720
    // texels are copied and nothing is scaled.
    commands.CopyTexture(platform::CopyTextureCommand{&s.Native(), 0, 0, 0, 0, sourceLayer, &d.Native(), 0, 0, 0, 0,
                                                      destinationLayer, std::min(s.Width(), d.Width()),
                                                      std::min(s.Height(), d.Height()), 1, 1});
}

platform::Texture& GpuVideoDevice::Native(VideoTexture& texture) { return Own(texture).Native(); }

} // namespace kv::media
