/*
 * Recognises an image by its first bytes and passes the work on to the reader or decoder of that
 * format. Decoding takes two steps: ReadImageInfo yields the format and size, from which the
 * destination is sized, and DecodeImage checks destination and data against that info before a
 * decoder runs. A stream can be asked for its info from a growing prefix, or be turned into one
 * span of bytes by StreamBytes. The imaging functions at the end hold the shared size checks and
 * error texts.
 */
#include "platform/imaging/ImageDecoder.h"

#include "common/Errors.h"
#include "platform/imaging/ImageCodecs.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kv::platform {

namespace {

constexpr std::uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Data shorter than the prefix answers false before memcmp could read past its end, so input of
// any length may be passed, even none.
bool StartsWith(std::span<const std::byte> data, std::span<const std::uint8_t> prefix) {
    return data.size() >= prefix.size() && std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

// Enough of the start of a file to tell every format apart.
constexpr std::size_t SignatureBytes = 8;

std::optional<ImageInfo> TryReadInfo(ImageFormat format, std::span<const std::byte> data, bool complete) {
    switch (format) {
    case ImageFormat::Png: return imaging::TryReadPngInfo(data, complete);
    case ImageFormat::Jpeg: return imaging::TryReadJpegInfo(data, complete);
    case ImageFormat::Bmp:
    case ImageFormat::Gif: return imaging::TryReadStbInfo(format, data, complete);
    }
    throw FormatException("Unknown image format");
}

// Reads from the stream's current position until `buffer` holds `size` bytes or the stream ends.
void FillTo(Stream& stream, std::vector<std::byte>& buffer, std::size_t size) {
    // Bytes already in the buffer are kept and only the rest is read. A read may return fewer
    // bytes than asked for, so the loop goes on until one returns 0; the last resize cuts off what
    // was never filled.
    std::size_t have = buffer.size();
    buffer.resize(size);
    while (have < size) {
        std::size_t n = stream.Read(std::span(buffer).subspan(have));
        if (n == 0) break;
        have += n;
    }
    buffer.resize(have);
}

} // namespace

ImageFormat DetectImageFormat(std::span<const std::byte> data) {
    static constexpr std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    static constexpr std::uint8_t bmp[] = {'B', 'M'};
    static constexpr std::uint8_t gif87[] = {'G', 'I', 'F', '8', '7', 'a'};
    static constexpr std::uint8_t gif89[] = {'G', 'I', 'F', '8', '9', 'a'};
    if (StartsWith(data, PngSignature)) return ImageFormat::Png;
    if (StartsWith(data, jpeg)) return ImageFormat::Jpeg;
    if (StartsWith(data, bmp)) return ImageFormat::Bmp;
    if (StartsWith(data, gif87) || StartsWith(data, gif89)) return ImageFormat::Gif;
    throw FormatException("Unknown image format");
}

ImageInfo ReadImageInfo(std::span<const std::byte> data) {
    ImageFormat format = DetectImageFormat(data);
    // With complete set to true a reader has to return an info or throw, as the optional is
    // dereferenced without a test.
    return *TryReadInfo(format, data, true);
}

ImageInfo ReadImageInfo(Stream& stream) {
    // Puts the stream back at its start on every way out, exceptions included. A failed seek is
    // swallowed, because an exception leaving this destructor would end the program.
    struct Rewind {
        Stream& stream;
        ~Rewind() {
            try {
                stream.Seek(0, SeekOrigin::Begin);
            } catch (...) {
            }
        }
    } rewind{stream};

    stream.Seek(0, SeekOrigin::Begin);
    std::vector<std::byte> prefix;
    FillTo(stream, prefix, SignatureBytes);
    ImageFormat format = DetectImageFormat(prefix);
    // Headers sit at the start, but a JPEG may carry large metadata segments before its frame header: grow the
    // prefix until the header fits or the file ends.
    std::size_t want = 4096;
    for (;;) {
        FillTo(stream, prefix, want);
        // A short prefix proves that the stream has ended. A file of exactly 4096 bytes does not
        // show this in the first round; if its header is still unread, the second round asks for
        // 16384, gets nothing more and settles it.
        bool complete = prefix.size() < want;
        if (auto info = TryReadInfo(format, prefix, complete)) return *info;
        if (complete) imaging::ThrowInvalidImage(format, "the header is truncated");
        if (want >= MaxImageFileBytes) throw FormatException("Image file is too large");
        want *= 4;
    }
}

void DecodeImage(std::span<const std::byte> data, const ImageInfo& info, std::span<std::uint8_t> destination,
                 std::size_t rowPitch) {
    imaging::CheckDestination(info, destination, rowPitch);
    // The info may have been read from other data, so the format is detected again before a
    // decoder is chosen by it.
    if (DetectImageFormat(data) != info.Format)
        imaging::ThrowInvalidImage(info.Format, "the data is not of the expected format");
    switch (info.Format) {
    case ImageFormat::Png: return imaging::DecodePng(data, info, destination, rowPitch);
    case ImageFormat::Jpeg: return imaging::DecodeJpeg(data, info, destination, rowPitch);
    case ImageFormat::Bmp:
    case ImageFormat::Gif: return imaging::DecodeStb(data, info, destination, rowPitch);
    }
    throw FormatException("Unknown image format");
}

RgbaImage DecodeImage(std::span<const std::byte> data) {
    ImageInfo info = ReadImageInfo(data);
    RgbaImage image;
    image.Width = info.Width;
    image.Height = info.Height;
    image.Pixels.resize(image.RowPitch() * info.Height);
    DecodeImage(data, info, image.Pixels, image.RowPitch());
    return image;
}

StreamBytes::StreamBytes(Stream& stream) {
    if (auto* view = dynamic_cast<ViewStream*>(&stream)) {
        view_ = view->View();
        // bytes_ is only a span: it refers to what view_ gives here and to owned_ below, so both
        // are kept as members beside it.
        bytes_ = view_.Bytes();
        return;
    }
    std::int64_t length = stream.Length();
    if (length < 0 || static_cast<std::uint64_t>(length) > MaxImageFileBytes)
        throw FormatException("Image file is too large");
    stream.Seek(0, SeekOrigin::Begin);
    FillTo(stream, owned_, static_cast<std::size_t>(length));
    bytes_ = owned_;
}

namespace imaging {

std::string_view FormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Gif: return "GIF";
    }
    return "image";
}

