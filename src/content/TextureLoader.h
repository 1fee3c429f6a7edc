// Turns an image file's bytes into a texture. The content manager reads sizes on the game thread and decodes on
// pool tasks, several at a time, so Load must be safe to call concurrently.
#pragma once

#include "content/Texture.h"
#include "platform/fs/Stream.h"

#include <memory>

namespace kv::content {

class TextureLoader {
public:
    virtual ~TextureLoader() = default;
    // The image size from its header, without decoding pixels; the stream is left at its start.
    virtual TextureSize GetTextureSize(platform::Stream& stream) = 0;
    // Decodes the image (a staging texture when `staging` is set); the stream is closed when Load ends.
    virtual std::unique_ptr<Texture> Load(std::unique_ptr<platform::Stream> stream, bool staging) = 0;
};

} // namespace kv::content
