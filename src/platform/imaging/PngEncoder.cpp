/*
 * Turns RGBA rows into a PNG held in a byte vector. EncodePng checks the sizes and owns the C++
 * objects, WriteRows drives libpng, and OnWrite appends each piece libpng hands over to the
 * output. A libpng failure there runs OnError, which stores the text in the shared PngWriteState
 * and jumps back into WriteRows; its false result becomes an exception in EncodePng.
 */
#include "platform/imaging/PngEncoder.h"

#include "common/Errors.h"
#include "platform/imaging/ImageDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

namespace kv::platform {

namespace {

// libpng reports errors by longjmp: the function that calls it holds only trivially destructible locals.
struct PngWriteState {
    // Points to the vector owned by EncodePng, so a jump out of libpng skips no destructor of it.
    std::vector<std::byte>* Output;
    char Error[256];
};

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    // The flag lets the catch block end before png_error is called; jumping out of the handler
    // would skip the clean-up of the caught exception.
    bool failed = false;
    try {
        auto* bytes = reinterpret_cast<const std::byte*>(data);
        state->Output->insert(state->Output->end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) png_error(png, "out of memory");
}

void OnFlush(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    std::size_t n = std::min(std::strlen(message), sizeof state->Error - 1);
    std::memcpy(state->Error, message, n);
    state->Error[n] = '\0';
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool WriteRows(PngWriteState& state, png_structp png, png_infop info, std::uint32_t width, std::uint32_t height,
               const std::uint8_t* pixels, std::size_t rowPitch) {
    // Must come before the calls below, as a failure in any of them jumps back here.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &state, OnWrite, OnFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + y * rowPitch);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::vector<std::byte> EncodePng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels,
                                 std::size_t rowPitch) {
    if (width == 0 || width > MaxImageDimension) throw ArgumentOutOfRangeException("width");
    if (height == 0 || height > MaxImageDimension) throw ArgumentOutOfRangeException("height");
    std::size_t row = static_cast<std::size_t>(width) * 4;
    if (rowPitch < row) throw ArgumentOutOfRangeException("rowPitch");
    // The last row needs no padding after it: width 2, height 3 and rowPitch 12 need 2 * 12 + 8 =
    // 32 bytes, not 36. Both steps are checked for overflow, so a huge rowPitch cannot wrap to a
    // small total.
    std::size_t needed = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(height - 1), rowPitch, &needed) ||
        __builtin_add_overflow(needed, row, &needed) || pixels.size() < needed)
        throw ArgumentException("The pixel buffer is too small for the image.", "pixels");

    std::vector<std::byte> output;
    PngWriteState state{&output, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (!png) throw InvalidOperationException("The PNG encoder could not be created.");
    png_infop info = png_create_info_struct(png);
    // Destroys the structs on success and on each throw below.
    struct Guard {
        png_structp& png;
        png_infop& info;
        ~Guard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
    } guard{png, info};
    if (!info) throw InvalidOperationException("The PNG encoder could not be created.");
    if (!WriteRows(state, png, info, width, height, pixels.data(), rowPitch))
        throw InvalidOperationException(std::string("The PNG encoder failed: ") + state.Error);
    return output;
}

std::vector<std::byte> EncodePng(const RgbaImage& image) {
    return EncodePng(image.Width, image.Height, image.Pixels, image.RowPitch());
}

} // namespace kv::platform
