// Scales 32-bit RGBA images (the save thumbnail of the current frame), with the resampling library's default filter.
#pragma once

#include "platform/imaging/RgbaImage.h"

#include <cstdint>

namespace kv::platform {

// The image stretched to width x height; colour is weighted by alpha so transparent pixels do not bleed.
RgbaImage ResizeImage(const RgbaImage& source, std::uint32_t width, std::uint32_t height);

} // namespace kv::platform
