// The texture loader over our imaging layer: PNG, JPEG, BMP and GIF files become 32-bit RGBA staging textures.
#pragma once

#include "content/TextureLoader.h"

namespace kv::content {

class ImagingTextureLoader final : public TextureLoader {
public:
    explicit ImagingTextureLoader(platform::GraphicsDevice& device) : TextureLoader(device) {}

    // Decodes straight into the mapped staging memory, row by row at its row pitch.
    std::unique_ptr<platform::Texture> LoadStaging(platform::Stream& stream) override;
    // Reads no more than the header; an image over the size limits is refused here, before any decoding.
    TextureSize GetTextureSize(platform::Stream& stream) override;
};

} // namespace kv::content
