// The same fixture games, input and frames on OpenGL and on Vulkan give the same captures, every pixel within a
// small per-channel tolerance (the two software rasterisers may round a filtered sample differently), and the
// Vulkan runs are clean under the validation layer.
#include "support/PlayRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kv::testing {
namespace {

struct Scene {
    const char* Game;
    PlayOptions Options;
};

class SamePictures : public ::testing::TestWithParam<Scene> {};

TEST_P(SamePictures, OnVulkanAsOnOpenGL) {
    constexpr int Tolerance = 2;
    const Scene& scene = GetParam();
    PlayResult results[2];
    const char* backends[2] = {"OpenGL", "Vulkan"};
    for (int i = 0; i < 2; ++i) {
        PlayGame game(scene.Game);
        game.SetBackend(backends[i]);
        results[i] = game.Run(scene.Options);
        ASSERT_EQ(results[i].ExitCode, 0) << backends[i] << ": " << results[i].Stderr;
    }
    EXPECT_EQ(results[1].Stderr.find("Vulkan validation"), std::string::npos) << results[1].Stderr;
    EXPECT_EQ(results[1].Stderr.find("Vulkan is not available"), std::string::npos) << results[1].Stderr;
    EXPECT_EQ(results[0].Stdout, results[1].Stdout);
    for (std::int64_t frame : scene.Options.Captures) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const PlayImage& gl = results[0].Capture(frame);
        const PlayImage& vk = results[1].Capture(frame);
        ASSERT_EQ(gl.Width, vk.Width);
        ASSERT_EQ(gl.Height, vk.Height);
        ASSERT_EQ(gl.Pixels.size(), vk.Pixels.size());
        int worst = 0;
        std::size_t worstAt = 0, differing = 0;
        for (std::size_t i = 0; i < gl.Pixels.size(); ++i) {
            int d = std::abs(static_cast<int>(gl.Pixels[i]) - static_cast<int>(vk.Pixels[i]));
            if (d > Tolerance) ++differing;
            if (d > worst) {
                worst = d;
                worstAt = i;
            }
        }
        const std::size_t pixel = worstAt / 4;
        EXPECT_LE(worst, Tolerance) << differing << " channels differ by more; the worst at (" << pixel % gl.Width
                                    << ", " << pixel / gl.Width << "): " << gl.PixelAt(pixel % gl.Width, pixel / gl.Width)
                                    << " on OpenGL, " << vk.PixelAt(pixel % vk.Width, pixel / vk.Width) << " on Vulkan";
    }
}

// Sprites and their layout, fades, blends, masks and transitions, revealed dialogue with its icon, choices under the
// mouse, and the turning cube.
INSTANTIATE_TEST_SUITE_P(
    Backends, SamePictures,
    ::testing::Values(Scene{"sprites-layout", PlayOptions().WithFrames(3).WithCaptures({0, 2})},
                      Scene{"sprites-effects", PlayOptions().WithFrames(121).WithCaptures({0, 15, 25, 120})},
                      Scene{"dialogue", PlayOptions()
                                            .WithFrames(200)
                                            .WithInput("60 key Space\n100 key Space\n160 key Space\n")
                                            .WithCaptures({3, 8, 50, 90, 140})},
                      Scene{"choices-menu", PlayOptions()
                                                .WithFrames(14)
                                                .WithInput("3 move 55 45\n5 move 30 45\n8 click 30 45\n")
                                                .WithCaptures({4, 7, 8})},
                      Scene{"choices-cube", PlayOptions().WithFrames(80).WithCaptures({2, 75})}),
    [](const auto& info) {
        std::string name = info.param.Game;
        std::erase(name, '-');
        return name;
    });

} // namespace
} // namespace kv::testing
