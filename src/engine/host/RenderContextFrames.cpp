#include "engine/host/RenderContextFrames.h"

#include "graphics/RenderContext.h"
#include "graphics/RenderItem.h"
#include "graphics/RenderTexture.h"

namespace kv::engine {

void RenderContextFrames::BeginFrame(const FrameStamp& stamp, FrameTarget target, bool clear) {
    graphics::RenderTarget& into = target == FrameTarget::Capture ? context_.CaptureTarget() : context_.SwapchainTarget();
    context_.BeginFrame(stamp, into, clear);
}

void RenderContextFrames::EndFrame() { context_.EndFrame(); }

void RenderContextFrames::PrepareItems(std::span<graphics::RenderItem* const> sorted,
                                       std::span<graphics::RenderItem* const> unsorted, float deltaMilliseconds,
                                       bool assetsReady) {
    // One item at a time: an item's layout may read what its update and preparation just changed.
    for (std::span<graphics::RenderItem* const> items : {sorted, unsorted})
        for (graphics::RenderItem* item : items) {
            item->Update(&context_, deltaMilliseconds, assetsReady);
            item->Prepare(game_);
            item->Layout(context_);
        }
}

void RenderContextFrames::LayoutItems(std::span<graphics::RenderItem* const> items) {
    for (graphics::RenderItem* item : items) item->Layout(context_);
}

// Only the sorted (active) items draw, into the main batch, in key order.
void RenderContextFrames::RenderItems(std::span<graphics::RenderItem* const> sorted) {
    for (graphics::RenderItem* item : sorted) item->Render(context_, context_.MainBatch());
}

void RenderContextFrames::ResolveGlyphs() { context_.ResolveGlyphs(); }

void RenderContextFrames::CopyCaptureTo(graphics::RenderTexture& texture) {
    auto& pool = context_.CommandListPool();
    platform::CommandList& commands = pool.Rent();
    try {
        commands.Begin();
        commands.CopyTexture(context_.CaptureTarget().ColorTexture(), texture.Texture());
        commands.End();
    } catch (...) {
        pool.Return(commands);
        throw;
    }
    // Returned to the pool with a fence: it is not begun again before the copy has run.
    context_.SubmitPooledCommands(commands);
}

void RenderContextFrames::Present() {
    if (context_.FrameSkipped()) return;
    device_.SwapBuffers(swapchain_);
    context_.FramePresented();
}

bool RenderContextFrames::FrameSkipped() const { return context_.FrameSkipped(); }

} // namespace kv::engine
