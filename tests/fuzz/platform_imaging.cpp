// Any bytes offered as an image: a clean FormatException, or a header and a decode that agree and stay in bounds.
#include "common/Errors.h"
#include "platform/imaging/ImageDecoder.h"

#include <cstdlib>
#include <span>

using namespace kv;
using namespace kv::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    ImageInfo info;
    try {
        info = ReadImageInfo(bytes);
    } catch (const FormatException&) {
        return 0;
    }
    if (info.Width == 0 || info.Height == 0 || info.Width > MaxImageDimension || info.Height > MaxImageDimension ||
        std::uint64_t{info.Width} * info.Height * 4 > MaxDecodedImageBytes)
        std::abort();
    // Keep each run quick: the limits themselves are checked above.
    if (std::uint64_t{info.Width} * info.Height > 4096 * 4096) return 0;
    try {
        // One spare row past the image, which the decoder must leave alone.
        std::size_t pitch = std::size_t{info.Width} * 4 + 4;
        std::vector<std::uint8_t> pixels(pitch * (info.Height + 1), 0xA5);
        DecodeImage(bytes, info, pixels, pitch);
        for (std::size_t i = pitch * info.Height; i < pixels.size(); ++i)
            if (pixels[i] != 0xA5) std::abort();
        for (std::uint32_t y = 0; y < info.Height; ++y)
            for (std::size_t i = pitch - 4; i < pitch; ++i)
                if (pixels[y * pitch + i] != 0xA5) std::abort();
    } catch (const FormatException&) {
    }
    return 0;
}
