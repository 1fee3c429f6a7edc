/*
 * Checks image decoding, PNG encoding and resizing on files built in memory, so that expected
 * pixels can be written down as literal numbers. The usual path is raw RGBA bytes, an encoder or
 * test file writer, ReadImageInfo for the header, DecodeImage for the pixels, and a comparison
 * through PixelAt or of the whole pixel vector. TrickleStream sends the same files through the
 * Stream interface and records how far they were read. Tests share only helper functions, so they
 * can run in any order.
 */
#include "ImageFiles.h"
#include "platform/TempFolder.h"

#include "common/Errors.h"
#include "platform/fs/FileStream.h"
#include "platform/fs/MemoryMappedFile.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/ImageResizer.h"
#include "platform/imaging/PngEncoder.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::platform {
namespace {

using testing::Bytes;

// A 3 x 2 image (odd width, so rows are not a multiple of eight bytes) with every channel distinct.
std::vector<std::uint8_t> SamplePixels() {
    // Four bytes a pixel in the order R, G, B, A, top row first: 3 x 2 x 4 = 24 bytes. The third
    // pixel is blue with alpha 0, so code that drops or premultiplies colour under transparency
    // changes these bytes and fails the comparisons.
    return {255, 0, 0, 255,   0, 255, 0, 128,   0, 0, 255, 0,
            10, 20, 30, 40,   200, 150, 100, 255, 1, 2, 3, 4};
}

// Packs one pixel as 0xRRGGBBAA so a whole colour compares as one number. In SamplePixels, (1, 1)
// starts at byte (1 * 3 + 1) * 4 = 16 and gives 0xC89664FF. The coordinates must lie inside the
// image; nothing here checks them.
std::uint32_t PixelAt(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.Pixels[(y * image.Width + x) * 4];
    // Only the first byte needs widening by hand: a plain uint8_t promotes to int, and 255 << 24
    // does not fit in a signed 32-bit int. The others shift by at most 16 and stay in range.
    return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// A stream that is not a mapped view and hands out few bytes per read, as a socket-like source would.
class TrickleStream final : public Stream {
public:
    explicit TrickleStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(std::span<std::byte> buffer) override {
        // The smallest of the room offered, 1000 and the bytes left. A caller asking for 4096
        // bytes gets 1000 and has to loop; at the end n is 0. The subtraction cannot wrap because
        // position_ never passes the size.
        std::size_t n = std::min<std::size_t>({buffer.size(), 1000, bytes_.size() - static_cast<std::size_t>(position_)});
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n > 0) std::memcpy(buffer.data(), bytes_.data() + position_, n);
        position_ += static_cast<std::int64_t>(n);
        // Only reads raise this mark. Seeking back does not lower it, so a test can still see how
        // far a reader went after it has rewound.
        maxPosition_ = std::max(maxPosition_, position_);
        return n;
    }
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
        // The clamp to Length() is what keeps the unsigned subtraction in Read from wrapping after
        // a seek past the end.
        position_ = std::min(ResolveSeek(position_, Length(), offset, origin), Length());
        return position_;
    }
    std::int64_t Position() const override { return position_; }
    std::int64_t Length() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t MaxPosition() const { return maxPosition_; }

private:
    Bytes bytes_;
    std::int64_t position_ = 0;
    std::int64_t maxPosition_ = 0;
};

TEST(ImageDecoder, PngRoundTripKeepsEveryChannel) {
    // PNG is lossless, so the whole pixel vector has to come back byte for byte, partial and zero
    // alpha included.
    RgbaImage source{3, 2, SamplePixels()};
    Bytes png = EncodePng(source);
    EXPECT_EQ(ReadImageInfo(png), (ImageInfo{ImageFormat::Png, 3, 2}));
    RgbaImage decoded = DecodeImage(png);
    EXPECT_EQ(decoded.Width, 3u);
    EXPECT_EQ(decoded.Height, 2u);
    EXPECT_EQ(decoded.Pixels, source.Pixels);
}

