// The render context on the GL backends: quads through the embedded quad shaders, kept content without clearing.
#include "graphics/RenderTestSupport.h"

#include "platform/gpu/GlGraphicsDevice.h"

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
        device = CreateGlGraphicsDevice(GraphicsDeviceOptions{}, SwapchainDescription{{window}, Size, Size, std::nullopt, false, false},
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

INSTANTIATE_TEST_SUITE_P(Backends, GlRenderContextTest, ::testing::Values(GraphicsBackend::OpenGL, GraphicsBackend::OpenGLES),
                         [](const auto& info) { return std::string(ToString(info.param)); });

} // namespace
} // namespace kv::graphics
