// BMP and GIF (its first frame) through stb_image, built here with only those two decoders and kept private to
// this file so no other copy of stb in the program can clash with it.
#include "platform/imaging/ImageCodecs.h"

#include <climits>
#include <cstring>
#include <memory>

#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace kv::platform::imaging {

// The limit given to stb above is a separate literal; this stops the build if it and the shared
// limit drift apart.
static_assert(STBI_MAX_DIMENSIONS == MaxImageDimension);

namespace {

// Falls back to a general text when stb has recorded no reason.
const char* FailureReason() {
    const char* reason = stbi_failure_reason();
    return reason ? reason : "the data cannot be decoded";
}

// Lets unique_ptr release the pixels with stb's own free function, also when a later check throws.
struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

} // namespace

std::optional<ImageInfo> TryReadStbInfo(ImageFormat format, std::span<const std::byte> data, bool complete) {
    // stb takes the length as int, so a larger size would not survive the cast below.
    if (data.size() > INT_MAX) ThrowInvalidImage(format, "the data is too large");
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(data.data()), static_cast<int>(data.size()), &width,
                               &height, &channels)) {
        // With partial data any stb failure counts as needing more bytes, so a damaged header is
        // reported only once the data is complete.
        if (!complete) return std::nullopt;
        ThrowInvalidImage(format, FailureReason());
    }
    // A top-down BMP gives its height as negative.
    std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (width < 0) ThrowInvalidImage(format, "the image size is out of range");
    return CheckedInfo(format, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(rows));
}

void DecodeStb(std::span<const std::byte> data, const ImageInfo& info, std::span<std::uint8_t> destination,
               std::size_t rowPitch) {
    if (data.size() > INT_MAX) ThrowInvalidImage(info.Format, "the data is too large");
    int width = 0, height = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count,
    // which is not used.
    std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(data.data()),
                                                                   static_cast<int>(data.size()), &width, &height,
                                                                   &channels, 4));
    if (!pixels) ThrowInvalidImage(info.Format, FailureReason());
    if (static_cast<std::uint32_t>(width) != info.Width || static_cast<std::uint32_t>(height) != info.Height)
        ThrowInvalidImage(info.Format, "the header changed between reads");
    // stb's rows are packed while the destination may be padded: width 3 with rowPitch 16 copies
    // 12 bytes per row and leaves 4 alone.
    std::size_t row = static_cast<std::size_t>(info.Width) * 4;
    for (std::uint32_t y = 0; y < info.Height; ++y)
        std::memcpy(destination.data() + y * rowPitch, pixels.get() + y * row, row);
}

} // namespace kv::platform::imaging
