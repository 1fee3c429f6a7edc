// Something a frame is drawn into: a framebuffer with one colour texture, its orthographic view-projection over its
// own size, and a staging copy made on the first read-back.
#pragma once

#include "graphics/ViewProjection.h"
#include "platform/gpu/GraphicsDevice.h"

#include <cstdint>
#include <memory>

namespace kv::graphics {

class RenderTarget {
public:
    // An owned colour texture of that size and format (sampled and render target) as the only colour target.
    // `viewProjectionLayout`, when given, is the layout shared by the view-projections drawn with the same pipelines.
    RenderTarget(platform::GraphicsDevice& device, std::uint32_t width, std::uint32_t height, platform::PixelFormat format,
                 platform::ResourceLayout* viewProjectionLayout = nullptr);
    // Wraps an existing framebuffer (the swapchain's) without owning it.
    RenderTarget(platform::GraphicsDevice& device, platform::Framebuffer& framebuffer,
                 platform::ResourceLayout* viewProjectionLayout = nullptr);
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    ~RenderTarget() { Dispose(); }

    // Records a copy of the colour texture into the staging copy (made on first use) and returns that copy.
    platform::Texture& CopyToStaging(platform::CommandList& commands, platform::ResourceFactory& factory);

    platform::Framebuffer& Framebuffer() const { return *framebuffer_; }
    platform::Texture& ColorTexture() const { return *colorTexture_; }
    kv::graphics::ViewProjection& ViewProjection() const { return *viewProjection_; }
    bool OwnsTexture() const { return ownsTexture_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    const platform::OutputDescription& OutputDescription() const { return outputDescription_; }

    void Dispose();

private:
    std::unique_ptr<platform::Texture> staging_;
    std::unique_ptr<platform::Framebuffer> ownedFramebuffer_;
    std::unique_ptr<platform::Texture> ownedTexture_;
    platform::Framebuffer* framebuffer_ = nullptr;
    platform::Texture* colorTexture_ = nullptr;
    std::unique_ptr<kv::graphics::ViewProjection> viewProjection_;
    bool ownsTexture_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    platform::OutputDescription outputDescription_;
};

} // namespace kv::graphics
