// A cached texture that lives on the GPU: what the texture loaders hand to the content manager.
#pragma once

#include "content/Texture.h"
#include "platform/gpu/GpuResources.h"

#include <memory>

namespace kv::content {

class GpuTexture final : public Texture {
public:
    explicit GpuTexture(std::unique_ptr<platform::Texture> texture) : texture_(std::move(texture)) {}

    platform::Texture& Value() const { return *texture_; }
    // Hands the device texture to a caller that keeps it on its own (icons, cube faces).
    std::unique_ptr<platform::Texture> Release() { return std::move(texture_); }

private:
    std::unique_ptr<platform::Texture> texture_;
};

} // namespace kv::content
