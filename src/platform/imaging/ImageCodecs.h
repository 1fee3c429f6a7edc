// The per-format halves of the image decoder. Header readers take a prefix of the file: with `complete` false
// they answer nothing when the prefix ends before the header does, so the caller can read more.
#pragma once

#include "platform/imaging/ImageDecoder.h"

#include <optional>
#include <span>
#include <string_view>

namespace kv::platform::imaging {

std::string_view FormatName(ImageFormat format);
// FormatException "Invalid <format> image: <detail>".
[[noreturn]] void ThrowInvalidImage(ImageFormat format, std::string_view detail);
// Rejects a zero side and anything over the dimension or decoded-size limits.
ImageInfo CheckedInfo(ImageFormat format, std::uint64_t width, std::uint64_t height);
// Rejects a destination too small for the image at that pitch.
void CheckDestination(const ImageInfo& info, std::span<std::uint8_t> destination, std::size_t rowPitch);

std::optional<ImageInfo> TryReadPngInfo(std::span<const std::byte> data, bool complete);
void DecodePng(std::span<const std::byte> data, const ImageInfo& info, std::span<std::uint8_t> destination,
               std::size_t rowPitch);

std::optional<ImageInfo> TryReadJpegInfo(std::span<const std::byte> data, bool complete);
void DecodeJpeg(std::span<const std::byte> data, const ImageInfo& info, std::span<std::uint8_t> destination,
                std::size_t rowPitch);

// BMP and GIF.
std::optional<ImageInfo> TryReadStbInfo(ImageFormat format, std::span<const std::byte> data, bool complete);
void DecodeStb(std::span<const std::byte> data, const ImageInfo& info, std::span<std::uint8_t> destination,
               std::size_t rowPitch);

} // namespace kv::platform::imaging
