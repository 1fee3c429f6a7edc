// How a quad meets what lies beneath it, and how its texture is sampled.
#pragma once

#include "platform/gpu/GpuTypes.h"

#include <cstdint>

namespace kv::graphics {

enum class BlendMode : std::uint8_t { Alpha = 0, Additive = 1, Subtractive = 2, Multiplicative = 3 };
enum class FilterMode : std::uint8_t { Point = 0, Linear = 1 };

// The blend state of the quad pipeline of a mode; the quad shader writes premultiplied colour, so Alpha is
// premultiplied-alpha blending. Another value is an argument error.
platform::BlendAttachmentDescription QuadBlendState(BlendMode mode);

} // namespace kv::graphics
