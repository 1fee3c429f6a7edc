// What the content cache holds for a decoded image. The renderer's texture type derives from it.
#pragma once

#include <cstdint>

namespace kv::content {

class Texture {
public:
    virtual ~Texture() = default;
};

struct TextureSize {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    bool operator==(const TextureSize&) const = default;
};

} // namespace kv::content
