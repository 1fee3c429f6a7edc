// Decodes image files (PNG, JPEG, BMP, GIF) to 32-bit RGBA rows. Image files come from game content and saves, so
// every header is checked before anything is allocated; a malformed, unknown or oversized image is a
// FormatException, never a crash.
#pragma once

#include "platform/fs/MemoryMappedFile.h"
#include "platform/fs/Stream.h"
#include "platform/imaging/RgbaImage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::platform {

enum class ImageFormat : std::uint8_t { Png, Jpeg, Bmp, Gif };

struct ImageInfo {
    ImageFormat Format = ImageFormat::Png;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    bool operator==(const ImageInfo&) const = default;
};

// No side may exceed this (the largest texture a GPU is commonly required to take).
inline constexpr std::uint32_t MaxImageDimension = 16384;
// The decoded RGBA size of one image may not exceed this, so a small hostile file cannot claim gigabytes.
inline constexpr std::uint64_t MaxDecodedImageBytes = 256ull * 1024 * 1024;
// Larger image files are not read into memory.
inline constexpr std::uint64_t MaxImageFileBytes = 512ull * 1024 * 1024;

// The format named by the file's first bytes; FormatException "Unknown image format" for anything else.
ImageFormat DetectImageFormat(std::span<const std::byte> data);

// The format and size from the header alone; the size is within the limits above.
ImageInfo ReadImageInfo(std::span<const std::byte> data);
// The same from a stream, reading no more of it than the header needs; the stream is left at its start.
ImageInfo ReadImageInfo(Stream& stream);

// Decodes the whole image into `destination`, row y at y * rowPitch (rowPitch >= width * 4); `info` is what
// ReadImageInfo gave for the same bytes. Bytes between rows are left as they are.
void DecodeImage(std::span<const std::byte> data, const ImageInfo& info, std::span<std::uint8_t> destination,
                 std::size_t rowPitch);
RgbaImage DecodeImage(std::span<const std::byte> data);

// A stream's whole contents from its start: a mapped view is used in place, anything else is read into memory.
class StreamBytes {
public:
    explicit StreamBytes(Stream& stream);
    std::span<const std::byte> Bytes() const { return bytes_; }

private:
    MappedView view_;
    std::vector<std::byte> owned_;
    std::span<const std::byte> bytes_;
};

} // namespace kv::platform
