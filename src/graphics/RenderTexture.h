// A texture rented from the render context's offscreen pool, as deferred captures carry it; returned on destruction.
#pragma once

#include "graphics/core/PooledTexture.h"

namespace kv::graphics {

class RenderTexture {
public:
    explicit RenderTexture(PooledTexture texture) : texture_(std::move(texture)) {}
    platform::Texture& Texture() const { return *texture_.Texture(); }

private:
    PooledTexture texture_;
};

} // namespace kv::graphics
