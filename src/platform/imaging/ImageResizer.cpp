/*
 * Checks the source and the wanted size, then has stb_image_resize stretch the pixels into a newly
 * allocated, tightly packed image. The checks come first because the library gets bare pointers
 * and cannot see how long either buffer is.
 */
#include "platform/imaging/ImageResizer.h"

#include "common/Errors.h"
#include "platform/imaging/ImageDecoder.h"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace kv::platform {

RgbaImage ResizeImage(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
    if (source.Width == 0 || source.Height == 0 || source.Width > MaxImageDimension ||
        source.Height > MaxImageDimension || source.Pixels.size() != source.RowPitch() * source.Height)
        throw ArgumentException("The source image is empty or its pixels do not match its size.", "source");
    if (width == 0 || width > MaxImageDimension) throw ArgumentOutOfRangeException("width");
    if (height == 0 || height > MaxImageDimension) throw ArgumentOutOfRangeException("height");
    // An unchanged size returns a copy of the source, so its pixels are not filtered at all.
    if (width == source.Width && height == source.Height) return source;

    RgbaImage result;
    result.Width = width;
    result.Height = height;
    result.Pixels.resize(result.RowPitch() * height);
    // 4 is the channel count, 3 the index of alpha and 0 the flags, meaning colour is not
    // premultiplied. Sides of at most 16384 give rows of at most 65536 bytes, so the int casts
    // lose nothing.
    if (!stbir_resize_uint8_generic(source.Pixels.data(), static_cast<int>(source.Width),
                                    static_cast<int>(source.Height), static_cast<int>(source.RowPitch()),
                                    result.Pixels.data(), static_cast<int>(width), static_cast<int>(height),
                                    static_cast<int>(result.RowPitch()), 4, 3, 0, STBIR_EDGE_CLAMP,
                                    STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr))
        throw InvalidOperationException("The image could not be resized.");
    return result;
}

} // namespace kv::platform
