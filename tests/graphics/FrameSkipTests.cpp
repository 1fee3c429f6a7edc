// Frames that would show what the screen already shows are neither submitted nor presented; anything that changes
// the picture (what the frame draws, a write to a device resource from outside the frame, a lost window picture, a
// capture) has the next frame drawn.
#include "graphics/items/ItemTestSupport.h"

#include "engine/host/RenderContextFrames.h"
#include "support/GpuTestDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace kv::graphics {
namespace {

using namespace kv::platform;

// A 64×48 scene of one quad of the white texture, tinted, drawn through the loop's frame operations.
struct SkipFixture : fakes::ItemFixture {
    engine::RenderContextFrames frames{*render.context, render.device, *render.device.MainSwapchain()};
    std::int64_t frameId = 0;
    float left = 0;
    Vector4 color{1, 0, 0, 1};

    void Scene(RenderContext& r) const {
        std::array<QuadVertex, 4> v{};
        const float xs[4] = {left, left + 16, left, left + 16}, ys[4] = {0, 0, 48, 48};
        for (int i = 0; i < 4; ++i)
            v[static_cast<std::size_t>(i)] = QuadVertex{xs[i], ys[i], static_cast<float>(i & 1),
                                                        static_cast<float>(i >> 1), color.X, color.Y, color.Z, color.W};
        r.MainBatch().PushQuad(v, r.WhiteTexture(), r.WhiteTexture(), {0, 0}, BlendMode::Alpha, FilterMode::Linear);
    }
    // One frame of the scene, presented unless it shows nothing new; true when it was drawn and presented.
    bool Show(const std::function<void(RenderContext&)>& more = {}, bool clear = true) {
        const std::size_t submitted = render.device.Submissions().size();
        const auto presents = Presents();
        frames.BeginFrame({frameId, frameId}, engine::FrameTarget::Main, clear);
        ++frameId;
        Scene(*render.context);
        if (more) more(*render.context);
        frames.ResolveGlyphs();
        frames.EndFrame();
        const bool skipped = frames.FrameSkipped();
        frames.Present();
        EXPECT_EQ(render.device.Submissions().size() == submitted, skipped) << "a skipped frame submits nothing";
        EXPECT_EQ(Presents() == presents, skipped) << "and presents nothing";
        return !skipped;
    }
    std::ptrdiff_t Presents() const {
        const std::vector<std::string> log = render.device.Log();
        return std::count(log.begin(), log.end(), "SwapBuffers");
    }
    // A sampled texture written the way loader threads and video frames write one: a staging copy, submitted.
    std::unique_ptr<Texture> Upload(GraphicsDevice& device, bool intoStaging = false) {
        ResourceFactory& factory = device.ResourceFactory();
        auto staging = factory.CreateTexture(
            TextureDescription::Texture2D(4, 4, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging));
        auto texture = factory.CreateTexture(TextureDescription::Texture2D(
            4, 4, 1, 1, PixelFormat::R8G8B8A8UNorm, intoStaging ? TextureUsage::Staging : TextureUsage::Sampled));
        auto commands = factory.CreateCommandList();
        commands->Begin();
        commands->CopyTexture(*staging, *texture);
        commands->End();
        device.SubmitCommands(*commands);
        return texture;
    }
};

TEST(FrameSkip, AStillSceneIsDrawnOnceAndThenSkippedUntilWhatItDrawsChanges) {
    SkipFixture f;
    EXPECT_TRUE(f.Show());
    EXPECT_FALSE(f.Show());
    EXPECT_FALSE(f.Show());
    f.left = 8; // a moved quad: other vertex bytes in the staged mesh
    EXPECT_TRUE(f.Show());
    EXPECT_FALSE(f.Show());
    f.color = {0, 1, 0, 1};
    EXPECT_TRUE(f.Show());
    EXPECT_FALSE(f.Show());
    f.left = 0; // back to a picture shown before, but not the one on the screen now
    f.color = {1, 0, 0, 1};
    EXPECT_TRUE(f.Show());
    EXPECT_EQ(f.Presents(), 4);
}

// Whatever changes a resource the frame reads, outside the frame's own lists and on any thread, draws the next
// frame; reading a picture back (a copy into staging memory, as hit tests do) does not.
TEST(FrameSkip, WritesFromOutsideTheFrameDrawTheNextFrameAndReadBacksDoNot) {
    const struct {
        const char* what;
        std::function<void(SkipFixture&)> write;
        bool drawn;
    } cases[] = {
        {"a texture load finishing",
         [](SkipFixture& f) {
             f.WritePng("a.png", 4, 4, 0x00FF00FFu);
             auto asset = f.Request("a.png");
             f.Resolve();
         },
         true},
        {"an upload from another thread (a video frame)",
         [](SkipFixture& f) {
             std::unique_ptr<Texture> texture;
             std::thread([&] { texture = f.Upload(f.render.device); }).join();
         },
         true},
        {"a buffer written at once",
         [](SkipFixture& f) {
             const std::array<float, 4> position{1, 2, 0, 0};
             f.render.device.UpdateBuffer(f.render.context->MainBatch().MaskPositionBuffer(), 0,
                                          std::as_bytes(std::span(position)));
         },
         true},
        {"the window's picture lost", [](SkipFixture& f) { f.render.context->RequestRedraw(); }, true},
        {"a capture asked for", [](SkipFixture& f) { f.render.device.MainSwapchain()->CaptureNextPresent(); }, true},
        {"a read-back on another thread",
         [](SkipFixture& f) {
             std::unique_ptr<Texture> texture;
             std::thread([&] { texture = f.Upload(f.render.device, true); }).join();
         },
         false},
    };
    for (const auto& c : cases) {
        SkipFixture f;
        ASSERT_TRUE(f.Show()) << c.what;
        ASSERT_FALSE(f.Show()) << c.what;
        c.write(f);
        EXPECT_EQ(f.Show(), c.drawn) << c.what;
        EXPECT_FALSE(f.Show()) << c.what << ": once drawn, the same frame is still again";
    }
}

TEST(FrameSkip, AGlyphUploadIsDrawn) {
    SkipFixture f;
    TextureCache& cache = f.render.context->GlyphTextures();
    text::TextureCacheHandle first, second;
    const auto glyph = [&](text::TextureCacheHandle& handle, std::uint8_t value) {
        return [&handle, &cache, value](RenderContext&) {
            const std::vector<std::uint8_t> bitmap(5 * 7, value);
            cache.Upsert(handle, 5, 7, bitmap, {0, 0, 0});
        };
    };
    EXPECT_TRUE(f.Show(glyph(first, 200)));
    EXPECT_TRUE(f.Show(glyph(first, 90))) << "the same copy of other pixels into the same cell";
    EXPECT_TRUE(f.Show()) << "the frame before uploaded; this one does not";
    EXPECT_FALSE(f.Show());
    EXPECT_TRUE(f.Show(glyph(second, 200))) << "a new glyph";
}

// Such frames depend on what the target held before them, which the record does not show.
TEST(FrameSkip, FramesThatDrawOverAnEarlierPictureAreAlwaysDrawn) {
    SkipFixture f;
    EXPECT_TRUE(f.Show());
    EXPECT_TRUE(f.Show({}, false));
    EXPECT_TRUE(f.Show({}, false));
    EXPECT_TRUE(f.Show());
    EXPECT_FALSE(f.Show());
    // An offscreen pass drawn without clearing its target first.
    RenderTarget offscreen(f.render.device, 8, 8, PixelFormat::B8G8R8A8UNorm, &f.render.context->ViewProjectionLayout());
    const auto pass = [&](RenderContext& r) {
        DrawBatch& batch = r.SecondaryBatch();
        batch.Begin(r.SecondaryCommands(), offscreen);
        f.Scene(r);
        std::array<QuadVertex, 4> v{};
        batch.PushQuad(v, r.WhiteTexture(), r.WhiteTexture(), {0, 0}, BlendMode::Alpha, FilterMode::Linear);
        batch.End();
    };
    EXPECT_TRUE(f.Show(pass));
    EXPECT_TRUE(f.Show(pass));
    offscreen.Dispose();
}

TEST(FrameSkip, OnlyAPresentedFrameIsTakenForWhatTheScreenShows) {
    SkipFixture f;
    EXPECT_TRUE(f.Show());
    EXPECT_FALSE(f.Show());
    // A frame ended without a present (a cancelled tick): the target holds it, the screen does not.
    f.left = 20;
    f.frames.BeginFrame({99, 99}, engine::FrameTarget::Main, true);
    f.Scene(*f.render.context);
    f.frames.EndFrame();
    EXPECT_FALSE(f.frames.FrameSkipped());
    EXPECT_TRUE(f.Show()) << "the same frame again, now presented";
    EXPECT_FALSE(f.Show());
    // A frame into the capture target is always drawn and leaves the next main frame drawn too.
    f.frames.BeginFrame({100, 100}, engine::FrameTarget::Capture, true);
    f.Scene(*f.render.context);
    f.frames.EndFrame();
    EXPECT_FALSE(f.frames.FrameSkipped());
    EXPECT_TRUE(f.Show());
}

TEST(FrameSkip, TurnedOffEveryFrameIsDrawn) {
    SkipFixture f;
    f.render.context->SetSkipUnchangedFrames(false);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.Show()) << i;
}

