// Small image files made in memory for the imaging and texture loader tests: PNG of any colour type through
// libpng, JPEG through TurboJPEG, BMP and GIF written byte by byte.
#pragma once

#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kv::testing {

using Bytes = std::vector<std::byte>;

inline Bytes ToBytes(const std::string& s) {
    Bytes b(s.size());
    std::memcpy(b.data(), s.data(), s.size());
    return b;
}

inline void PutLE(Bytes& out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

inline void PutBE(Bytes& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

struct PngSpec {
    std::uint32_t Width = 1;
    std::uint32_t Height = 1;
    int BitDepth = 8;
    int ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    bool Interlaced = false;
    std::vector<std::uint8_t> Rows{};  // packed rows as the PNG stores them
    std::vector<png_color> Palette{};  // for palette images
    std::vector<std::uint8_t> Alpha{}; // tRNS for palette images
    int TransparentGray = -1;          // tRNS for grey images
};

// Writes a PNG; aborts on a libpng error (the specs here are valid).
inline Bytes WritePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), reinterpret_cast<std::byte*>(data), reinterpret_cast<std::byte*>(data) + n);
        },
        nullptr);
    png_set_IHDR(png, info, spec.Width, spec.Height, spec.BitDepth, spec.ColorType,
                 spec.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.Palette.empty())
        png_set_PLTE(png, info, spec.Palette.data(), static_cast<int>(spec.Palette.size()));
    png_color_16 gray{};
    if (!spec.Alpha.empty())
        png_set_tRNS(png, info, spec.Alpha.data(), static_cast<int>(spec.Alpha.size()), nullptr);
    if (spec.TransparentGray >= 0) {
        gray.gray = static_cast<png_uint_16>(spec.TransparentGray);
        png_set_tRNS(png, info, nullptr, 0, &gray);
    }
    std::size_t stride = spec.Rows.size() / spec.Height;
    std::vector<png_bytep> rows(spec.Height);
    for (std::uint32_t y = 0; y < spec.Height; ++y)
        rows[y] = const_cast<png_bytep>(spec.Rows.data() + y * stride);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An RGBA PNG of the given pixels.
inline Bytes WriteRgbaPng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
    return WritePng({.Width = width, .Height = height, .Rows = rgba});
}

// A valid PNG signature and IHDR claiming any size, then nothing: what a decompression bomb's header looks like.
inline Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes out = ToBytes(std::string("\x89PNG\r\n\x1a\n", 8));
    PutBE(out, 13, 4);
    for (char c : std::string("IHDR")) out.push_back(static_cast<std::byte>(c));
    PutBE(out, width, 4);
    PutBE(out, height, 4);
    for (int v : {8, 6, 0, 0, 0}) out.push_back(static_cast<std::byte>(v));
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(out.data() + 12), 17));
    PutBE(out, crc, 4);
    return out;
}

// A JPEG of `pixelFormat` pixels (TJPF_RGBA, TJPF_GRAY, TJPF_CMYK) at quality 100 without chroma subsampling.
inline Bytes WriteJpeg(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels,
                       int pixelFormat) {
    tjhandle h = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    int samp = pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_444;
    if (tjCompress2(h, pixels.data(), static_cast<int>(width), 0, static_cast<int>(height), pixelFormat, &jpeg, &size,
                    samp, 100, 0) != 0)
        std::abort();
    Bytes out(size);
    std::memcpy(out.data(), jpeg, size);
    tjFree(jpeg);
    tjDestroy(h);
    return out;
}

// Inserts an application segment of `payload` bytes right after SOI, pushing the frame header back.
inline Bytes WithAppSegment(const Bytes& jpeg, std::size_t payload) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t remaining = payload;
    while (remaining > 0) {
        std::size_t n = std::min<std::size_t>(remaining, 65533);
        out.push_back(std::byte{0xFF});
        out.push_back(std::byte{0xE1});
        PutBE(out, static_cast<std::uint32_t>(n + 2), 2);
        out.insert(out.end(), n, std::byte{0x41});
        remaining -= n;
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A BMP: 24-bit rows bottom-up padded to four bytes, or 32-bit BGRA rows top-down (negative height) with an alpha
// mask. `rgba` is top to bottom.
inline Bytes WriteBmp(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba, int bits) {
    std::size_t stride = bits == 24 ? (width * 3 + 3) / 4 * 4 : width * 4;
    std::uint32_t headerSize = bits == 24 ? 40 : 108;
    std::uint32_t offset = 14 + headerSize;
    Bytes out = ToBytes("BM");
    PutLE(out, static_cast<std::uint32_t>(offset + stride * height), 4);
    PutLE(out, 0, 4);
    PutLE(out, offset, 4);
    PutLE(out, headerSize, 4);
    PutLE(out, width, 4);
    PutLE(out, bits == 24 ? height : static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)), 4);
    PutLE(out, 1, 2);
    PutLE(out, static_cast<std::uint32_t>(bits), 2);
    PutLE(out, bits == 24 ? 0 : 3, 4); // BI_RGB or BI_BITFIELDS
    PutLE(out, static_cast<std::uint32_t>(stride * height), 4);
    PutLE(out, 2835, 4);
    PutLE(out, 2835, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    if (bits == 32) {
        PutLE(out, 0x00FF0000, 4); // red
        PutLE(out, 0x0000FF00, 4);
        PutLE(out, 0x000000FF, 4);
        PutLE(out, 0xFF000000, 4); // alpha
        PutLE(out, 0x73524742, 4); // sRGB
        out.insert(out.end(), 48, std::byte{0});
    }
    for (std::uint32_t r = 0; r < height; ++r) {
        std::uint32_t y = bits == 24 ? height - 1 - r : r;
        std::size_t start = out.size();
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgba[(y * width + x) * 4];
            out.push_back(std::byte{p[2]});
            out.push_back(std::byte{p[1]});
            out.push_back(std::byte{p[0]});
            if (bits == 32) out.push_back(std::byte{p[3]});
        }
        while (out.size() - start < stride) out.push_back(std::byte{0});
    }
    return out;
}

// A 2 x 1 GIF89a: a red and a transparent pixel (palette red, green; index 1 transparent).
inline Bytes WriteGif() {
    const std::uint8_t bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,       // screen 2 x 1, global table of 2
        0xFF, 0, 0, 0, 0xFF, 0,                                      // red, green
        0x21, 0xF9, 4, 0x01, 0, 0, 1, 0,                            // transparent index 1
        0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                            // image 2 x 1
        2, 2, 0x44, 0x0A, 0,                                         // LZW min 2: clear, 0, 1, end
        0x3B};
    Bytes out(sizeof bytes);
    std::memcpy(out.data(), bytes, sizeof bytes);
    return out;
}

} // namespace kv::testing
