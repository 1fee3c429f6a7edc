/*
 * Runs the GL graphics devices against a small SDL window and checks clearing, presenting and
 * pixel read-back, misuse of command lists and the default swapchain size. The fixture owns the
 * window and the device; a test body creates the device itself, through Create or with its own
 * description, and GetParam picks the flavour. Teardown releases the device before the window it
 * was made on. Two plain tests at the end need no window: they cover refused creation arguments
 * and the backends the platform reports.
 */
#include "platform/gpu/GlGraphicsDevice.h"

#include "common/Errors.h"
#include "support/GpuTestDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace kv::platform {
namespace {

// Both GL flavours on SDL's offscreen driver with Mesa's software rasteriser.
class GlDeviceTest : public ::testing::TestWithParam<GraphicsBackend> {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body but still runs TearDown, which is why that
        // one checks the window for null.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("gl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 64, 48,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }

    std::unique_ptr<GraphicsDevice> Create() {
        SwapchainDescription description{{window}, 64, 48, std::nullopt, false, false};
        return CreateTestDevice(GraphicsDeviceOptions{}, description, GetParam());
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
};

TEST_P(GlDeviceTest, ClearsPresentsAndReadsBack) {
    device = Create();
    EXPECT_EQ(device->BackendType(), GetParam());
    Swapchain* swapchain = device->MainSwapchain();
    ASSERT_NE(swapchain, nullptr);
    EXPECT_EQ(swapchain->Framebuffer().Width(), 64u);
    EXPECT_EQ(swapchain->Framebuffer().Height(), 48u);

    auto commands = device->CreateCommandList();
    // Both colours go through the same list, so Begin must also work after a submission. The
    // capture is requested before SwapBuffers because it applies to the next present; the frame
    // read below comes from the second pass.
    for (RgbaFloat color : {RgbaFloat{1, 0, 0, 1}, RgbaFloat{0, 0.5f, 1, 1}}) {
        commands->Begin();
        commands->SetFramebuffer(swapchain->Framebuffer());
        commands->ClearColorTarget(0, color);
        commands->End();
        device->SubmitCommands(*commands);
        swapchain->CaptureNextPresent();
        device->SwapBuffers(*swapchain);
    }
    const auto& frame = swapchain->CapturedFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width, 64u);
    EXPECT_EQ(frame->Height, 48u);
    for (auto [x, y] : {std::pair{0u, 0u}, {63u, 47u}, {31u, 20u}}) {
        // The value is packed red, green, blue, alpha from the top byte down. Green 0.5 is 127.5
        // of 255, so 127 and 128 both pass.
        std::uint32_t px = frame->PixelAt(x, y);
        EXPECT_EQ(px >> 24, 0u);
        EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 128, 1);
        EXPECT_EQ(px & 0xFFFF, 0xFFFFu);
    }
    EXPECT_THROW(frame->PixelAt(64, 0), IndexOutOfRangeException);
}

TEST_P(GlDeviceTest, MisuseOfCommandListsIsReported) {
    device = Create();
    auto commands = device->CreateCommandList();
    EXPECT_THROW(commands->ClearColorTarget(0, {}), InvalidOperationException); // not begun
    commands->Begin();
    EXPECT_THROW(commands->ClearColorTarget(0, {}), InvalidOperationException); // no framebuffer
    commands->SetFramebuffer(device->MainSwapchain()->Framebuffer());
    // The swapchain framebuffer has one colour target, so index 1 is out of range.
    EXPECT_THROW(commands->ClearColorTarget(1, {}), ArgumentOutOfRangeException);
    EXPECT_THROW(device->SubmitCommands(*commands), InvalidOperationException); // still recording
}

TEST_P(GlDeviceTest, SwapchainWithoutASizeTakesTheWindows) {
    SwapchainDescription description{{window}, 0, 0, std::nullopt, false, false};
    device = CreateTestDevice(GraphicsDeviceOptions{}, description, GetParam());
    EXPECT_EQ(device->MainSwapchain()->Framebuffer().Width(), 64u);
    EXPECT_EQ(device->MainSwapchain()->Framebuffer().Height(), 48u);
}

INSTANTIATE_TEST_SUITE_P(Backends, GlDeviceTest, AllBackends(), BackendName);

TEST(GlDevice, RejectsOtherBackends) {
    EXPECT_THROW(CreateGlGraphicsDevice({}, {}, GraphicsBackend::Vulkan), ArgumentException);
    // With an accepted backend, the same empty description fails as a null argument.
    EXPECT_THROW(CreateGlGraphicsDevice({}, {}, GraphicsBackend::OpenGL), ArgumentNullException);
}

TEST(GpuBackends, PlatformDefault) {
    EXPECT_TRUE(IsBackendSupported(GraphicsBackend::OpenGL));
    EXPECT_TRUE(IsBackendSupported(GraphicsBackend::OpenGLES));
    EXPECT_FALSE(IsBackendSupported(GraphicsBackend::Direct3D11));
    EXPECT_FALSE(IsBackendSupported(GraphicsBackend::Metal));
    EXPECT_EQ(PlatformDefaultBackend(), IsBackendSupported(GraphicsBackend::Vulkan) ? GraphicsBackend::Vulkan
                                                                                    : GraphicsBackend::OpenGL);
}

} // namespace
} // namespace kv::platform