// One file to write and what it must decode to. Expected needs exactly Width * Height entries,
// which the loop below asserts.
struct PngCase {
    const char* Name;
    testing::PngSpec Spec;
    std::vector<std::uint32_t> Expected; // 0xRRGGBBAA, row by row
};

TEST(ImageDecoder, PngColourTypesBecomeRgba) {
    using testing::PngSpec;
    // Low bit depths pack pixels from the high bits down: 0b00011000 holds the 2-bit palette
    // indices 0, 1, 2, and the last two bits are unused. One-bit grey stretches to 0 or 255.
    // Sixteen-bit samples keep their high byte, so 0x12 0x34 becomes 0x12. A tRNS grey of 7 clears
    // the alpha of that pixel but leaves its colour, giving 0x07070700.
    const std::vector<PngCase> cases = {
        {"grey 8", PngSpec{.Width = 2, .ColorType = PNG_COLOR_TYPE_GRAY, .Rows = {0, 200}},
         {0x000000FF, 0xC8C8C8FF}},
        {"grey 1", PngSpec{.Width = 3, .BitDepth = 1, .ColorType = PNG_COLOR_TYPE_GRAY, .Rows = {0b10100000}},
         {0xFFFFFFFF, 0x000000FF, 0xFFFFFFFF}},
        {"grey + tRNS",
         PngSpec{.Width = 2, .ColorType = PNG_COLOR_TYPE_GRAY, .Rows = {7, 9}, .TransparentGray = 7},
         {0x07070700, 0x090909FF}},
        {"grey alpha", PngSpec{.ColorType = PNG_COLOR_TYPE_GRAY_ALPHA, .Rows = {50, 60}}, {0x3232323C}},
        {"rgb", PngSpec{.Height = 2, .ColorType = PNG_COLOR_TYPE_RGB, .Rows = {1, 2, 3, 4, 5, 6}},
         {0x010203FF, 0x040506FF}},
        {"rgba 16", PngSpec{.BitDepth = 16, .Rows = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x12, 0x34}},
         {0xFF800012}},
        {"palette + tRNS",
         PngSpec{.Width = 2, .ColorType = PNG_COLOR_TYPE_PALETTE, .Rows = {1, 0},
                 .Palette = {{10, 20, 30}, {40, 50, 60}}, .Alpha = {255, 77}},
         {0x28323C4D, 0x0A141EFF}},
        {"palette 2-bit",
         PngSpec{.Width = 3, .BitDepth = 2, .ColorType = PNG_COLOR_TYPE_PALETTE, .Rows = {0b00011000},
                 .Palette = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
         {0x010101FF, 0x020202FF, 0x030303FF}},
        {"interlaced",
         PngSpec{.Width = 3, .Height = 3, .ColorType = PNG_COLOR_TYPE_GRAY, .Interlaced = true,
                 .Rows = {1, 2, 3, 4, 5, 6, 7, 8, 9}},
         {0x010101FF, 0x020202FF, 0x030303FF, 0x040404FF, 0x050505FF, 0x060606FF, 0x070707FF, 0x080808FF,
          0x090909FF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RgbaImage image = DecodeImage(testing::WritePng(c.Spec));
        // Has to stop the test rather than just record a failure, as the loop below would index
        // past the pixels of a smaller image.
        ASSERT_EQ(image.Width * image.Height, c.Expected.size());
        for (std::uint32_t i = 0; i < c.Expected.size(); ++i)
            EXPECT_EQ(PixelAt(image, i % image.Width, i / image.Width), c.Expected[i]) << "pixel " << i;
    }
}

TEST(ImageDecoder, JpegDecodesRgbGreyAndCmyk) {
    // Flat colours survive quality-100 4:4:4 JPEG within a couple of levels.
    auto near = [](const RgbaImage& image, std::uint32_t expected) {
        for (std::uint32_t y = 0; y < image.Height; ++y)
            for (std::uint32_t x = 0; x < image.Width; ++x) {
                std::uint32_t got = PixelAt(image, x, y);
                for (int shift : {24, 16, 8, 0}) {
                    // Signed ints let the difference go negative; with the unsigned values, 0x26 -
                    // 0x28 would wrap to a huge number instead of giving -2.
                    int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
                    if (std::abs(a - b) > 3) return false;
                }
            }
        return true;
    };
    std::vector<std::uint8_t> rgba;
    // 17 x 9 is no multiple of the 8 x 8 JPEG block in either direction, so the right and bottom
    // blocks are partial and must be cropped.
    for (int i = 0; i < 17 * 9; ++i) rgba.insert(rgba.end(), {200, 40, 90, 255});
    Bytes rgb = testing::WriteJpeg(17, 9, rgba, TJPF_RGBA);
    EXPECT_EQ(ReadImageInfo(rgb), (ImageInfo{ImageFormat::Jpeg, 17, 9}));
    EXPECT_TRUE(near(DecodeImage(rgb), 0xC8285AFF));

    // A single grey channel is spread over R, G and B (120 is 0x78), and alpha is filled with 255
    // since JPEG carries none.
    Bytes grey = testing::WriteJpeg(8, 8, std::vector<std::uint8_t>(64, 120), TJPF_GRAY);
    EXPECT_TRUE(near(DecodeImage(grey), 0x787878FF));

    std::vector<std::uint8_t> cmyk;
    // In inverted CMYK 255 means no ink. Cyan 255 leaves red at 255, magenta 0 removes green,
    // yellow 128 leaves blue at 0x80, and black 255 darkens nothing: 0xFF0080.
    for (int i = 0; i < 64; ++i) cmyk.insert(cmyk.end(), {255, 0, 128, 255}); // inverted: full red, half blue
    EXPECT_TRUE(near(DecodeImage(testing::WriteJpeg(8, 8, cmyk, TJPF_CMYK)), 0xFF0080FF));
}

TEST(ImageDecoder, BmpAndGifDecode) {
    // 24-bit rows are stored bottom-up with padding; 32-bit ones here top-down with an alpha mask.
    RgbaImage bmp24 = DecodeImage(testing::WriteBmp(3, 2, SamplePixels(), 24));
    ASSERT_EQ(bmp24.Width, 3u);
    ASSERT_EQ(bmp24.Height, 2u);
    // Red at the top left shows that the bottom-up rows were flipped. The source alphas 128 and 40
    // come back as 255 because 24-bit pixels have no room for them. Each 9-byte row is padded to
    // 12, so a decoder that ignored padding would get one of the rows wrong.
    EXPECT_EQ(PixelAt(bmp24, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(bmp24, 1, 0), 0x00FF00FFu);
    EXPECT_EQ(PixelAt(bmp24, 0, 1), 0x0A141EFFu);
    EXPECT_EQ(PixelAt(bmp24, 2, 1), 0x010203FFu);

    RgbaImage bmp32 = DecodeImage(testing::WriteBmp(3, 2, SamplePixels(), 32));
    EXPECT_EQ(bmp32.Pixels, SamplePixels());

    Bytes gif = testing::WriteGif();
    EXPECT_EQ(ReadImageInfo(gif), (ImageInfo{ImageFormat::Gif, 2, 1}));
    RgbaImage image = DecodeImage(gif);
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFF0000FFu);
    // Only alpha is checked: the colour under a fully transparent GIF pixel is left open.
    EXPECT_EQ(PixelAt(image, 1, 0) & 0xFF, 0u);
}

TEST(ImageDecoder, RowsLandAtTheRowPitchAndPaddingIsUntouched) {
    RgbaImage source{3, 2, SamplePixels()};
    for (const Bytes& file : {EncodePng(source), testing::WriteBmp(3, 2, SamplePixels(), 32)}) {
        ImageInfo info = ReadImageInfo(file);
        const std::size_t pitch = 16; // 12 bytes of pixels, 4 of padding
        // The 0xEE fill marks bytes that decoding must leave alone, so a write running past the 12
        // pixel bytes of a row shows up in the next byte.
        std::vector<std::uint8_t> mapped(pitch * 2, 0xEE);
        DecodeImage(file, info, mapped, pitch);
        for (std::uint32_t y = 0; y < 2; ++y) {
            EXPECT_TRUE(std::equal(mapped.begin() + y * pitch, mapped.begin() + y * pitch + 12,
                                   source.Pixels.begin() + y * 12));
            EXPECT_EQ(mapped[y * pitch + 12], 0xEE);
        }
        // 27 bytes, one fewer than the pixels span: a full pitch of 16 for the first row and 12
        // for the last.
        std::vector<std::uint8_t> small(pitch + 11);
        EXPECT_THROW(DecodeImage(file, info, small, pitch), ArgumentException);
        // Here the buffer is large enough but the pitch is shorter than a 12-byte row, which is a
        // different exception from a short buffer.
        EXPECT_THROW(DecodeImage(file, info, mapped, 11), ArgumentOutOfRangeException);
    }
}

// Every malformed or oversized file: a FormatException from the header read and from decoding, never a crash,
// and never an allocation of what the header claims.
TEST(ImageDecoder, HostileFilesAreCleanErrors) {
    Bytes png = EncodePng(RgbaImage{3, 2, SamplePixels()});
    Bytes jpeg = testing::WriteJpeg(8, 8, std::vector<std::uint8_t>(64, 1), TJPF_GRAY);
    // Keeps the first n bytes; n must not exceed the size of the file.
    auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    Bytes bmpHuge = testing::WriteBmp(1, 1, {1, 2, 3, 4}, 24);
    // A BMP stores its width little-endian from byte 18, so 00 00 01 00 reads as 0x10000.
    bmpHuge[18] = std::byte{0x00}, bmpHuge[19] = std::byte{0x00}, bmpHuge[20] = std::byte{0x01}; // width 65536
    Bytes gifHuge = testing::WriteGif();
    // A GIF's width is the little-endian pair at bytes 6 and 7: FF 7F is 0x7FFF.
    gifHuge[6] = std::byte{0xFF}, gifHuge[7] = std::byte{0x7F};                                 // width 32767
    Bytes pngBadCrc = png;
    // Byte 30 lies in the checksum of the first chunk: 8 bytes of signature, 4 of length, 4 of
    // type and 13 of data end at byte 29. The size fields stay intact, so the header still reads
    // and only decoding fails.
    pngBadCrc[30] ^= std::byte{0xFF};
    // The length is passed because the text holds zero bytes, at which a plain literal would end.
    // The frame header's own length of 5 covers itself, the precision and the height, leaving no
    // width.
    Bytes jpegSofShort = testing::ToBytes(std::string("\xFF\xD8\xFF\xC0\x00\x05\x08\x00\x10", 9));

    struct Case {
        const char* Name;
        Bytes File;
        bool HeaderFails; // false: the header reads, only decoding fails
    };
    // The flag splits the failures by stage. Bad or excessive sizes have to fail in the header
    // read, before any pixel buffer is needed: 9000 x 9000 would take 324,000,000 bytes as RGBA.
    // Cutting 20 bytes off the PNG removes its 12-byte end chunk and reaches into the one before,
    // so its header remains readable.
    const std::vector<Case> cases = {
        {"empty", {}, true},
        {"unknown", testing::ToBytes("not an image at all"), true},
        {"png signature only", cut(png, 8), true},
        {"png 20000 wide", testing::PngHeaderOnly(20000, 1), true},
        {"png 9000 x 9000", testing::PngHeaderOnly(9000, 9000), true},
        {"png 2^31 tall", testing::PngHeaderOnly(1, 0x80000000u), true},
        {"png zero width", testing::PngHeaderOnly(0, 5), true},
        {"png header, no data", testing::PngHeaderOnly(64, 64), false},
        {"png truncated data", cut(png, png.size() - 20), false},
        {"png bad header crc", pngBadCrc, false},
        {"jpeg soi only", cut(jpeg, 3), true},
        {"jpeg short frame header", jpegSofShort, true},
        {"jpeg cut in the tables", cut(jpeg, 40), true},
        {"bmp 65536 wide", bmpHuge, true},
        {"bmp truncated", cut(testing::WriteBmp(3, 2, SamplePixels(), 24), 20), true},
        {"gif 32767 wide", gifHuge, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.HeaderFails) {
            // The memory and stream overloads must agree, even when the stream delivers the file
            // in small pieces.
            EXPECT_THROW(ReadImageInfo(c.File), FormatException);
            TrickleStream stream(c.File);
            EXPECT_THROW(ReadImageInfo(stream), FormatException);
        } else {
            EXPECT_NO_THROW(ReadImageInfo(c.File));
        }
        EXPECT_THROW(DecodeImage(c.File), FormatException);
    }
}

TEST(ImageDecoder, DecodingRejectsInfoOfOtherData) {
    Bytes small = EncodePng(RgbaImage{3, 2, SamplePixels()});
    std::vector<std::uint8_t> buffer(64 * 64 * 4);
    // Pitch and buffer suit the claimed size (4 * 4 = 16 bytes a row), so the mismatch between the
    // info and the file is the only thing left to reject.
    EXPECT_THROW(DecodeImage(small, ImageInfo{ImageFormat::Png, 4, 2}, buffer, 16), FormatException);
    EXPECT_THROW(DecodeImage(small, ImageInfo{ImageFormat::Jpeg, 3, 2}, buffer, 12), FormatException);
}

TEST(ImageDecoder, StreamHeaderReadRewindsAndReadsOnlyWhatItNeeds) {
    std::vector<std::uint8_t> rgba(16 * 16 * 4, 255);
    // 200 KB of metadata before the frame header: the prefix has to grow several times.
    Bytes jpeg = testing::WithAppSegment(testing::WriteJpeg(16, 16, rgba, TJPF_RGBA), 200000);
    Bytes png = EncodePng(RgbaImage{3, 2, SamplePixels()});
    png.resize(png.size() + 1000000); // trailing bytes the header read must not touch

    TrickleStream jpegStream(jpeg);
    EXPECT_EQ(ReadImageInfo(jpegStream), (ImageInfo{ImageFormat::Jpeg, 16, 16}));
    EXPECT_EQ(jpegStream.Position(), 0);
    // The StreamBytes temporary lives until the end of the full expression, which covers the
    // decode. Bytes needed for longer call for a named object, as with the mapped file below.
    EXPECT_EQ(DecodeImage(StreamBytes(jpegStream).Bytes()).Width, 16u);

    TrickleStream pngStream(png);
    // Starting at 100 proves that the header read goes back to the beginning itself; from here it
    // would find no signature.
    pngStream.Seek(100, SeekOrigin::Begin);
    EXPECT_EQ(ReadImageInfo(pngStream), (ImageInfo{ImageFormat::Png, 3, 2}));
    EXPECT_EQ(pngStream.Position(), 0);
    // The file is over a million bytes long, so this bound fails if the header read takes in the
    // whole stream.
    EXPECT_LE(pngStream.MaxPosition(), 4096);

    // A mapped file is decoded in place.
    testing::TempFolder dir;
    auto path = dir.Write("a.png", std::string(reinterpret_cast<const char*>(png.data()), png.size()));
    // The handle from Open is dropped at the end of this statement, so the view stream has to stay
    // usable without it.
    auto mapped = MemoryMappedFile::Open(path)->CreateViewStream();
    mapped->Seek(7, SeekOrigin::Begin);
    StreamBytes bytes(*mapped);
    // Equal pointers show two things: nothing was copied, and the stream position of 7 did not
    // shift the start.
    EXPECT_EQ(bytes.Bytes().data(), mapped->View().Bytes().data());
    EXPECT_EQ(DecodeImage(bytes.Bytes()).Pixels, SamplePixels());

    auto file = FileStream::OpenRead(path);
    EXPECT_EQ(DecodeImage(StreamBytes(*file).Bytes()).Pixels, SamplePixels());
}

TEST(PngEncoder, RejectsBadSizesAndShortBuffers) {
    std::vector<std::uint8_t> pixels(64);
    EXPECT_THROW(EncodePng(0, 1, pixels, 0), ArgumentOutOfRangeException);
    EXPECT_THROW(EncodePng(1, MaxImageDimension + 1, pixels, 4), ArgumentOutOfRangeException);
    // A row of 4 pixels takes 16 bytes, so a pitch of 15 would make rows overlap.
    EXPECT_THROW(EncodePng(4, 1, pixels, 15), ArgumentOutOfRangeException);
    // Five rows of 16 bytes need 80, and the buffer has 64.
    EXPECT_THROW(EncodePng(4, 5, pixels, 16), ArgumentException);
    // The second row would start SIZE_MAX / 2 bytes in, so the size check has to cope with extreme
    // pitches.
    EXPECT_THROW(EncodePng(4, 2, pixels, SIZE_MAX / 2), ArgumentException);
    // A pitch wider than the row: only the row's bytes are encoded.
    std::vector<std::uint8_t> padded = {1, 2, 3, 4, 9, 9, 5, 6, 7, 8};
    // The last row needs no padding after it: 6 + 4 = 10 bytes are enough for two rows. The 9s
    // must not appear in the result.
    EXPECT_EQ(DecodeImage(EncodePng(1, 2, padded, 6)).Pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ImageResizer, StretchesToTheTargetSize) {
    std::vector<std::uint8_t> flat;
    // Blending equal colours yields the same colour, so the result can be compared exactly at
    // every scale, whether shrinking, enlarging or changing the proportions.
    for (int i = 0; i < 8 * 4; ++i) flat.insert(flat.end(), {30, 60, 90, 255});
    RgbaImage source{8, 4, flat};
    for (auto [w, h] : {std::pair{4u, 2u}, std::pair{16u, 9u}, std::pair{3u, 7u}}) {
        RgbaImage scaled = ResizeImage(source, w, h);
        ASSERT_EQ(scaled.Width, w);
        ASSERT_EQ(scaled.Height, h);
        ASSERT_EQ(scaled.Pixels.size(), std::size_t{w} * h * 4);
        for (std::uint32_t i = 0; i < w * h; ++i) EXPECT_EQ(PixelAt(scaled, i % w, i / w), 0x1E3C5AFFu);
    }
    // Left half black, right half white: the halves stay apart after halving.
    std::vector<std::uint8_t> split;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) split.insert(split.end(), {std::uint8_t(x < 4 ? 0 : 255), 0, 0, 255});
    RgbaImage halved = ResizeImage(RgbaImage{8, 4, split}, 4, 2);
    // Columns 0 and 3 lie away from the edge between the halves. The margins of 20 and 235 leave
    // room for a filter that blends neighbours, while the shift picks out red, the only channel
    // that differs.
    EXPECT_LT(PixelAt(halved, 0, 0) >> 24, 20u);
    EXPECT_GT(PixelAt(halved, 3, 1) >> 24, 235u);

    EXPECT_THROW(ResizeImage(source, 0, 1), ArgumentOutOfRangeException);
    // The image claims 8 x 5 pixels, 160 bytes, but flat holds 128. Without this check the resizer
    // would read past the end.
    EXPECT_THROW(ResizeImage(RgbaImage{8, 5, flat}, 2, 2), ArgumentException);
}

} // namespace
} // namespace kv::platform
