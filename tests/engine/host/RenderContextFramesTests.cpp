/*
 * Drives frame handling against a recording fake device and reads back commands, log lines and
 * step order instead of pixels. A frame runs from BeginFrame to EndFrame; items are prepared, then
 * drawn, in between, while copying the capture and presenting come after the frames are closed.
 * Test items act as probes: they push each call into a vector owned by the test, so the order of
 * entries is itself the result. The last test runs a whole engine loop, because only there does a
 * real game context reach the items.
 */
#include "engine/host/RenderContextFrames.h"

#include "engine/process/GameProcess.h"
#include "engine/support/VmLoop.h"
#include "graphics/RenderContext.h"
#include "graphics/RenderTestSupport.h"
#include "graphics/RenderItem2D.h"
#include "graphics/RenderTexture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace kv::engine {
namespace {

using namespace kv::platform;

TEST(RenderContextFrames, FramesGoToTheirTargetsCapturesAreCopiedAndPresentSwaps) {
    graphics::fakes::RenderFixture f(false);
    graphics::RenderContext& render = *f.context;
    RenderContextFrames frames(render, f.device, *f.device.MainSwapchain(), nullptr);

    frames.BeginFrame({0, 0}, FrameTarget::Main, true);
    frames.ResolveGlyphs();
    frames.EndFrame();
    frames.BeginFrame({0, 0}, FrameTarget::Capture, true);
    frames.EndFrame();
    // Submissions with other list names are skipped. at(0) and std::get throw if a primary list is
    // empty or starts with another command, so this also demands that binding the framebuffer
    // comes first.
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
    // Drops the submissions of the two frames above, so the count of one below covers the copy
    // alone.
    f.device.ClearLog();
    frames.CopyCaptureTo(destination);
    const std::vector<RecordedSubmission> copies = f.device.Submissions();
    // These two checks are ASSERTs because the next lines index into the vectors; a mere EXPECT
    // would go on and read past the end.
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

// A flat item that logs each frame step it is given.
class StepItem final : public graphics::RenderItem2D {
public:
    // Base classes are initialised before members, so EntityId reads path before the move empties
    // it. The log is held by reference and must outlive the item.
    StepItem(std::string path, std::vector<std::string>& log, std::int32_t priority)
        : RenderItem2D(EntityId(path, 1), nullptr, priority), name_(std::move(path)), log_(log) {}
    EntityKind Kind() const override { return EntityKind::Sprite; }
    graphics::SizeF GetSize(graphics::RenderContext*) const override { return {4, 4}; }
    void Update(graphics::RenderContext* render, float ms, bool ready) override {
        // The cast drops the fraction, so 16 ms is logged as "update 16" and not as "update
        // 16.000000".
        log_.push_back(name_ + " update " + std::to_string(static_cast<int>(ms)) + (ready ? " ready" : ""));
        RenderItem2D::Update(render, ms, ready);
    }
    void Prepare(GameContext*) override { log_.push_back(name_ + " prepare"); }
    void Layout(graphics::RenderContext& render) override {
        log_.push_back(name_ + " layout");
        RenderItem2D::Layout(render);
    }

protected:
    void RenderCore(graphics::RenderContext& render, graphics::DrawBatch& batch) override {
        // Batches are compared by address: "draw main" means the item was handed the context's own
        // main batch, not an equal one.
        log_.push_back(name_ + (&batch == &render.MainBatch() ? " draw main" : " draw other"));
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST(RenderContextFrames, ItemsAreSteppedOneAtATimeAndOnlyTheSortedOnesDraw) {
    graphics::fakes::RenderFixture f(false);
    RenderContextFrames frames(*f.context, f.device, *f.device.MainSwapchain(), nullptr);
    std::vector<std::string> log;
    StepItem a("a", log, 0), b("b", log, 1), hidden("h", log, 2);
    graphics::RenderItem* const sorted[] = {&a, &b};
    graphics::RenderItem* const unsorted[] = {&hidden};

    frames.BeginFrame({0, 0}, FrameTarget::Main, true);
    // Each item finishes update, prepare and layout before the next one starts, sorted items
    // first. That gives 3 x 3 = 9 entries; RenderItems then adds two draws and LayoutItems two
    // more layouts, 13 in all. The item "h" is in neither later call, so it is stepped but never
    // drawn.
    frames.PrepareItems(sorted, unsorted, 16, true);
    frames.RenderItems(sorted);
    frames.LayoutItems(sorted);
    frames.EndFrame();
    EXPECT_THAT(log, ::testing::ElementsAre("a update 16 ready", "a prepare", "a layout", "b update 16 ready",
                                            "b prepare", "b layout", "h update 16 ready", "h prepare", "h layout",
                                            "a draw main", "b draw main", "a layout", "b layout"));
}

// The tick hands each item's preparation the game context that runs it.
TEST(RenderContextFrames, ItemsArePreparedWithTheGameContext) {
    class PreparedItem final : public graphics::RenderItem2D {
    public:
        PreparedItem(EntityId id, Entity* parent, std::vector<GameContext*>& seen)
            : RenderItem2D(std::move(id), parent, 0), seen_(seen) {}
        EntityKind Kind() const override { return EntityKind::Sprite; }
        graphics::SizeF GetSize(graphics::RenderContext*) const override { return {4, 4}; }
        void Prepare(GameContext* game) override { seen_.push_back(game); }

    private:
        std::vector<GameContext*>& seen_;
    };
    testing::VmLoop loop("WaitKey();\n", "", "", [](testing::VmLoop&, StartupServices& services) {
        services.CreateRenderContext = [](const RenderContextParts& parts) {
            // The parts arrive as const, so the profile is copied before the design size is cut to
            // 96 x 64.
            GameProfile profile = parts.Profile;
            profile.DesignWidth = 96;
            profile.DesignHeight = 64;
            return std::make_shared<graphics::RenderContext>(&parts.Window, profile, parts.Device,
                                                             parts.Swapchain, parts.Content, parts.Rasterizer,
                                                             parts.SystemVariables);
        };
    });
    std::vector<GameContext*> seen;
    World& world = loop.context->MainProcess()->World();
    // The resolved target supplies both the id and the parent the item's constructor needs; the
    // ASSERT stops the test before an empty result is dereferenced.
    auto target = world.ResolveForCreate(1, "item");
    ASSERT_TRUE(target);
    world.Add(std::make_unique<PreparedItem>(target->Id, target->Parent, seen), world.RenderItems(), true);
    loop.Tick();
    // The number of Prepare calls in a tick is left open: one is enough, and the first must carry
    // the loop's own context.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), loop.context.get());
}

} // namespace
} // namespace kv::engine
