// The loader on a real GL device: decoded on pool tasks, whose uploads GL runs later on its own thread, and read
// back from the sampled texture.
#include "TempContent.h"
#include "platform/imaging/ImageFiles.h"
#include "platform/support/GlLibraryEnvironment.h"

#include "content/ContentManager.h"
#include "content/GpuTexture.h"
#include "content/ImagingTextureLoader.h"
#include "platform/gpu/GlGraphicsDevice.h"
#include "platform/imaging/PngEncoder.h"
#include "support/GpuTestDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>

namespace kv::content {
namespace {

using namespace kv::platform;

// Gives each test, run once per backend, its own window and device.
class GlTextureLoader : public ::testing::TestWithParam<GraphicsBackend> {
protected:
    void SetUp() override {
        // A failed ASSERT here skips the test body, but TearDown still runs, which is why it
        // checks the window for null.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // SDL needs the OpenGL flag at creation for a window that is to carry a GL context; hidden
        // is enough, as nothing is shown.
        window = SDL_CreateWindow("loader", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 16, 16,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SwapchainDescription description{{window}, 16, 16, std::nullopt, false, false};
        device = CreateTestDevice(GraphicsDeviceOptions{}, description, GetParam());
    }
    void TearDown() override {
        // The device was created on this window's swapchain, so it has to go first.
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }

    // Rows of the texture as 32-bit RGBA, copied through a staging texture on this (the device's) thread.
    std::vector<std::uint8_t> ReadBack(platform::Texture& texture) {
        auto& factory = device->ResourceFactory();
        // The CPU can map a staging texture, so the sampled one is copied into it.
        auto staging = factory.CreateTexture(TextureDescription::Texture2D(
            texture.Width(), texture.Height(), 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging));
        auto fence = factory.CreateFence(false);
        auto list = factory.CreateCommandList();
        list->Begin();
        list->CopyTexture(texture, *staging);
        list->End();
        device->SubmitCommands(*list, fence.get());
        // Submitting does not wait for the copy, so mapping before the fence is signalled could
        // read unfinished pixels.
        EXPECT_TRUE(device->WaitForFence(*fence));
        MappedResource mapped = device->Map(*staging, MapMode::Read);
        std::vector<std::uint8_t> rows;
        // Mapped rows may be padded, so each is found by RowPitch and only its width * 4 bytes are
        // kept, 20 for a width of 5.
        for (std::uint32_t y = 0; y < texture.Height(); ++y) {
            auto* row = reinterpret_cast<const std::uint8_t*>(mapped.Data) + y * mapped.RowPitch;
            rows.insert(rows.end(), row, row + texture.Width() * 4);
        }
        device->Unmap(*staging);
        return rows;
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
};

TEST_P(GlTextureLoader, PoolTaskUploadsArriveUnshifted) {
    // 5 x 3: 20-byte rows, so a pitch of 8 or more bytes of alignment would shift them.
    std::vector<std::uint8_t> pixels;
    // Pixel i is (i, 16 * i, 255 - i, 255). With i up to 14 the second value peaks at 224 and fits
    // a byte, and no two pixels are alike, so a shifted row cannot pass.
    for (std::uint8_t i = 0; i < 15; ++i) pixels.insert(pixels.end(), {i, std::uint8_t(i * 16), std::uint8_t(255 - i), 255});
    // PNG is lossless, so the pixels read back can be compared exactly.
    auto png = EncodePng(RgbaImage{5, 3, pixels});
    testing::TempContent dir;
    dir.Write("a.png", std::string(reinterpret_cast<const char*>(png.data()), png.size()));

    {
        // The loader uses the device, so this scope ends the manager before the device is idled
        // and torn down.
        ContentManager manager(dir.RootString(), std::make_unique<ImagingTextureLoader>(*device));
        TextureSize size;
        // Only requests the texture; it is fetched after ResolveAssets has returned true.
        auto asset = manager.RequestTexture("a.png", size);
        ASSERT_TRUE(asset.has_value());
        while (!manager.ResolveAssets()) std::this_thread::yield();
        auto* texture = dynamic_cast<GpuTexture*>(manager.TryGetTexture(*asset));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(ReadBack(texture->Value()), pixels);
        asset->Dispose();
        manager.Dispose();
    }
    // Lets submitted GPU work finish before TearDown destroys the device.
    device->WaitForIdle();
}

INSTANTIATE_TEST_SUITE_P(Backends, GlTextureLoader, AllBackends(), BackendName);

} // namespace
} // namespace kv::content
