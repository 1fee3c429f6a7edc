// The render context on the GL backends: quads through the embedded quad shaders, kept content without clearing.
#include "graphics/RenderTestSupport.h"

#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "platform/gpu/GlGraphicsDevice.h"
#include "platform/imaging/PngEncoder.h"
#include "support/TempFolder.h"
#include "support/GpuTestDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace kv::graphics {
namespace {

using namespace kv::platform;

class GlRenderContextTest : public ::testing::TestWithParam<GraphicsBackend> {
protected:
    static constexpr std::uint32_t Size = 32;

    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("render", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Size, Size,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        device = CreateTestDevice(GraphicsDeviceOptions{}, SwapchainDescription{{window}, Size, Size, std::nullopt, false, false},
                                        GetParam());
        context = std::make_unique<RenderContext>(nullptr, fakes::Profile(Size, Size), *device, *device->MainSwapchain(),
                                                  nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        if (context) context->Dispose();
        context.reset();
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }

    void Quad(float x0, float x1, Vector4 color) {
        std::array<QuadVertex, 4> v{};
        const float xs[4] = {x0, x1, x0, x1}, ys[4] = {0, 0, Size, Size};
        for (int i = 0; i < 4; ++i)
            v[static_cast<std::size_t>(i)] = QuadVertex{xs[i], ys[i], static_cast<float>(i & 1), static_cast<float>(i >> 1),
                                                        color.X, color.Y, color.Z, color.W};
        context->MainBatch().PushQuad(v, context->WhiteTexture(), context->WhiteTexture(), {0, 0}, BlendMode::Alpha,
                                      FilterMode::Linear);
    }
    const Image& Present() {
        device->MainSwapchain()->CaptureNextPresent();
        device->SwapBuffers(*device->MainSwapchain());
        return *device->MainSwapchain()->CapturedFrame();
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
    std::unique_ptr<RenderContext> context;
};

TEST_P(GlRenderContextTest, QuadsDrawAndAFrameWithoutClearingKeepsThePreviousPicture) {
    context->BeginFrame({0, 0}, context->SwapchainTarget(), true);
    Quad(0, Size, {1, 0, 0, 1});
    context->ResolveGlyphs();
    context->EndFrame();
    const Image& first = Present();
    EXPECT_EQ(first.PixelAt(1, 1), 0xFF0000FFu);
    EXPECT_EQ(first.PixelAt(30, 30), 0xFF0000FFu);

    context->BeginFrame({1, 1}, context->SwapchainTarget(), false);
    Quad(0, Size / 2, {0, 1, 0, 1});
    context->EndFrame();
    const Image& second = Present();
    EXPECT_EQ(second.PixelAt(2, 16), 0x00FF00FFu);
    EXPECT_EQ(second.PixelAt(28, 16), 0xFF0000FFu) << "the right half keeps the first frame";

    context->BeginFrame({2, 2}, context->SwapchainTarget(), true);
    context->EndFrame();
    EXPECT_EQ(Present().PixelAt(16, 16), 0x000000FFu);
}

// The icon's layer comes from the third texture coordinate: each frame shows its own picture, at its pixel size.
TEST_P(GlRenderContextTest, TheIconShowsTheLayerOfItsFrame) {
    testing::TempFolder folder;
    for (std::uint8_t frame = 1; frame <= 2; ++frame) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 8 * 8; ++i)
            pixels.insert(pixels.end(), {std::uint8_t(frame == 1 ? 255 : 0), std::uint8_t(frame == 2 ? 255 : 0), 0, 255});
        std::vector<std::byte> png = EncodePng(8, 8, pixels, 32);
        folder.Write("icon" + std::to_string(frame) + ".png",
                     std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }
    content::ContentManager content(folder.Path().string(), std::make_unique<content::ImagingTextureLoader>(*device));
    engine::GameProfile profile = fakes::Profile(Size, Size);
    profile.IconPathPatterns.WaitLine = {"icon%d.png", 2};
    context->Dispose();
    context = std::make_unique<RenderContext>(nullptr, profile, *device, *device->MainSwapchain(), &content, nullptr,
                                              nullptr);
    Icon& icon = *context->Icons().WaitLine;

    for (std::uint32_t frame : {0u, 1u}) {
        icon.Frame = frame;
        context->BeginFrame({frame, frame}, context->SwapchainTarget(), true);
        icon.Draw(*context, {4, 4});
        context->EndFrame();
        const Image& image = Present();
        EXPECT_EQ(image.PixelAt(5, 5), frame == 0 ? 0xFF0000FFu : 0x00FF00FFu) << "frame " << frame;
        EXPECT_EQ(image.PixelAt(11, 11), frame == 0 ? 0xFF0000FFu : 0x00FF00FFu) << "frame " << frame;
        EXPECT_EQ(image.PixelAt(13, 13), 0x000000FFu) << "frame " << frame;
        EXPECT_EQ(image.PixelAt(2, 2), 0x000000FFu) << "frame " << frame;
    }
    context->Dispose();
    context.reset();
    content.Dispose();
}

INSTANTIATE_TEST_SUITE_P(Backends, GlRenderContextTest, AllBackends(), BackendName);

} // namespace
} // namespace kv::graphics
