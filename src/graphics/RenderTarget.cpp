/*
 * Gathers a colour texture, its framebuffer and an orthographic view-projection, either creating
 * the first two or borrowing them from a framebuffer the caller keeps alive. Both constructors
 * fill the same raw pointers, so drawing code need not know which one ran; ownsTexture_ matters at
 * disposal. Read-back goes through one staging texture, created once and copied into on each call.
 */
#include "graphics/RenderTarget.h"

#include "common/Errors.h"

namespace kv::graphics {

using namespace kv::platform;

RenderTarget::RenderTarget(GraphicsDevice& device, std::uint32_t width, std::uint32_t height, PixelFormat format,
                           ResourceLayout* viewProjectionLayout)
    : ownsTexture_(true), width_(width), height_(height) {
    ResourceFactory& factory = device.ResourceFactory();
    ownedTexture_ = factory.CreateTexture(
        TextureDescription::Texture2D(width, height, 1, 1, format, TextureUsage::Sampled | TextureUsage::RenderTarget));
    ownedFramebuffer_ = factory.CreateFramebuffer({{{ownedTexture_.get(), 0, 0}}});
    framebuffer_ = ownedFramebuffer_.get();
    colorTexture_ = ownedTexture_.get();
    outputDescription_ = framebuffer_->Outputs();
    viewProjection_ = ViewProjection::CreateOrthographic(device, 0, 0, static_cast<float>(width),
                                                         static_cast<float>(height), viewProjectionLayout);
}

RenderTarget::RenderTarget(GraphicsDevice& device, platform::Framebuffer& framebuffer,
                           ResourceLayout* viewProjectionLayout)
    : framebuffer_(&framebuffer) {
    // Tested before the target is dereferenced for its size. Only the first colour target is used,
    // even if the framebuffer has more.
    if (framebuffer.ColorTargets().empty() || !framebuffer.ColorTargets()[0].Target)
        throw ArgumentException("The framebuffer has no colour target.", "framebuffer");
    colorTexture_ = framebuffer.ColorTargets()[0].Target;
    width_ = colorTexture_->Width();
    height_ = colorTexture_->Height();
    outputDescription_ = framebuffer.Outputs();
    viewProjection_ =
        ViewProjection::CreateOrthographic(device, 0, 0, static_cast<float>(width_), static_cast<float>(height_),
                                           viewProjectionLayout);
}

Texture& RenderTarget::CopyToStaging(CommandList& commands, ResourceFactory& factory) {
    if (!staging_)
        staging_ = factory.CreateTexture(TextureDescription::Texture2D(colorTexture_->Width(), colorTexture_->Height(), 1,
                                                                       1, colorTexture_->Format(), TextureUsage::Staging));
    // The pixels arrive in the staging texture only once the recorded commands have run on the
    // GPU.
    commands.CopyTexture(CopyTextureCommand{colorTexture_, 0, 0, 0, 0, 0, staging_.get(), 0, 0, 0, 0, 0,
                                            colorTexture_->Width(), colorTexture_->Height(), 1, 1});
    return *staging_;
}

void RenderTarget::Dispose() {
    if (ownsTexture_) {
        // The framebuffer goes before the texture it refers to. With the raw pointers cleared,
        // Framebuffer() and ColorTexture() must not be called on an owning target after this.
        ownedFramebuffer_.reset();
        ownedTexture_.reset();
        framebuffer_ = nullptr;
        colorTexture_ = nullptr;
    }
    staging_.reset();
    if (viewProjection_) viewProjection_->Dispose();
}

} // namespace kv::graphics
