// Encodes 32-bit RGBA rows as a PNG file (saved textures and thumbnails).
#pragma once

#include "platform/imaging/RgbaImage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::platform {

// Rows top to bottom, row y at y * rowPitch (rowPitch >= width * 4).
std::vector<std::byte> EncodePng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels,
                                 std::size_t rowPitch);
std::vector<std::byte> EncodePng(const RgbaImage& image);

} // namespace kv::platform
