// The tick's frame operations on the render context: frames into the swapchain or the capture target, the copy of a
// capture, and presenting the swapchain.
#pragma once

#include "engine/host/LoopServices.h"

namespace kv::graphics {
class RenderContext;
}
namespace kv::platform {
class GraphicsDevice;
class Swapchain;
}

namespace kv::engine {

class RenderContextFrames final : public FrameRenderer {
public:
    // `game` is handed to the items' preparation (dialogue pages read and consume the advance input there).
    RenderContextFrames(graphics::RenderContext& context, platform::GraphicsDevice& device, platform::Swapchain& swapchain,
                        GameContext* game = nullptr)
        : context_(context), device_(device), swapchain_(swapchain), game_(game) {}

    void BeginFrame(const FrameStamp& stamp, FrameTarget target, bool clear) override;
    void EndFrame() override;
    void PrepareItems(std::span<graphics::RenderItem* const> sorted, std::span<graphics::RenderItem* const> unsorted,
                      float deltaMilliseconds, bool assetsReady) override;
    void LayoutItems(std::span<graphics::RenderItem* const> items) override;
    void ResolveGlyphs() override;
    void RenderItems(std::span<graphics::RenderItem* const> sorted) override;
    // Rents a list from the pool, copies the capture target's colour texture into the texture, submits, returns it.
    void CopyCaptureTo(graphics::RenderTexture& texture) override;
    void Present() override;
    bool FrameSkipped() const override;

private:
    graphics::RenderContext& context_;
    platform::GraphicsDevice& device_;
    platform::Swapchain& swapchain_;
    GameContext* game_;
};

} // namespace kv::engine