void ThrowInvalidImage(ImageFormat format, std::string_view detail) {
    throw FormatException("Invalid " + std::string(FormatName(format)) + " image: " + std::string(detail));
}

ImageInfo CheckedInfo(ImageFormat format, std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) ThrowInvalidImage(format, "the image has no pixels");
    if (width > MaxImageDimension || height > MaxImageDimension || width * height * 4 > MaxDecodedImageBytes)
        throw FormatException("Image of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels exceeds the size limit");
    return ImageInfo{format, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

void CheckDestination(const ImageInfo& info, std::span<std::uint8_t> destination, std::size_t rowPitch) {
    CheckedInfo(info.Format, info.Width, info.Height);
    std::size_t row = static_cast<std::size_t>(info.Width) * 4;
    if (rowPitch < row) throw ArgumentOutOfRangeException("rowPitch");
    std::size_t needed = 0;
    // The last row needs only its pixels, not a full pitch: 3 x 2 pixels at a pitch of 16 need 1 *
    // 16 + 12 = 28 bytes. CheckedInfo has ruled out a height of 0, so Height - 1 cannot wrap, and
    // the overflow checks keep a huge pitch from passing as a small size.
    if (__builtin_mul_overflow(static_cast<std::size_t>(info.Height - 1), rowPitch, &needed) ||
        __builtin_add_overflow(needed, row, &needed) || destination.size() < needed)
        throw ArgumentException("The destination is too small for the image.", "destination");
}

} // namespace imaging

} // namespace kv::platform
