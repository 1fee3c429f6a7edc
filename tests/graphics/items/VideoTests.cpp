// The video item on the recording device: when it draws, through which pipeline and with which flag, its size with
// the alpha layout, a hidden movie that still ends, and its audio source going back to the pool.
#include "ItemTestSupport.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "graphics/items/Video.h"
#include "media/AudioContext.h"
#include "media/GpuVideoDevice.h"
#include "media/MediaFiles.h"
#include "media/NullAudioDevice.h"

#include <bit>
#include <set>
#include <chrono>
#include <thread>

namespace kv::graphics {
namespace {

using namespace std::chrono_literals;

struct VideoFixture : fakes::ItemFixture {
    ManualClock clock;
    media::AudioContext audio{std::make_unique<media::NullAudioDevice>(media::AudioParameters{}), 1};

    // A 4:2:0 movie of `frames` flat frames at 25 per second, 8 × 6 (the alpha layout shows 8 × 3).
    std::unique_ptr<Video> Make(int frames = 5, bool alpha = false, bool loop = false, bool awaitFrames = true) {
        auto video = std::make_unique<Video>(engine::EntityId("m", 1), nullptr, 10, *render.context, &audio,
                                             std::make_unique<media::test::MemoryStream>(media::test::MakeY4m(8, 6, frames, 25)),
                                             alpha, clock);
        video->Stream().SetLoop(loop); // as the creator does: before the start
        video->Stream().Start();
        if (!awaitFrames) return video;
        // Every frame decoded before the first tick, so which one is due depends on the clock alone.
        for (int i = 0; i < 4000 && video->Stream().Buffer()->Count() < static_cast<std::uint32_t>(frames); ++i)
            std::this_thread::sleep_for(500us);
        return video;
    }
    // One tick of `ms`: update, layout, then the frame's draws.
    std::vector<platform::RecordedDraw> Tick(Video& video, double ms = 40) {
        clock.AdvanceMilliseconds(ms);
        video.Update(render.context.get(), static_cast<float>(ms), true);
        video.Layout(*render.context);
        return Frame([&](RenderContext& r) { video.Render(r, r.MainBatch()); });
    }
    // The first 4 bytes of the last "EnableAlpha" update recorded on the primary list.
    std::optional<std::array<std::uint32_t, 4>> LastFlag() {
        const platform::DeviceBuffer& flag = render.context->Shaders().Video().EnableAlpha().Buffer();
        std::optional<std::array<std::uint32_t, 4>> found;
        const std::vector<platform::RecordedSubmission> submissions = render.device.Submissions();
        for (const platform::GpuCommand& c : submissions.back().Commands)
            if (const auto* u = std::get_if<platform::UpdateBufferCommand>(&c); u && u->Buffer == &flag) {
                std::array<std::uint32_t, 4> v{};
                std::memcpy(v.data(), u->Data.data(), std::min(u->Data.size(), sizeof v));
                found = v;
            }
        return found;
    }
};

TEST(Video, DrawsFromTheFirstDueFrameWithItsTexturesAndFlag) {
    VideoFixture f;
    auto video = f.Make();
    // Started but not yet updated: no frame has been taken, nothing is drawn.
    video->Layout(*f.render.context);
    EXPECT_TRUE(f.Frame([&](RenderContext& r) { video->Render(r, r.MainBatch()); }).empty());
    EXPECT_FALSE(video->FrameShown());

    auto draws = f.Tick(*video, 0);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(video->FrameShown());
    VideoShaderResources& shaders = f.render.context->Shaders().Video();
    EXPECT_EQ(draws[0].PipelineState, &shaders.GetPipeline(BlendMode::Alpha));
    const media::YCbCrTextures t = video->Stream().Buffer()->GetTextures();
    ASSERT_NE(draws[0].ResourceSets[1], nullptr);
    const auto& bound = draws[0].ResourceSets[1]->Resources();
    ASSERT_EQ(bound.size(), 4u);
    EXPECT_EQ(bound[0], &media::GpuVideoDevice::Native(*t.Luma));
    EXPECT_EQ(bound[1], &media::GpuVideoDevice::Native(*t.Chroma));
    EXPECT_EQ(bound[2], &f.render.device.LinearSampler()); // whatever the item's filter mode
    EXPECT_EQ(f.LastFlag(), (std::array<std::uint32_t, 4>{}));
    // The quad covers the whole frame and its texture range.
    auto v = f.VerticesOf(draws[0]);
    EXPECT_FLOAT_EQ(v[3].X, 8);
    EXPECT_FLOAT_EQ(v[3].Y, 6);
    EXPECT_FLOAT_EQ(v[3].U, 1);
    EXPECT_FLOAT_EQ(v[3].V, 1);

    // Between due frames the last copied frame is drawn again, with no new copy.
    auto copies = [&] {
        std::size_t n = 0;
        for (const platform::RecordedSubmission& s : f.render.device.Submissions())
            for (const platform::GpuCommand& c : s.Commands) n += std::holds_alternative<platform::CopyTextureCommand>(c);
        return n;
    };
    EXPECT_EQ(copies(), 3u) << "luma and two chroma layers";
    EXPECT_EQ(f.Tick(*video, 10).size(), 1u);
    EXPECT_EQ(copies(), 0u);
}

// Every blend mode draws through its own video pipeline; a value beyond the four fails when drawn.
// The first update after the start waits for the decoder's first frame, so frames that run ahead of a decoder still
// opening its stream show the movie from the frame it starts in.
TEST(Video, TheFirstUpdateWaitsForTheFirstDecodedFrame) {
    VideoFixture f;
    auto video = f.Make(5, false, false, false);
    EXPECT_EQ(f.Tick(*video, 0).size(), 1u);
    EXPECT_TRUE(video->FrameShown());
}

TEST(Video, EachBlendModeHasItsPipeline) {
    VideoFixture f;
    auto video = f.Make();
    f.Tick(*video, 0);
    VideoShaderResources& shaders = f.render.context->Shaders().Video();
    std::set<const platform::Pipeline*> seen;
    for (BlendMode mode : {BlendMode::Alpha, BlendMode::Additive, BlendMode::Subtractive, BlendMode::Multiplicative}) {
        video->BlendMode = mode;
        auto draws = f.Tick(*video, 1);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].PipelineState, &shaders.GetPipeline(mode));
        seen.insert(draws[0].PipelineState);
    }
    EXPECT_EQ(seen.size(), 4u);
    video->BlendMode = static_cast<BlendMode>(4);
    try {
        f.Tick(*video, 1);
        FAIL() << "drew with blend mode 4";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ(std::string(e.what()), "Unexpected value of type BlendMode.");
    }
}

