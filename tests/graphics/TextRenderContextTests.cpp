// The text renderer on the recording device: one instance per visible glyph, outline draws beneath the text.
#include "graphics/RenderTestSupport.h"
#include "graphics/TextRenderContext.h"

#include "common/Clock.h"
#include "common/Errors.h"
#include "platform/async/ThreadPool.h"
#include "text/FontData.h"
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <tuple>
#include <utility>
#include <algorithm>

namespace kv::graphics {
namespace {

using namespace kv::platform;

// The name and style under which the font file loaded by the fixture is looked up; a mismatch
// would make `GetFont` and the layouts miss it.
const text::FontFaceKey kGothic{"VL Gothic", text::FontStyle::Regular};

// Builds a white run at the size that `Entry` uses for its lookups, so the two sizes must change
// together. The outline colour is set together with the flag.
text::TextRun MakeRun(std::u16string s, bool outline = false) {
    text::TextRun run;
    run.Text = text::TextSlice(std::move(s));
    run.Font = kGothic;
    run.Size = text::PtFontSize(1600);
    run.TextColor = {1, 1, 1, 1};
    if (outline) {
        run.Flags = text::TextRunFlags::HasOutline;
        run.OutlineColor = {0, 0, 0, 1};
    }
    return run;
}

// Holds a real rasteriser and a render context on the recording device. A test lays out runs,
// calls `Prepare`, renders, reads the instances while the frame is open, then ends the frame and
// reads the recorded draws.
class TextRenderTest : public ::testing::Test {
protected:
    TextRenderTest() : pool(2), rasterizer(pool, 2), device(RecordingDeviceOptions{GraphicsBackend::OpenGL, 1, 64, 48}) {
        // `Get` waits for the load, so the font is there before a test lays out its first run.
        rasterizer.AddFontAsync("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf").Get();
        context = std::make_unique<RenderContext>(nullptr, fakes::Profile(64, 48), device, *device.MainSwapchain(),
                                                  nullptr, &rasterizer, nullptr);
    }
    ~TextRenderTest() override { context->Dispose(); }

    TextRenderContext& Text() { return *context->TextRenderer(); }
    // The range counts glyph runs, not glyphs, and its end is exclusive: two runs give {0, 2}.
    GlyphRunRange All(const text::TextLayout& layout) {
        return {0, static_cast<std::uint32_t>(layout.GlyphRuns().size())};
    }
    // Opens a frame and leaves it open, so the caller has to end it. Glyphs are requested before
    // they are resolved, because resolving is what makes the requested bitmaps ready for `Render`.
    void Prepare(text::TextLayout& layout) {
        context->BeginFrame({0, 0}, context->SwapchainTarget(), true);
        Text().RequestGlyphs(layout);
        context->ResolveGlyphs();
    }
    // Gives the draws of the first matching submission since the log was last cleared, so it suits
    // tests that end one frame. Without such a submission the result is empty.
    std::vector<RecordedDraw> PrimaryDraws() {
        for (const RecordedSubmission& s : device.Submissions())
            if (s.ListName == "Draw commands (primary)") return s.Draws;
        return {};
    }
    // `at` throws for a glyph that was not requested at this size, so call this after the layout's
    // glyphs have been requested.
    const text::GlyphCacheEntry& Entry(std::uint32_t glyphIndex) {
        return std::as_const(rasterizer.GetFont(kGothic)).GlyphCache().at({glyphIndex, text::PtFontSize(1600)});
    }

