/*
 * Runs the imaging texture loader against a recording graphics device, which keeps texture
 * contents, submitted commands and a log of calls for the tests to examine. A load decodes an
 * image from a stream into a mapped staging texture, then either returns that texture or copies it
 * into a sampled one. A tracked stream shows whether the loader closed its input, on success and
 * on failure. The last test puts the loader behind the content manager and decodes several image
 * formats on pool tasks.
 */
#include "TempContent.h"
#include "platform/imaging/ImageFiles.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "content/GpuTexture.h"
#include "content/ImagingTextureLoader.h"
#include "platform/gpu/RecordingGraphicsDevice.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/PngEncoder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kv::content {
namespace {

using platform::GraphicsBackend;
using platform::RecordingDeviceOptions;
using platform::RecordingGraphicsDevice;
namespace files = kv::testing; // image files made in memory
using files::Bytes;

// 3 x 2, odd width: 12-byte rows that no row pitch alignment above 4 matches.
const std::vector<std::uint8_t> Pixels = {255, 0, 0, 255,  0, 255, 0, 128,  0, 0, 255, 0,
                                          10, 20, 30, 40,  200, 150, 100, 255, 1, 2, 3, 4};

Bytes SamplePng() { return platform::EncodePng(platform::RgbaImage{3, 2, Pixels}); }

// A stream over bytes that reports when it is closed.
class TrackedStream final : public platform::Stream {
public:
    // Resets the flag, so one bool can serve stream after stream. The flag is held by reference
    // and must outlive the stream.
    TrackedStream(Bytes bytes, bool& closed) : bytes_(std::move(bytes)), closed_(closed) { closed_ = false; }
    ~TrackedStream() override { closed_ = true; }
    std::size_t Read(std::span<std::byte> buffer) override {
        // Seek caps the position at the length, so the remainder cannot wrap around. At the end n
        // is 0, which readers take as the end of the stream.
        std::size_t n = std::min(buffer.size(), bytes_.size() - static_cast<std::size_t>(position_));
        if (n > 0) std::memcpy(buffer.data(), bytes_.data() + position_, n);
        position_ += static_cast<std::int64_t>(n);
        return n;
    }
    std::int64_t Seek(std::int64_t offset, platform::SeekOrigin origin) override {
        return position_ = std::min(platform::ResolveSeek(position_, Length(), offset, origin), Length());
    }
    std::int64_t Position() const override { return position_; }
    std::int64_t Length() const override { return static_cast<std::int64_t>(bytes_.size()); }

private:
    Bytes bytes_;
    std::int64_t position_ = 0;
    bool& closed_;
};

// The texture's rows, without the padding of its row pitch.
std::vector<std::uint8_t> Rows(const RecordingGraphicsDevice& device, const platform::Texture& texture) {
    // Copies the visible part of each row. With 64-byte alignment a 3-pixel row holds 12 bytes but
    // the next row starts at byte 64, so comparing the raw contents would trip over the padding.
    auto contents = device.Contents(texture);
    std::uint32_t pitch = device.RowPitch(texture);
    std::vector<std::uint8_t> rows;
    for (std::uint32_t y = 0; y < texture.Height(); ++y) {
        auto* row = reinterpret_cast<const std::uint8_t*>(contents.data()) + y * pitch;
        rows.insert(rows.end(), row, row + texture.Width() * 4);
    }
    return rows;
}

// The prefix must match from the start of a line, so "Map(" does not count "Unmap(" lines.
int CountLines(const std::vector<std::string>& log, std::string_view prefix) {
    int n = 0;
    for (const auto& line : log) n += line.starts_with(prefix);
    return n;
}

TEST(ImagingTextureLoader, LoadCopiesIntoASampledTextureAndReleasesTheStagingOne) {
    struct Case {
        GraphicsBackend Backend;
        bool DisposedWhenIdle; // GL runs a copy from another thread later, so its staging texture must wait
    };
    for (auto c : {Case{GraphicsBackend::OpenGL, true}, Case{GraphicsBackend::OpenGLES, true},
                   Case{GraphicsBackend::Vulkan, false}}) {
        SCOPED_TRACE(std::string(platform::ToString(c.Backend)));
        // The alignment makes the row pitch differ from the 12-byte image rows, so writing the
        // image as one block would put the second row in the wrong place.
        RecordingGraphicsDevice device(RecordingDeviceOptions{.ReportedBackend = c.Backend, .RowPitchAlignment = 64});
        ImagingTextureLoader loader(device);
        ASSERT_NE(loader.CommandList(), nullptr);
        EXPECT_EQ(loader.CommandList()->Name(), "Content loading");

        bool closed = false;
        auto texture = loader.Load(std::make_unique<TrackedStream>(SamplePng(), closed), false);
        EXPECT_TRUE(closed);
        auto& sampled = dynamic_cast<GpuTexture&>(*texture).Value();
        EXPECT_EQ(sampled.Width(), 3u);
        EXPECT_EQ(sampled.Height(), 2u);
        EXPECT_EQ(sampled.MipLevels(), 1u);
        EXPECT_EQ(sampled.ArrayLayers(), 1u);
        EXPECT_EQ(sampled.Format(), platform::PixelFormat::R8G8B8A8UNorm);
        EXPECT_EQ(sampled.Usage(), platform::TextureUsage::Sampled);
        EXPECT_EQ(Rows(device, sampled), Pixels);

        auto submissions = device.Submissions();
        // One submission with one copy command, from staging to sampled, and nothing else.
        ASSERT_EQ(submissions.size(), 1u);
        ASSERT_EQ(submissions[0].Commands.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<platform::CopyTextureCommand>(submissions[0].Commands[0]));
        auto log = device.Log();
        EXPECT_EQ(CountLines(log, "Map("), 1);
        EXPECT_EQ(CountLines(log, "Unmap("), 1);
        EXPECT_EQ(CountLines(log, "DisposeWhenIdle("), c.DisposedWhenIdle ? 1 : 0);
    }
}

TEST(ImagingTextureLoader, StagingRequestReturnsTheStagingTextureWithUnshiftedRows) {
    // An alignment of 1 allows tightly packed rows and 256 forces padding after each; the visible
    // rows must come out the same in both.
    for (std::uint32_t alignment : {1u, 256u}) {
        SCOPED_TRACE(alignment);
        RecordingGraphicsDevice device(RecordingDeviceOptions{.RowPitchAlignment = alignment});
        ImagingTextureLoader loader(device);
        Bytes files[] = {SamplePng(), files::WriteBmp(3, 2, Pixels, 32)};
        for (const Bytes& file : files) {
            bool closed = false;
            auto texture = loader.Load(std::make_unique<TrackedStream>(file, closed), true);
            auto& staging = dynamic_cast<GpuTexture&>(*texture).Value();
            EXPECT_EQ(staging.Usage(), platform::TextureUsage::Staging);
            EXPECT_EQ(Rows(device, staging), Pixels);
        }
        // The staging texture itself is the result, so no copy is submitted.
        EXPECT_TRUE(device.Submissions().empty());
    }
}

TEST(ImagingTextureLoader, FailuresCloseTheStreamAndLeaveNothingMapped) {
    RecordingGraphicsDevice device;
    ImagingTextureLoader loader(device);
    Bytes truncated = SamplePng();
    // Cutting 20 bytes removes the closing 12-byte IEND chunk and the 8 bytes before it, but
    // leaves the header whole. The failure therefore comes after the staging texture has been
    // mapped, which exercises the unmapping on the error path.
    truncated.resize(truncated.size() - 20);
    struct Case {
        const char* Name;
        Bytes File;
        int Maps; // 0 when the header is refused before a texture exists
    };
    // The bomb header promises 16384 x 16384 pixels, 1 GiB at 4 bytes each, in a tiny file. It
    // must be refused from the header, before anything is mapped.
    const std::vector<Case> cases = {
        {"not an image", files::ToBytes("GIF? no"), 0},
        {"bomb header", files::PngHeaderOnly(16384, 16384), 0},
        {"truncated pixels", truncated, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        device.ClearLog();
        for (bool staging : {false, true}) {
            bool closed = false;
            EXPECT_THROW(loader.Load(std::make_unique<TrackedStream>(c.File, closed), staging), FormatException);
            EXPECT_TRUE(closed);
        }
        auto log = device.Log();
        // Two loads share one log, one for each value of staging, so a case that maps once gives 2
        // Map and 2 Unmap lines.
        EXPECT_EQ(CountLines(log, "Map("), 2 * c.Maps);
        EXPECT_EQ(CountLines(log, "Unmap("), 2 * c.Maps);
        EXPECT_EQ(CountLines(log, "SubmitCommands("), 0);
    }
}

TEST(ImagingTextureLoader, TextureSizeReadsTheHeaderAndRewinds) {
    RecordingGraphicsDevice device;
    ImagingTextureLoader loader(device);
    bool closed = false;
    TrackedStream stream(SamplePng(), closed);
    // Starts away from the beginning, to show that the size call goes back to 0 and not to where
    // it found the stream. The 0x89 read below is the first byte of the PNG signature.
    stream.Seek(5, platform::SeekOrigin::Begin);
    EXPECT_EQ(loader.GetTextureSize(stream), (TextureSize{3, 2}));
    EXPECT_EQ(stream.Position(), 0);
    std::byte first{};
    stream.ReadExactly(std::span(&first, 1));
    EXPECT_EQ(first, std::byte{0x89});
    // Asking for a size must not touch the device.
    EXPECT_TRUE(device.Log().empty());

    TrackedStream bomb(files::PngHeaderOnly(20000, 20000), closed);
    EXPECT_THROW(loader.GetTextureSize(bomb), FormatException);
}

TEST(ImagingTextureLoader, DisposedLoaderLoadsNothing) {
    RecordingGraphicsDevice device;
    ImagingTextureLoader loader(device);
    loader.Dispose();
    EXPECT_EQ(loader.CommandList(), nullptr);
    bool closed = false;
    // Load takes ownership of the stream at the call, so the stream is closed even though the
    // loader refuses to work.
    EXPECT_THROW(loader.Load(std::make_unique<TrackedStream>(SamplePng(), closed), false), InvalidOperationException);
    EXPECT_TRUE(closed);
}

// Through the content manager, as the engine uses it: sizes on request, textures decoded on several pool tasks at
// once and collected, and an oversized image refused at the request.
TEST(ImagingTextureLoader, ServesTheContentManager) {
    testing::TempContent dir;
    // The explicit length keeps zero bytes inside the image data.
    auto text = [](const Bytes& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); };
    std::vector<std::uint8_t> grey(16 * 8, 90);
    const std::vector<std::pair<std::string, Bytes>> images = {
        {"bg/a.png", SamplePng()},
        {"bg/b.bmp", files::WriteBmp(3, 2, Pixels, 32)},
        {"bg/c.gif", files::WriteGif()},
        {"bg/d.jpg", files::WriteJpeg(16, 8, grey, TJPF_GRAY)},
    };
    // The copy number goes before the path, giving folders 0bg to 3bg. The 16 paths are distinct,
    // so the cache cannot merge them and each needs its own decode.
    for (int copy = 0; copy < 4; ++copy)
        for (const auto& [path, bytes] : images) dir.Write(std::to_string(copy) + path, text(bytes));
    dir.Write("bg/bomb.png", text(files::PngHeaderOnly(16384, 16385)));
    // Declared before the manager, so it outlives the textures the manager holds.
    RecordingGraphicsDevice device;
    ContentManager manager(dir.RootString(), std::make_unique<ImagingTextureLoader>(device));

    std::vector<AssetRef<Texture>> assets;
    for (int copy = 0; copy < 4; ++copy)
        for (const auto& [path, bytes] : images) {
            TextureSize size;
            auto asset = manager.RequestTexture(std::to_string(copy) + path, size);
            ASSERT_TRUE(asset.has_value());
            auto info = platform::ReadImageInfo(bytes);
            EXPECT_EQ(size, (TextureSize{info.Width, info.Height}));
            assets.push_back(std::move(*asset));
        }
    while (!manager.ResolveAssets()) std::this_thread::yield();
    for (std::size_t i = 0; i < assets.size(); ++i) {
        SCOPED_TRACE(assets[i].Path());
        auto* texture = dynamic_cast<GpuTexture*>(manager.TryGetTexture(assets[i]));
        ASSERT_NE(texture, nullptr);
        // Assets were added image by image within each copy, so the remainder finds the source:
        // asset 5 is image 1 of copy 1, b.bmp.
        auto expected = platform::DecodeImage(images[i % images.size()].second);
        EXPECT_EQ(Rows(device, texture->Value()), expected.Pixels);
    }

    TextureSize size;
    // Refused while the header is read, so the caller gets no asset and nothing is left pending.
    EXPECT_FALSE(manager.RequestTexture("bg/bomb.png", size).has_value());
    EXPECT_EQ(size, (TextureSize{0, 0}));
    EXPECT_EQ(manager.PendingLoads(), 0);
    for (auto& asset : assets) asset.Dispose();
    manager.Dispose();
}

} // namespace
} // namespace kv::content
