#include "engine/host/RenderContextFrames.h"

#include "graphics/RenderContext.h"
#include "graphics/RenderTexture.h"

namespace kv::engine {

void RenderContextFrames::BeginFrame(const FrameStamp& stamp, FrameTarget target, bool clear) {
    graphics::RenderTarget& into = target == FrameTarget::Capture ? context_.CaptureTarget() : context_.SwapchainTarget();
    context_.BeginFrame(stamp, into, clear);
}

void RenderContextFrames::EndFrame() { context_.EndFrame(); }

// Render items carry no per-frame steps of their own yet, so there is nothing to call on them.
void RenderContextFrames::PrepareItems(std::span<graphics::RenderItem* const>, std::span<graphics::RenderItem* const>,
                                       float, bool) {}
void RenderContextFrames::LayoutItems(std::span<graphics::RenderItem* const>) {}
void RenderContextFrames::RenderItems(std::span<graphics::RenderItem* const>) {}

void RenderContextFrames::ResolveGlyphs() { context_.ResolveGlyphs(); }

void RenderContextFrames::CopyCaptureTo(graphics::RenderTexture& texture) {
    auto& pool = context_.CommandListPool();
    platform::CommandList& commands = pool.Rent();
    try {
        commands.Begin();
        commands.CopyTexture(context_.CaptureTarget().ColorTexture(), texture.Texture());
        commands.End();
        device_.SubmitCommands(commands);
    } catch (...) {
        pool.Return(commands);
        throw;
    }
    pool.Return(commands);
}

void RenderContextFrames::Present() { device_.SwapBuffers(swapchain_); }

} // namespace kv::engine