    // The order matters: the rasteriser uses the pool, and the context uses the rasteriser and the
    // device, so each is built after what it needs and destroyed before it.
    ThreadPool pool;
    text::GlyphRasterizer rasterizer;
    RecordingGraphicsDevice device;
    std::unique_ptr<RenderContext> context;
};

TEST_F(TextRenderTest, VisibleGlyphsBecomeInstancesAndOutlinesDrawBeneathAllText) {
    text::TextLayout layout;
    // Glyphs 0 to 2 are "A", the space and "B"; the two kana of the outlined run are 3 and 4.
    const text::TextRun runs[] = {MakeRun(u"A B"), MakeRun(u"\u3042\u3044", true)};
    layout.Append(rasterizer, runs);
    ASSERT_EQ(layout.GlyphRuns().size(), 2u);
    // Hidden glyphs still get instances; they are transparent.
    for (float& o : layout.GetOpacities(layout.GlyphRuns()[1].Glyphs)) o = 0;
    // The glyph's own opacity is multiplied by the 0.8 given to `Render`: "A" ends at 0.5 × 0.8 =
    // 0.4, while "B", left at 1, ends at 0.8.
    layout.GetOpacities(layout.GlyphRuns()[0].Glyphs)[0] = 0.5f;

    Prepare(layout);
    Matrix4x4 transform;
    transform.At(4, 1) = 7;
    Text().Render(*context, context->MainBatch(), layout, All(layout), transform, 0.8f);

    std::span<const GpuGlyph> instances = Text().Instances().Written();
    ASSERT_EQ(instances.size(), 4u) << "the space draws nothing";
    const std::uint32_t ids[] = {0, 2, 3, 4}; // glyphs of the layout behind the instances
    TextureCache& textures = context->GlyphTextures();
    for (std::size_t i = 0; i < 4; ++i) {
        const text::PositionedGlyph& glyph = layout.Glyphs()[ids[i]];
        const text::GlyphCacheEntry& entry = Entry(glyph.Index);
        EXPECT_EQ(instances[i].OffsetX, glyph.Position.X);
        EXPECT_EQ(instances[i].OffsetY, glyph.Position.Y);
        EXPECT_EQ(instances[i].GlyphId, static_cast<std::int32_t>(textures.Get(entry.Glyph)));
        // Instances 0 and 1 belong to the plain run and carry outline id 0; the kana carry the id
        // of their outline bitmap.
        EXPECT_EQ(instances[i].OutlineId, i < 2 ? 0 : static_cast<std::int32_t>(textures.Get(entry.Outline)));
    }
    EXPECT_FLOAT_EQ(instances[0].Opacity, 0.4f);
    EXPECT_FLOAT_EQ(instances[1].Opacity, 0.8f);
    EXPECT_EQ(instances[2].Opacity, 0.0f);
    EXPECT_NE(instances[0].GlyphRunId, instances[2].GlyphRunId);
    EXPECT_EQ(instances[2].GlyphRunId, instances[3].GlyphRunId);

    // The run's colours and transform sit in its slot of the two caches.
    const std::uint32_t slot = static_cast<std::uint32_t>(instances[2].GlyphRunId);
    std::span<std::byte> colours = Text().GlyphRuns().Get(slot);
    // The caches hand out raw bytes, so the records are copied into typed structs rather than read
    // in place.
    TextRenderContext::GpuGlyphRun run;
    std::memcpy(&run, colours.data(), sizeof run);
    EXPECT_EQ(run.TextColor, (Vector4{1, 1, 1, 1}));
    EXPECT_EQ(run.OutlineColor, (Vector4{0, 0, 0, 1}));
    TextRenderContext::GpuTransform matrix;
    std::memcpy(&matrix, Text().Transforms().Get(slot).data(), sizeof matrix);
    EXPECT_EQ(matrix.Matrix.M, transform.M);

    // The instances and caches are read before this point; the draws can be read after it, once
    // the command list has been submitted.
    context->EndFrame();
    // The outlines first, then both runs' text in one draw: the same six vertices, their instances one after the other.
    std::vector<RecordedDraw> draws = PrimaryDraws();
    ASSERT_EQ(draws.size(), 2u);
    TextShaderResources& shaders = context->Shaders().Text();
    struct Expected {
        Pipeline* pipeline;
        std::uint32_t first, count;
    };
    // The outline draw starts at instance 2 and covers the two kana. The text draw covers all four
    // instances, kana included, so their fill lands on top of their outlines.
    const Expected expected[] = {{&shaders.OutlinePipeline(), 2, 2}, {&shaders.TextPipeline(), 0, 4}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(draws[i].PipelineState, expected[i].pipeline) << i;
        EXPECT_FALSE(draws[i].Indexed);
        EXPECT_EQ(draws[i].Plain.VertexCount, 6u);
        EXPECT_EQ(draws[i].Plain.InstanceStart, expected[i].first) << i;
        EXPECT_EQ(draws[i].Plain.InstanceCount, expected[i].count) << i;
        EXPECT_EQ(draws[i].VertexBuffers[0].Buffer, &Text().Instances().Buffer());
    }
    EXPECT_NE(draws[0].ResourceSets[0], draws[1].ResourceSets[0]) << "outlines sample the RGBA array";
}

// Outlined runs apart from each other keep their own outline draws: joining them would outline the plain run between.
TEST_F(TextRenderTest, OutlineDrawsJoinOnlyRunsThatFollowOn) {
    text::TextLayout layout;
    // One glyph per run, so instance numbers equal run numbers: 0 and 1 are outlined, 2 is plain,
    // 3 is outlined.
    const text::TextRun runs[] = {MakeRun(u"\u3042", true), MakeRun(u"\u3044", true), MakeRun(u"B"),
                                  MakeRun(u"\u3046", true)};
    layout.Append(rasterizer, runs);
    ASSERT_EQ(layout.GlyphRuns().size(), 4u);
    Prepare(layout);
    Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
    context->EndFrame();
    std::vector<RecordedDraw> draws = PrimaryDraws();
    TextShaderResources& shaders = context->Shaders().Text();
    struct Expected {
        Pipeline* pipeline;
        std::uint32_t first, count;
    };
    // Runs 0 and 1 follow on and share a draw of two instances. Run 2 breaks the chain, so run 3
    // gets a draw of its own starting at 3. The text of all four is still a single draw after
    // them.
    const Expected expected[] = {
        {&shaders.OutlinePipeline(), 0, 2}, {&shaders.OutlinePipeline(), 3, 1}, {&shaders.TextPipeline(), 0, 4}};
    // Stops the test on a wrong count, since the loop below indexes `expected` by the number of
    // draws.
    ASSERT_EQ(draws.size(), std::size(expected));
    for (std::size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].PipelineState, expected[i].pipeline) << i;
        EXPECT_EQ(draws[i].Plain.InstanceStart, expected[i].first) << i;
        EXPECT_EQ(draws[i].Plain.InstanceCount, expected[i].count) << i;
    }
}