TEST(Video, TheAlphaLayoutIsHalfAsTallAndSetsTheFlag) {
    VideoFixture f;
    auto video = f.Make(5, true);
    EXPECT_EQ(video->GetSize(nullptr), (SizeF{8, 3}));
    auto draws = f.Tick(*video, 0);
    ASSERT_EQ(draws.size(), 1u);
    auto v = f.VerticesOf(draws[0]);
    EXPECT_FLOAT_EQ(v[3].Y, 3);
    EXPECT_FLOAT_EQ(v[3].V, 1) << "the texture still runs over the whole frame";
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    EXPECT_EQ(f.LastFlag(), (std::array<std::uint32_t, 4>{one, one, one, one}));
}

// A movie that is never drawn (erased, hidden) still takes its frames, so it ends and waits on it end.
TEST(Video, AMovieNeverDrawnStillEnds) {
    VideoFixture f;
    auto video = f.Make(5);
    EXPECT_FALSE(video->IsIdle());
    for (int i = 0; i < 200 && !video->IsIdle(); ++i) {
        f.clock.AdvanceMilliseconds(40);
        video->Update(f.render.context.get(), 40, true);
        std::this_thread::sleep_for(1ms); // the stream's tasks end on their own threads
    }
    EXPECT_TRUE(video->IsIdle());
    EXPECT_FALSE(video->FrameShown()) << "nothing was ever copied";
    // Ended: nothing is drawn, not even the last frame.
    video->Layout(*f.render.context);
    EXPECT_TRUE(f.Frame([&](RenderContext& r) { video->Render(r, r.MainBatch()); }).empty());
}

TEST(Video, ALoopingMovieNeverEnds) {
    VideoFixture f;
    auto video = f.Make(3, false, true);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(f.Tick(*video).size(), 1u) << i << " playing " << video->Stream().IsPlaying() << " shown "
                                              << video->FrameShown() << " held " << video->Stream().Buffer()->Count();
        std::this_thread::sleep_for(2ms); // the loop's new frames decode
    }
    EXPECT_FALSE(video->IsIdle());
}

TEST(Video, TheAudioSourceGoesBackToThePool) {
    VideoFixture f;
    ASSERT_EQ(f.audio.PoolCount(), 1u);
    // A file that does not open: the error escapes and the rented source is back.
    EXPECT_THROW(Video(engine::EntityId("bad", 1), nullptr, 1, *f.render.context, &f.audio,
                       std::make_unique<media::test::MemoryStream>(std::vector<std::uint8_t>(64, 'x')), false, f.clock),
                 Exception);
    EXPECT_EQ(f.audio.PoolCount(), 1u);
    {
        auto video = f.Make();
        EXPECT_EQ(f.audio.PoolCount(), 0u);
        f.Tick(*video, 0);
        video->Dispose();
        EXPECT_EQ(f.audio.PoolCount(), 1u);
        EXPECT_TRUE(video->IsIdle());
        video->Dispose(); // twice: nothing more
    }
    EXPECT_EQ(f.audio.PoolCount(), 1u);
}

} // namespace
} // namespace kv::graphics
