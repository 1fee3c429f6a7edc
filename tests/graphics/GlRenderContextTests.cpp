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

// A texture of the given size whose rows above `split` are (r, 0, 0, 255) and the rest (0, 0, 0, 255): as a mask,
// opaque above the split and clear below it.
std::unique_ptr<Texture> SplitMask(GraphicsDevice& device, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t split) {
    ResourceFactory& factory = device.ResourceFactory();
    std::unique_ptr<Texture> staging = factory.CreateTexture(
        TextureDescription::Texture2D(width, height, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging));
    MappedResource mapped = device.Map(*staging, MapMode::Write, 0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            auto* p = reinterpret_cast<std::uint8_t*>(mapped.Data) + y * mapped.RowPitch + x * 4;
            p[0] = y < split ? 255 : 0;
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    device.Unmap(*staging, 0);
    std::unique_ptr<Texture> texture = factory.CreateTexture(
        TextureDescription::Texture2D(width, height, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled));
    auto commands = factory.CreateCommandList();
    commands->Begin();
    commands->CopyTexture(*staging, *texture);
    commands->End();
    device.SubmitCommands(*commands);
    device.WaitForIdle();
    return texture;
}

// The window has the design size, so the frame goes straight into it. The left half is an unmasked red quad; the
// right half a green quad under a mask 16 wide placed at (16, 0), opaque in its top 8 rows only: green covers
// (16..31, 0..7) and the rest of the right half stays the clear black. A mask read from the window's bottom-up rows
// would put the green at the bottom instead. The swapchain's texture, read in the frame, holds the same picture
// with row 0 at the top.
TEST_P(GlRenderContextTest, AMaskedAndAnUnmaskedQuadDrawIntoTheWindowAndTheSwapchainTextureReadsTheSame) {
    std::unique_ptr<Texture> mask = SplitMask(*device, Size / 2, Size, 8);
    context->BeginFrame({0, 0}, context->SwapchainTarget(), true);
    Quad(0, Size / 2, {1, 0, 0, 1});
    std::array<QuadVertex, 4> v{};
    const float xs[4] = {Size / 2, Size, Size / 2, Size}, ys[4] = {0, 0, Size, Size};
    for (int i = 0; i < 4; ++i)
        v[static_cast<std::size_t>(i)] = QuadVertex{xs[i], ys[i], static_cast<float>(i & 1), static_cast<float>(i >> 1),
                                                    0, 1, 0, 1};
    context->MainBatch().PushQuad(v, context->WhiteTexture(), *mask, {Size / 2, 0}, BlendMode::Alpha,
                                  FilterMode::Point);
    context->ResolveGlyphs();
    context->EndFrame();

    auto commands = device->CreateCommandList();
    commands->Begin();
    Texture& staging = context->SwapchainTarget().CopyToStaging(*commands, device->ResourceFactory());
    commands->End();
    device->SubmitCommands(*commands);
    device->WaitForIdle();
    const Image& frame = Present();

    MappedResource mapped = device->Map(staging, MapMode::Read, 0);
    auto texel = [&](std::uint32_t x, std::uint32_t y) { // B8G8R8A8 as 0xRRGGBBAA
        const auto* p = reinterpret_cast<const std::uint8_t*>(mapped.Data) + y * mapped.RowPitch + x * 4;
        return std::uint32_t{p[2]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 8 | p[3];
    };
    struct Expected {
        std::uint32_t X, Y, Rgba;
    };
    for (const Expected& e : {Expected{0, 0, 0xFF0000FFu}, Expected{15, 31, 0xFF0000FFu}, Expected{16, 0, 0x00FF00FFu},
                              Expected{31, 7, 0x00FF00FFu}, Expected{16, 8, 0x000000FFu}, Expected{31, 31, 0x000000FFu}}) {
        EXPECT_EQ(frame.PixelAt(e.X, e.Y), e.Rgba) << "window (" << e.X << ", " << e.Y << ")";
        EXPECT_EQ(texel(e.X, e.Y), e.Rgba) << "texture (" << e.X << ", " << e.Y << ")";
    }
    device->Unmap(staging, 0);
    context->ForgetResource(*mask);
}

// A present asked to be preserved leaves its picture for a frame that draws without clearing: the right half of
// the second frame is still the first frame's blue, the left half the second's green.
TEST_P(GlRenderContextTest, APreservedPresentKeepsItsPictureUnderTheNextFrame) {
    context->BeginFrame({0, 0}, context->SwapchainTarget(), true);
    Quad(0, Size, {0, 0, 1, 1});
    context->ResolveGlyphs();
    context->EndFrame();
    device->MainSwapchain()->PreserveNextPresent();
    EXPECT_EQ(Present().PixelAt(20, 20), 0x0000FFFFu);

    context->BeginFrame({1, 1}, context->SwapchainTarget(), false);
    Quad(0, Size / 2, {0, 1, 0, 1});
    context->EndFrame();
    const Image& second = Present();
    EXPECT_EQ(second.PixelAt(3, 20), 0x00FF00FFu);
    EXPECT_EQ(second.PixelAt(28, 20), 0x0000FFFFu);

    // The frame after draws into the window again and clears as asked.
    context->BeginFrame({2, 2}, context->SwapchainTarget(), true);
    Quad(Size / 2, Size, {1, 1, 1, 1});
    context->EndFrame();
    const Image& third = Present();
    EXPECT_EQ(third.PixelAt(3, 20), 0x000000FFu);
    EXPECT_EQ(third.PixelAt(28, 20), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Backends, GlRenderContextTest, AllBackends(), BackendName);

} // namespace
} // namespace kv::graphics