// On each backend, a capture asked for after skipped frames shows the scene as it stands: a 32×32 window, black,
// with a red quad over the columns [x0, x0 + 8).
class FrameSkipPicture : public ::testing::TestWithParam<GraphicsBackend> {
protected:
    static constexpr std::uint32_t Size = 32;

    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("skip", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Size, Size,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        device = CreateTestDevice(GraphicsDeviceOptions{},
                                  SwapchainDescription{{window}, Size, Size, std::nullopt, false, false}, GetParam());
        context = std::make_unique<RenderContext>(nullptr, fakes::Profile(Size, Size), *device,
                                                  *device->MainSwapchain(), nullptr, nullptr, nullptr);
        frames = std::make_unique<engine::RenderContextFrames>(*context, *device, *device->MainSwapchain());
    }
    void TearDown() override {
        frames.reset();
        if (context) context->Dispose();
        context.reset();
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }
    // One frame with the quad at x0; true when drawn.
    bool Show(float x0, bool capture = false) {
        if (capture) device->MainSwapchain()->CaptureNextPresent();
        frames->BeginFrame({frameId, frameId}, engine::FrameTarget::Main, true);
        ++frameId;
        std::array<QuadVertex, 4> v{};
        const float xs[4] = {x0, x0 + 8, x0, x0 + 8}, ys[4] = {0, 0, Size, Size};
        for (int i = 0; i < 4; ++i)
            v[static_cast<std::size_t>(i)] =
                QuadVertex{xs[i], ys[i], static_cast<float>(i & 1), static_cast<float>(i >> 1), 1, 0, 0, 1};
        context->MainBatch().PushQuad(v, context->WhiteTexture(), context->WhiteTexture(), {0, 0}, BlendMode::Alpha,
                                      FilterMode::Linear);
        frames->ResolveGlyphs();
        frames->EndFrame();
        const bool skipped = frames->FrameSkipped();
        frames->Present();
        return !skipped;
    }
    void ExpectQuadAt(std::uint32_t x0, const char* when) {
        const Image& image = *device->MainSwapchain()->CapturedFrame();
        for (std::uint32_t x = 0; x < Size; ++x) {
            const bool inside = x >= x0 && x < x0 + 8;
            EXPECT_EQ(image.PixelAt(x, 16), inside ? 0xFF0000FFu : 0x000000FFu) << when << ", column " << x;
        }
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
    std::unique_ptr<RenderContext> context;
    std::unique_ptr<engine::RenderContextFrames> frames;
    std::int64_t frameId = 0;
};

TEST_P(FrameSkipPicture, ACaptureAfterSkippedFramesShowsTheSceneAsItStands) {
    EXPECT_TRUE(Show(4));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Show(4)) << i;
    EXPECT_TRUE(Show(4, true));
    ExpectQuadAt(4, "still");
    EXPECT_TRUE(Show(20)) << "moved";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Show(20)) << i;
    EXPECT_TRUE(Show(20, true));
    ExpectQuadAt(20, "moved, then still");
}

INSTANTIATE_TEST_SUITE_P(Backends, FrameSkipPicture, AllBackends(), BackendName);

} // namespace
} // namespace kv::graphics
