// The cube drawn on the GL backends. The camera sits at the cube's centre looking along +z, so the screen's centre
// shows the face that the centre ray reaches after the cube's rotation: for the ray (0, 0, 1) and the world matrix
// W (rotation only), the object-space direction is (0, 0, 1) x W^T, the third column of W; the shader samples the
// cube map towards (-x, y, z) of it.
#include "graphics/items/Cube.h"

#include "graphics/RenderTestSupport.h"
#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "platform/gpu/GlGraphicsDevice.h"
#include "platform/imaging/PngEncoder.h"
#include "support/TempFolder.h"
#include "support/GpuTestDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace kv::graphics {
namespace {

using namespace kv::platform;

// Faces in cube-map order +X, -X, +Y, -Y, +Z, -Z.
constexpr std::array<std::uint32_t, 6> FaceColors{0xFF0000FF, 0x00FF00FF, 0x0000FFFF,
                                                  0xFFFF00FF, 0xFF00FFFF, 0x00FFFFFF};

// An 8×8 face of one colour; a marked face has its top-left quarter white, to show which way up it is drawn.
std::string FacePng(std::uint32_t rgba, bool marked) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t c = marked && x < 4 && y < 4 ? 0xFFFFFFFF : rgba;
            pixels.insert(pixels.end(), {std::uint8_t(c >> 24), std::uint8_t(c >> 16), std::uint8_t(c >> 8), 255});
        }
    std::vector<std::byte> png = EncodePng(8, 8, pixels, 32);
    return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

class CubeGl : public ::testing::TestWithParam<GraphicsBackend> {
protected:
    static constexpr std::uint32_t Width = 64, Height = 48;
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("cube", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width, Height,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        device = CreateTestDevice(GraphicsDeviceOptions{},
                                        SwapchainDescription{{window}, Width, Height, std::nullopt, false, false}, GetParam());
        std::filesystem::create_directories(folder.Path() / "content");
        for (std::size_t i = 0; i < 6; ++i) {
            faces.push_back("face" + std::to_string(i) + ".png");
            folder.Write("content/" + faces.back(), FacePng(FaceColors[i], i == 4));
        }
        content = std::make_unique<content::ContentManager>((folder.Path() / "content").string(),
                                                             std::make_unique<content::ImagingTextureLoader>(*device));
        render = std::make_unique<RenderContext>(nullptr, fakes::Profile(Width, Height), *device, *device->MainSwapchain(),
                                                 nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        if (render) render->Dispose();
        render.reset();
        content.reset();
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }
    const platform::Image& Draw(Cube& cube) {
        render->BeginFrame({0, 0}, render->SwapchainTarget(), true);
        cube.Render(*render, render->MainBatch());
        render->ResolveGlyphs();
        render->EndFrame();
        device->MainSwapchain()->CaptureNextPresent();
        device->SwapBuffers(*device->MainSwapchain());
        return *device->MainSwapchain()->CapturedFrame();
    }
    // Captures for a person to look at, into the folder KV_TEST_CAPTURES names.
    void Save(const platform::Image& image, const std::string& name) {
        const char* folder = std::getenv("KV_TEST_CAPTURES");
        if (!folder) return;
        std::vector<std::byte> png = EncodePng(image.Width, image.Height, image.Pixels, std::size_t{image.Width} * 4);
        std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
    testing::TempFolder folder;
    std::vector<std::string> faces;
    std::unique_ptr<content::ContentManager> content;
    std::unique_ptr<RenderContext> render;
};

bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 3) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

TEST_P(CubeGl, TheCentreShowsTheFaceTheRotationTurnsToTheCamera) {
    Cube cube(engine::EntityId("cube", 1), nullptr, 0, *render, Cube::CreateCubemap(*render, *content, faces), faces);
    struct Case {
        Vector3 Rotation;
        std::size_t Face; // third column of W, mirrored in x
    };
    const Case cases[] = {
        {{0, 0, 0}, 4},   // (0, 0, 1): +Z
        {{0, 90, 0}, 0},  // (-1, 0, 0) -> +X
        {{0, 180, 0}, 5}, // (0, 0, -1): -Z
        {{0, -90, 0}, 1}, // (1, 0, 0) -> -X
        {{90, 0, 0}, 2},  // (0, 1, 0): +Y
        {{-90, 0, 0}, 3}, // (0, -1, 0): -Y
    };
    const char* backend = GetParam() == GraphicsBackend::OpenGL ? "gl" : "gles";
    cube.ItemTransform.Rotation = {20, 35, 0};
    Save(Draw(cube), std::string("cube-") + backend + "-turned.png");
    for (const Case& c : cases) {
        cube.ItemTransform.Rotation = c.Rotation;
        const platform::Image& frame = Draw(cube);
        Save(frame, std::string("cube-") + backend + "-" + std::to_string(int(c.Rotation.X)) + "-" +
                        std::to_string(int(c.Rotation.Y)) + ".png");
        const std::uint32_t centre = frame.PixelAt(Width / 2 + 6, Height / 2 + 6);
        EXPECT_TRUE(Near(centre, FaceColors[c.Face]))
            << c.Rotation.X << "," << c.Rotation.Y << ": " << std::hex << centre;
    }

    // Unturned, the screen shows the middle of the +Z face (60 degrees high, 4:3): s from 0.115 to 0.885 and t from
    // 0.21 to 0.79, s growing to the right and t downwards, so its marked quarter fills the top-left of the screen.
    cube.ItemTransform.Rotation = {0, 0, 0};
    const platform::Image& upright = Draw(cube);
    Save(upright, std::string("cube-") + backend + "-upright.png");
    EXPECT_TRUE(Near(upright.PixelAt(12, 8), 0xFFFFFFFF)) << std::hex << upright.PixelAt(12, 8);
    EXPECT_TRUE(Near(upright.PixelAt(52, 8), FaceColors[4])) << std::hex << upright.PixelAt(52, 8);
    EXPECT_TRUE(Near(upright.PixelAt(12, 40), FaceColors[4])) << std::hex << upright.PixelAt(12, 40);

    // Half opacity: the premultiplied sample over the black clear is half the face's colour.
    cube.Color.W = 0.5f;
    const platform::Image& faded = Draw(cube);
    EXPECT_TRUE(Near(faded.PixelAt(52, 40), 0x800080FF)) << std::hex << faded.PixelAt(52, 40);
    cube.Dispose();
}

INSTANTIATE_TEST_SUITE_P(Backends, CubeGl, AllBackends(), BackendName);

} // namespace
} // namespace kv::graphics