// A steady page keeps every bitmap it shows from eviction, those of glyphs it repeats included.
TEST_F(TextRenderTest, ASteadyPageMarksEveryBitmapItShowsUsed) {
    text::TextLayout layout;
    // "a" and "b" repeat within a run and across both, while the kana occurs once, so repeated and
    // single glyphs are both covered.
    const text::TextRun runs[] = {MakeRun(u"aba\u3042a", true), MakeRun(u"bab")};
    layout.Append(rasterizer, runs);
    TextureCache& textures = context->GlyphTextures();
    // Frames lie ten seconds apart, so a bitmap that is not marked again in each frame would show
    // an old stamp.
    for (std::int64_t frame = 1; frame <= 3; ++frame) {
        context->BeginFrame({frame, frame * 10 * Clock::TicksPerSecond}, context->SwapchainTarget(), true);
        Text().RequestGlyphs(layout);
        context->ResolveGlyphs();
        Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
        context->EndFrame();
    }
    for (std::size_t r = 0; r < layout.GlyphRuns().size(); ++r) {
        const text::GlyphRun& run = layout.GlyphRuns()[r];
        for (std::uint32_t i = run.Glyphs.Start; i < run.Glyphs.End; ++i) {
            const text::GlyphCacheEntry& entry = Entry(layout.Glyphs()[i].Index);
            ASSERT_TRUE(textures.Contains(entry.Glyph)) << i;
            // Frame 3 is the last one drawn; a smaller number means that the bitmap was skipped
            // when the page was drawn again.
            EXPECT_EQ(textures.Entry(entry.Glyph).LastUse.FrameId, 3) << i;
            // The plain run asks for no outlines, so outlines are checked just for the outlined
            // run.
            if (run.HasOutline()) {
                ASSERT_TRUE(textures.Contains(entry.Outline)) << i;
                EXPECT_EQ(textures.Entry(entry.Outline).LastUse.FrameId, 3) << i;
            }
        }
    }
}

