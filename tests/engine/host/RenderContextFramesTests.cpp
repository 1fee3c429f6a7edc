#include "engine/host/RenderContextFrames.h"

#include "graphics/RenderTestSupport.h"
#include "graphics/RenderTexture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <variant>

namespace kv::engine {
namespace {

using namespace kv::platform;

TEST(RenderContextFrames, FramesGoToTheirTargetsCapturesAreCopiedAndPresentSwaps) {
    graphics::fakes::RenderFixture f(false);
    graphics::RenderContext& render = *f.context;
    RenderContextFrames frames(render, f.device, *f.device.MainSwapchain());

    frames.BeginFrame({0, 0}, FrameTarget::Main, true);
    frames.ResolveGlyphs();
    frames.EndFrame();
    frames.BeginFrame({0, 0}, FrameTarget::Capture, true);
    frames.EndFrame();
    auto primaries = [&] {
        std::vector<Framebuffer*> targets;
        for (const RecordedSubmission& s : f.device.Submissions())
            if (s.ListName == "Draw commands (primary)")
                targets.push_back(std::get<SetFramebufferCommand>(s.Commands.at(0)).Target);
        return targets;
    };
    EXPECT_THAT(primaries(), ::testing::ElementsAre(&render.SwapchainTarget().Framebuffer(),
                                                    &render.CaptureTarget().Framebuffer()));

    graphics::RenderTexture destination(graphics::PooledTexture::Rent(render.OffscreenTexturePool()));
    f.device.ClearLog();
    frames.CopyCaptureTo(destination);
    const std::vector<RecordedSubmission> copies = f.device.Submissions();
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(copies[0].Commands.size(), 1u);
    const auto& copy = std::get<CopyTextureCommand>(copies[0].Commands[0]);
    EXPECT_EQ(copy.Source, &render.CaptureTarget().ColorTexture());
    EXPECT_EQ(copy.Destination, &destination.Texture());
    EXPECT_EQ(render.CommandListPool().IdleCount(), 2u); // the list went back to the pool

    f.device.ClearLog();
    frames.Present();
    const std::vector<std::string> log = f.device.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_THAT(log.back(), ::testing::HasSubstr("SwapBuffers"));
}

} // namespace
} // namespace kv::engine
