// What saving needs of the renderer, behind small interfaces: the render context implements them, tests use fakes.
#pragma once

#include "platform/imaging/RgbaImage.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace kv::content {
class Texture;
}

namespace kv::engine {

class GameContext;

class SaveGraphics {
public:
    virtual ~SaveGraphics() = default;
    // The texture's pixels read back from the GPU as 32-bit RGBA, at its own size.
    virtual platform::RgbaImage ReadPixels(const content::Texture& texture) = 0;
    // Rents a texture from the render context's pool, captures the current frame into it, copies it through the
    // render context and returns the rented one; gives the copy.
    virtual std::shared_ptr<content::Texture> CaptureFrameCopy(GameContext* game) = 0;
};

// Decodes a slot's saved texture file with the content manager's texture loader.
class SavedTextureReader {
public:
    virtual ~SavedTextureReader() = default;
    virtual std::shared_ptr<content::Texture> Load(const std::filesystem::path& file) = 0;
};

} // namespace kv::engine