// A page drawn frame after frame is drawn from what it resolved once; what changes underneath must still show: its
// opacities, its text, and glyphs evicted from the texture cache and rasterised again.
TEST_F(TextRenderTest, ALayoutDrawnAgainShowsItsOpacitiesItsNewTextAndGlyphsBackFromEviction) {
    text::TextLayout layout;
    const text::TextRun runs[] = {MakeRun(u"Ab \u3042", true), MakeRun(u"cd")};
    layout.Append(rasterizer, runs);
    TextureCache& textures = context->GlyphTextures();
    std::int64_t frameId = 0;
    // One frame; `ownRuns` false hands the runs over as runs of their own, which looks every glyph up afresh.
    auto frame = [&](std::int64_t seconds, bool ownRuns = true, const std::function<void()>& first = {}) {
        context->BeginFrame({++frameId, seconds * Clock::TicksPerSecond}, context->SwapchainTarget(), true);
        // Runs inside the open frame but before the page asks for its glyphs, so a test can
        // disturb the texture cache ahead of the request.
        if (first) first();
        Text().RequestGlyphs(layout);
        context->ResolveGlyphs();
        // Equal contents at another address: the renderer cannot take these for the layout's own
        // runs, and the result serves as the reference for the reused path.
        const std::vector<text::GlyphRun> copy(layout.GlyphRuns().begin(), layout.GlyphRuns().end());
        Text().Render(*context, context->MainBatch(), layout, ownRuns ? layout.GlyphRuns() : std::span(copy),
                      Matrix4x4::Identity(), 1, {0, 0}, std::nullopt);
        std::span<const GpuGlyph> written = Text().Instances().Written();
        // The span looks into the renderer's storage, which the next frame fills again, so the
        // instances are copied out to be compared across frames.
        std::vector<GpuGlyph> instances(written.begin(), written.end());
        context->EndFrame();
        device.ClearLog();
        return instances;
    };
    // Run slots are handed out afresh each frame; the rest must match.
    auto same = [](const std::vector<GpuGlyph>& a, const std::vector<GpuGlyph>& b) {
        // `GlyphRunId` is left out of the comparison on purpose; everything else that a glyph
        // shows is in.
        auto key = [](const GpuGlyph& g) {
            return std::tuple(g.OffsetX, g.OffsetY, g.GlyphId, g.OutlineId, g.Opacity);
        };
        return std::ranges::equal(a, b, [&](const GpuGlyph& x, const GpuGlyph& y) { return key(x) == key(y); });
    };
    // The ids under which the page's bitmaps sit in the texture cache now. Glyphs without a
    // bitmap, such as the space, are not in the Ready state and are passed over.
    auto liveIds = [&] {
        std::set<std::int32_t> ids;
        for (const text::PositionedGlyph& g : layout.Glyphs())
            if (Entry(g.Index).State == text::GlyphCacheState::Ready && textures.Contains(Entry(g.Index).Glyph))
                ids.insert(static_cast<std::int32_t>(textures.Get(Entry(g.Index).Glyph)));
        return ids;
    };

    const std::vector<GpuGlyph> first = frame(0);
    // "Ab", the space and the kana give three instances and "cd" gives two: 0 to 2 belong to the
    // first run, 3 and 4 to the second.
    ASSERT_EQ(first.size(), 5u) << "the space draws nothing";
    EXPECT_TRUE(same(frame(0), first));
    EXPECT_TRUE(same(frame(0, false), first));

    // Index 1 of the second run is "d", which is instance 4. Its neighbour "c", instance 3, must
    // keep full opacity.
    layout.GetOpacities(layout.GlyphRuns()[1].Glyphs)[1] = 0.25f;
    std::vector<GpuGlyph> hidden = frame(0);
    EXPECT_EQ(hidden[4].Opacity, 0.25f);
    EXPECT_EQ(hidden[3].Opacity, 1.0f);

    // Six seconds on, bitmaps of another user fill the cache early in the frame and evict every glyph of the page.
    const std::vector<GpuGlyph> back = frame(6, true, [&] {
        for (int i = 0; i < 29; ++i) {
            TextureCacheHandle filler;
            textures.Insert(filler, PixelFormat::R8UNorm, 200, 200, {0, 0, 0});
        }
        for (const text::PositionedGlyph& g : layout.Glyphs())
            if (Entry(g.Index).State == text::GlyphCacheState::Ready) {
                // Confirms that the eviction took place; otherwise the checks below would pass
                // without testing anything.
                EXPECT_FALSE(textures.Contains(Entry(g.Index).Glyph));
            }
    });
    ASSERT_EQ(back.size(), first.size()) << "the evicted glyphs are asked for again and drawn";
    std::set<std::int32_t> drawn;
    for (const GpuGlyph& g : back) drawn.insert(g.GlyphId);
    // The bitmaps may have come back under other ids. An id kept from before the eviction would
    // point at whatever now occupies that place, so the drawn ids must match the current ones.
    EXPECT_EQ(drawn, liveIds());
    EXPECT_TRUE(same(frame(6, false), back));

    const text::TextRun more[] = {MakeRun(u"ef")};
    layout.Append(rasterizer, more);
    // Appending to a layout that has already been drawn must be noticed: five earlier instances
    // plus "ef" make seven.
    EXPECT_EQ(frame(6).size(), 7u);
}

