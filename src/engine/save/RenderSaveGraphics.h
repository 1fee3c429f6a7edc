// The save manager's graphics over the render context: read-back of textures as RGBA pixels, the copy of a texture
// that a save keeps, and the thumbnail's frame capture.
#pragma once

#include "engine/save/SaveGraphics.h"

#include <memory>

namespace kv::graphics {
class RenderContext;
}
namespace kv::platform {
class Texture;
}

namespace kv::engine {

class RenderSaveGraphics final : public SaveGraphics {
public:
    explicit RenderSaveGraphics(graphics::RenderContext& render) : render_(render) {}

    // The staging copy of a texture made by CopyForSave (or any readable texture of 8-bit RGBA or BGRA).
    platform::RgbaImage ReadPixels(const content::Texture& texture) override;
    // The main process's picture, captured into a pooled texture and copied for reading.
    std::shared_ptr<content::Texture> CaptureFrameCopy(GameContext* game) override;

    // A readable copy of the texture as it is now, made through a pooled command list and waited for.
    static std::shared_ptr<content::Texture> CopyForSave(graphics::RenderContext& render, platform::Texture& texture);

private:
    graphics::RenderContext& render_;
};

} // namespace kv::engine
