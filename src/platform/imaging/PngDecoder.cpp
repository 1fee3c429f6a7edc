// PNG through libpng. libpng reports errors by longjmp, so every call into it happens inside one function that
// holds only trivially destructible locals; C++ objects live in the caller.
#include "platform/imaging/ImageCodecs.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace kv::platform::imaging {

namespace {

// 29 bytes in all; the CRC after the IHDR data is not needed to learn the size.
constexpr std::size_t IhdrEnd = 8 + 8 + 13; // signature, chunk length and type, IHDR data

std::uint32_t ReadBigEndian32(const std::byte* p) {
    return (std::to_integer<std::uint32_t>(p[0]) << 24) | (std::to_integer<std::uint32_t>(p[1]) << 16) |
           (std::to_integer<std::uint32_t>(p[2]) << 8) | std::to_integer<std::uint32_t>(p[3]);
}

// The in-memory file libpng reads from, plus the last error text. Offset never passes Size, which
// OnRead relies on when it subtracts them.
struct PngReadState {
    const std::byte* Data;
    std::size_t Size;
    std::size_t Offset;
    char Error[256];
};

void SetError(PngReadState& state, const char* message) {
    // Longer messages are cut to 255 bytes so the terminator still fits.
    std::size_t n = std::min(std::strlen(message), sizeof state.Error - 1);
    std::memcpy(state.Error, message, n);
    state.Error[n] = '\0';
}

void OnRead(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    // Comparing with the bytes left avoids a sum that could wrap; png_error does not return, so
    // the copy below stays within the data.
    if (length > state->Size - state->Offset) png_error(png, "the data ends early");
    std::memcpy(out, state->Data + state->Offset, length);
    state->Offset += length;
}

// The text is copied before the jump, which abandons the frames it may live in and lands at the
// setjmp in ReadRows.
void OnError(png_structp png, png_const_charp message) {
    SetError(*static_cast<PngReadState*>(png_get_error_ptr(png)), message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Metadata the decoder has no use for: never stored, never decompressed.
constexpr png_byte IgnoredChunks[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT\0eXIf\0tIME\0pCAL\0sCAL\0hIST\0oFFs\0pHYs\0";

bool ReadRows(PngReadState& state, png_structp png, png_infop info, std::uint32_t width, std::uint32_t height,
              png_bytepp rows) {
    // Set before the other libpng work here, since a failure there comes back to this line with a
    // nonzero result; OnError has filled state.Error by then.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &state, OnRead);
    png_set_user_limits(png, MaxImageDimension, MaxImageDimension);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // Each name takes 5 bytes with its terminator: 61 bytes less the literal's own final null is
    // 60, so 12 chunk types are passed.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IgnoredChunks, (sizeof IgnoredChunks - 1) / 5);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height) {
        SetError(state, "the header changed between reads");
        return false;
    }
    int colorType = png_get_color_type(png, info);
    png_set_expand(png); // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Only images without alpha need the opaque filler byte; where tRNS exists, png_set_expand
    // already supplies the fourth channel.
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // The transforms and interlace handling must be set before this call, which works out the row
    // size checked next.
    png_read_update_info(png, info);
    // DecodePng's row pointers allow for width * 4 bytes each, so any other layout must be refused
    // before png_read_image writes.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4 || png_get_channels(png, info) != 4 ||
        png_get_bit_depth(png, info) != 8) {
        SetError(state, "the pixel format cannot be converted to RGBA");
        return false;
    }
    png_read_image(png, rows);
    return true;
}

} // namespace

std::optional<ImageInfo> TryReadPngInfo(std::span<const std::byte> data, bool complete) {
    if (data.size() < IhdrEnd) {
        // Too few bytes from a partial read is not an error: nullopt tells the caller that the
        // header is not all there yet.
        if (!complete) return std::nullopt;
        ThrowInvalidImage(ImageFormat::Png, "the header is truncated");
    }
    if (ReadBigEndian32(&data[8]) != 13 || std::memcmp(&data[12], "IHDR", 4) != 0)
        ThrowInvalidImage(ImageFormat::Png, "the first chunk is not a valid IHDR");
    std::uint32_t width = ReadBigEndian32(&data[16]);
    std::uint32_t height = ReadBigEndian32(&data[20]);
    if (width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX)
        ThrowInvalidImage(ImageFormat::Png, "the image size is out of range");
    return CheckedInfo(ImageFormat::Png, width, height);
}

void DecodePng(std::span<const std::byte> data, const ImageInfo& info, std::span<std::uint8_t> destination,
               std::size_t rowPitch) {
    PngReadState state{data.data(), data.size(), 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (!png) ThrowInvalidImage(ImageFormat::Png, "the decoder could not be created");
    png_infop pngInfo = png_create_info_struct(png);
    // Frees both structs on every way out, including an exception from the vector below; info is
    // null if its creation failed.
    struct Guard {
        png_structp& png;
        png_infop& info;
        ~Guard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    } guard{png, pngInfo};
    if (!pngInfo) ThrowInvalidImage(ImageFormat::Png, "the decoder could not be created");

    std::vector<png_bytep> rows(info.Height);
    for (std::uint32_t y = 0; y < info.Height; ++y) rows[y] = destination.data() + y * rowPitch;
    if (!ReadRows(state, png, pngInfo, info.Width, info.Height, rows.data()))
        ThrowInvalidImage(ImageFormat::Png, state.Error);
}

} // namespace kv::platform::imaging