TEST_F(TextRenderTest, RunsOfSpacesOrOutsideTheRangeDrawNothing) {
    text::TextLayout layout;
    const text::TextRun runs[] = {MakeRun(u"   ")};
    layout.Append(rasterizer, runs);
    Prepare(layout);
    Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
    // An empty range is valid and draws nothing, unlike the two ranges below.
    Text().Render(*context, context->MainBatch(), layout, {0, 0}, Matrix4x4::Identity(), 1);
    EXPECT_TRUE(Text().Instances().Written().empty());
    // The layout has one run, so an end of 2 lies past it.
    EXPECT_THROW(Text().Render(*context, context->MainBatch(), layout, {0, 2}, Matrix4x4::Identity(), 1),
                 ArgumentOutOfRangeException);
    // A start beyond the end is refused as well, here already at the request.
    EXPECT_THROW(Text().RequestGlyphs(layout, {1, 0}), ArgumentOutOfRangeException);
    // The refused calls leave the frame intact: it still ends normally and records no draw.
    context->EndFrame();
    EXPECT_TRUE(PrimaryDraws().empty());
}

TEST_F(TextRenderTest, RunRecordsLastOneFrame) {
    text::TextLayout layout;
    const text::TextRun runs[] = {MakeRun(u"A")};
    layout.Append(rasterizer, runs);
    for (int frame = 0; frame < 3; ++frame) {
        Prepare(layout);
        // Each call takes a slot of its own, even for the same run with the same transform, so
        // three calls use slots 0, 1 and 2. Were slots not released at the end of a frame, the
        // second frame would begin at 3.
        for (int i = 0; i < 3; ++i)
            Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
        std::set<std::int32_t> slots;
        for (const GpuGlyph& g : Text().Instances().Written()) slots.insert(g.GlyphRunId);
        EXPECT_EQ(slots, (std::set<std::int32_t>{0, 1, 2})) << "frame " << frame << ": slots are reused each frame";
        context->EndFrame();
    }
}

