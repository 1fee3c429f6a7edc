// What saving needs of the renderer and of an image library, behind small interfaces: the render context and the
// imaging layer implement them, tests use fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace kv::content {
class Texture;
}

namespace kv::engine {

class GameContext;

// Rows top to bottom, four bytes R, G, B, A per pixel.
struct SaveImage {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::vector<std::uint8_t> Pixels;
};

class SaveGraphics {
public:
    virtual ~SaveGraphics() = default;
    // The texture's pixels read back from the GPU as 32-bit RGBA, at its own size.
    virtual SaveImage ReadPixels(const content::Texture& texture) = 0;
    // Rents a texture from the render context's pool, captures the current frame into it, copies it through the
    // render context and returns the rented one; gives the copy.
    virtual std::shared_ptr<content::Texture> CaptureFrameCopy(GameContext* game) = 0;
};

class SaveImageCodec {
public:
    virtual ~SaveImageCodec() = default;
    // Stretched to the whole target, with the library's default resampling.
    virtual SaveImage Resize(const SaveImage& image, std::uint32_t width, std::uint32_t height) = 0;
    virtual std::vector<std::byte> EncodePng(const SaveImage& image) = 0;
};

// Decodes a slot's saved texture file with the content manager's texture loader.
class SavedTextureReader {
public:
    virtual ~SavedTextureReader() = default;
    virtual std::shared_ptr<content::Texture> Load(const std::filesystem::path& file) = 0;
};

} // namespace kv::engine
