// JPEG through TurboJPEG. The frame header is found by our own marker scan, which knows when a prefix of the file
// ends before it; pixels are decoded by TurboJPEG straight into the destination rows.
#include "platform/imaging/ImageCodecs.h"

#include <turbojpeg.h>

#include <climits>
#include <memory>
#include <string>

namespace kv::platform::imaging {

namespace {

std::uint8_t At(std::span<const std::byte> data, std::size_t i) { return std::to_integer<std::uint8_t>(data[i]); }

bool IsFrameHeader(std::uint8_t marker) {
    // SOF0-SOF15, less DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8); }

struct Handle {
    tjhandle Value = tjInitDecompress();
    ~Handle() {
        if (Value) tjDestroy(Value);
    }
};

} // namespace

std::optional<ImageInfo> TryReadJpegInfo(std::span<const std::byte> data, bool complete) {
    auto truncated = [&]() -> std::optional<ImageInfo> {
        if (!complete) return std::nullopt;
        ThrowInvalidImage(ImageFormat::Jpeg, "the data ends before the frame header");
    };
    std::size_t i = 2; // after SOI
    for (;;) {
        // Like libjpeg, skip stray bytes before a marker and fill bytes within it.
        while (i < data.size() && At(data, i) != 0xFF) ++i;
        while (i < data.size() && At(data, i) == 0xFF) ++i;
        if (i >= data.size()) return truncated();
        std::uint8_t marker = At(data, i++);
        if (IsStandalone(marker)) continue;
        if (marker == 0xD9 || marker == 0xDA) ThrowInvalidImage(ImageFormat::Jpeg, "no frame header before the scan");
        if (i + 2 > data.size()) return truncated();
        std::size_t length = (static_cast<std::size_t>(At(data, i)) << 8) | At(data, i + 1);
        if (length < 2) ThrowInvalidImage(ImageFormat::Jpeg, "a marker segment has a bad length");
        if (IsFrameHeader(marker)) {
            if (length < 8) ThrowInvalidImage(ImageFormat::Jpeg, "the frame header is too short");
            if (i + 7 > data.size()) return truncated();
            std::uint32_t height = (static_cast<std::uint32_t>(At(data, i + 3)) << 8) | At(data, i + 4);
            std::uint32_t width = (static_cast<std::uint32_t>(At(data, i + 5)) << 8) | At(data, i + 6);
            return CheckedInfo(ImageFormat::Jpeg, width, height);
        }
        i += length;
    }
}

void DecodeJpeg(std::span<const std::byte> data, const ImageInfo& info, std::span<std::uint8_t> destination,
                std::size_t rowPitch) {
    if (data.size() > ULONG_MAX || rowPitch > INT_MAX) ThrowInvalidImage(ImageFormat::Jpeg, "the data is too large");
    Handle handle;
    if (!handle.Value) ThrowInvalidImage(ImageFormat::Jpeg, "the decoder could not be created");
    auto fail = [&] { ThrowInvalidImage(ImageFormat::Jpeg, tjGetErrorStr2(handle.Value)); };

    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.Value, bytes, static_cast<unsigned long>(data.size()), &width, &height,
                            &subsampling, &colorspace) != 0)
        fail();
    if (static_cast<std::uint32_t>(width) != info.Width || static_cast<std::uint32_t>(height) != info.Height)
        ThrowInvalidImage(ImageFormat::Jpeg, "the header changed between reads");

    // Four-channel JPEGs decode as CMYK, stored inverted as Adobe writes them, and are converted here.
    bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    // A scan limit keeps hostile progressive files from taking minutes; damaged data that still decodes is kept,
    // as image viewers do (TurboJPEG reports it as a warning).
    if (tjDecompress2(handle.Value, bytes, static_cast<unsigned long>(data.size()), destination.data(), width,
                      static_cast<int>(rowPitch), height, cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_LIMITSCANS) != 0 &&
        tjGetErrorCode(handle.Value) != TJERR_WARNING)
        fail();
    if (cmyk) {
        for (std::uint32_t y = 0; y < info.Height; ++y) {
            std::uint8_t* p = destination.data() + y * rowPitch;
            for (std::uint32_t x = 0; x < info.Width; ++x, p += 4) {
                unsigned k = p[3];
                p[0] = static_cast<std::uint8_t>((p[0] * k + 127) / 255);
                p[1] = static_cast<std::uint8_t>((p[1] * k + 127) / 255);
                p[2] = static_cast<std::uint8_t>((p[2] * k + 127) / 255);
                p[3] = 0xFF;
            }
        }
    }
}

} // namespace kv::platform::imaging