// A steady frame draws the same instances, run slots included, as the one before, so it records the same bytes
// and can be left undrawn.
TEST_F(TextRenderTest, ASteadyFrameGivesItsRunsTheSameSlotsAsTheFrameBefore) {
    text::TextLayout layout;
    const text::TextRun runs[] = {MakeRun(u"AB"), MakeRun(u"C", true)};
    layout.Append(rasterizer, runs);
    std::vector<std::int32_t> before;
    for (int frame = 0; frame < 3; ++frame) {
        Prepare(layout);
        // Two renders of two runs take four slots for six instances: "AB" and "C" at 0, then both
        // again at 20.
        for (float x : {0.0f, 20.0f}) {
            Matrix4x4 at = Matrix4x4::Identity();
            at.At(4, 1) = x;
            Text().Render(*context, context->MainBatch(), layout, All(layout), at, 1);
        }
        // A vector rather than a set, so that the order of slots over the instances has to match
        // too.
        std::vector<std::int32_t> slots;
        for (const GpuGlyph& g : Text().Instances().Written()) slots.push_back(g.GlyphRunId);
        context->EndFrame();
        // The first frame has no predecessor to compare with.
        if (frame > 0) {
            EXPECT_EQ(slots, before) << "frame " << frame;
        }
        before = slots;
    }
}

TEST_F(TextRenderTest, RunsPastTheTransformCacheAreABugAndDrawingOutsideAFrameIsRefused) {
    text::TextLayout layout;
    const text::TextRun runs[] = {MakeRun(u"A")};
    layout.Append(rasterizer, runs);
    // No frame has begun yet, so this is refused before any glyph is drawn.
    EXPECT_THROW(Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1),
                 InvalidOperationException);
    Prepare(layout);
    // 128 x 128 texels hold 4,096 transforms of 4 texels.
    for (int i = 0; i < 4096; ++i)
        Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
    // This is run 4,097, one more than the cache holds. Drawing outside a frame throws the same
    // exception type, so the message is compared to tell the two errors apart.
    try {
        Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
        FAIL() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "BUG: GpuCache is too small.");
    }
    // The frame can still be ended after the overflow, and the one after it works as usual.
    context->EndFrame();
    Prepare(layout);
    Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
    EXPECT_EQ(Text().Instances().Written().size(), 1u) << "the next frame starts with empty caches";
    context->EndFrame();
}

TEST_F(TextRenderTest, AFontTheRasteriserLacksIsAnError) {
    text::TextLayout layout;
    const text::TextRun runs[] = {MakeRun(u"A")};
    layout.Append(rasterizer, runs);
    // The layout was made with the fixture's rasteriser, which has the font; this one has none, so
    // the lookup fails when the run is rendered.
    text::GlyphRasterizer empty(pool, 1);
    // A renderer of its own, built directly on the fixture's device and glyph textures. The
    // context's frame does not drive it, so the test begins, ends and disposes it by hand.
    TextRenderContext text(device, empty, context->GlyphTextures());
    text.BeginFrame();
    try {
        text.Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // The two checks pin the start and the end of the message and leave the way the font is
        // named between them open.
        EXPECT_NE(std::string(e.what()).find("' has not been loaded."), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("Font '", 0), 0u) << e.what();
    }
    // Ending the text frame needs a command list that is open for recording, hence the begin and
    // end around it.
    auto list = device.ResourceFactory().CreateCommandList();
    list->Begin();
    text.EndFrame(*list);
    list->End();
    text.Dispose();
}

} // namespace
} // namespace kv::graphics
