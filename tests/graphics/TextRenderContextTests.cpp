// The text renderer on the recording device: one instance per visible glyph, outline draws beneath the text.
#include "graphics/RenderTestSupport.h"
#include "graphics/TextRenderContext.h"

#include "common/Errors.h"
#include "platform/async/ThreadPool.h"
#include "text/FontData.h"
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace kv::graphics {
namespace {

using namespace kv::platform;

const text::FontFaceKey kGothic{"VL Gothic", text::FontStyle::Regular};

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

class TextRenderTest : public ::testing::Test {
protected:
    TextRenderTest() : pool(2), rasterizer(pool, 2), device(RecordingDeviceOptions{GraphicsBackend::OpenGL, 1, 64, 48}) {
        rasterizer.AddFontAsync("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf").Get();
        context = std::make_unique<RenderContext>(nullptr, fakes::Profile(64, 48), device, *device.MainSwapchain(),
                                                  nullptr, &rasterizer, nullptr);
    }
    ~TextRenderTest() override { context->Dispose(); }

    TextRenderContext& Text() { return *context->TextRenderer(); }
    GlyphRunRange All(const text::TextLayout& layout) {
        return {0, static_cast<std::uint32_t>(layout.GlyphRuns().size())};
    }
    void Prepare(text::TextLayout& layout) {
        context->BeginFrame({0, 0}, context->SwapchainTarget(), true);
        Text().RequestGlyphs(layout);
        context->ResolveGlyphs();
    }
    std::vector<RecordedDraw> PrimaryDraws() {
        for (const RecordedSubmission& s : device.Submissions())
            if (s.ListName == "Draw commands (primary)") return s.Draws;
        return {};
    }
    const text::GlyphCacheEntry& Entry(std::uint32_t glyphIndex) {
        return rasterizer.GetFont(kGothic).GlyphCache().at({glyphIndex, text::PtFontSize(1600)});
    }

    ThreadPool pool;
    text::GlyphRasterizer rasterizer;
    RecordingGraphicsDevice device;
    std::unique_ptr<RenderContext> context;
};

TEST_F(TextRenderTest, VisibleGlyphsBecomeInstancesAndOutlinesDrawBeneathAllText) {
    text::TextLayout layout;
    const text::TextRun runs[] = {MakeRun(u"A B"), MakeRun(u"\u3042\u3044", true)};
    layout.Append(rasterizer, runs);
    ASSERT_EQ(layout.GlyphRuns().size(), 2u);
    // Hidden glyphs still get instances; they are transparent.
    for (float& o : layout.GetOpacities(layout.GlyphRuns()[1].Glyphs)) o = 0;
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
    TextRenderContext::GpuGlyphRun run;
    std::memcpy(&run, colours.data(), sizeof run);
    EXPECT_EQ(run.TextColor, (Vector4{1, 1, 1, 1}));
    EXPECT_EQ(run.OutlineColor, (Vector4{0, 0, 0, 1}));
    TextRenderContext::GpuTransform matrix;
    std::memcpy(&matrix, Text().Transforms().Get(slot).data(), sizeof matrix);
    EXPECT_EQ(matrix.Matrix.M, transform.M);

    context->EndFrame();
    std::vector<RecordedDraw> draws = PrimaryDraws();
    ASSERT_EQ(draws.size(), 3u);
    TextShaderResources& shaders = context->Shaders().Text();
    struct Expected {
        Pipeline* pipeline;
        std::uint32_t first, count;
    };
    const Expected expected[] = {
        {&shaders.OutlinePipeline(), 2, 2}, {&shaders.TextPipeline(), 0, 2}, {&shaders.TextPipeline(), 2, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i].PipelineState, expected[i].pipeline) << i;
        EXPECT_FALSE(draws[i].Indexed);
        EXPECT_EQ(draws[i].Plain.VertexCount, 6u);
        EXPECT_EQ(draws[i].Plain.InstanceStart, expected[i].first) << i;
        EXPECT_EQ(draws[i].Plain.InstanceCount, expected[i].count) << i;
        EXPECT_EQ(draws[i].VertexBuffers[0].Buffer, &Text().Instances().Buffer());
    }
    EXPECT_NE(draws[0].ResourceSets[0], draws[1].ResourceSets[0]) << "outlines sample the RGBA array";
    EXPECT_EQ(draws[1].ResourceSets[0], draws[2].ResourceSets[0]);
}

TEST_F(TextRenderTest, RunsOfSpacesOrOutsideTheRangeDrawNothing) {
    text::TextLayout layout;
    const text::TextRun runs[] = {MakeRun(u"   ")};
    layout.Append(rasterizer, runs);
    Prepare(layout);
    Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
    Text().Render(*context, context->MainBatch(), layout, {0, 0}, Matrix4x4::Identity(), 1);
    EXPECT_TRUE(Text().Instances().Written().empty());
    EXPECT_THROW(Text().Render(*context, context->MainBatch(), layout, {0, 2}, Matrix4x4::Identity(), 1),
                 ArgumentOutOfRangeException);
    EXPECT_THROW(Text().RequestGlyphs(layout, {1, 0}), ArgumentOutOfRangeException);
    context->EndFrame();
    EXPECT_TRUE(PrimaryDraws().empty());
}

TEST_F(TextRenderTest, RunRecordsLastOneFrame) {
    text::TextLayout layout;
    const text::TextRun runs[] = {MakeRun(u"A")};
    layout.Append(rasterizer, runs);
    for (int frame = 0; frame < 3; ++frame) {
        Prepare(layout);
        for (int i = 0; i < 3; ++i)
            Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
        std::set<std::int32_t> slots;
        for (const GpuGlyph& g : Text().Instances().Written()) slots.insert(g.GlyphRunId);
        EXPECT_EQ(slots, (std::set<std::int32_t>{0, 1, 2})) << "frame " << frame << ": slots are reused each frame";
        context->EndFrame();
    }
}

TEST_F(TextRenderTest, RunsPastTheTransformCacheAreABugAndDrawingOutsideAFrameIsRefused) {
    text::TextLayout layout;
    const text::TextRun runs[] = {MakeRun(u"A")};
    layout.Append(rasterizer, runs);
    EXPECT_THROW(Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1),
                 InvalidOperationException);
    Prepare(layout);
    // 128 x 128 texels hold 4,096 transforms of 4 texels.
    for (int i = 0; i < 4096; ++i)
        Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
    try {
        Text().Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
        FAIL() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "BUG: GpuCache is too small.");
    }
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
    text::GlyphRasterizer empty(pool, 1);
    TextRenderContext text(device, empty, context->GlyphTextures());
    text.BeginFrame();
    try {
        text.Render(*context, context->MainBatch(), layout, All(layout), Matrix4x4::Identity(), 1);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("' has not been loaded."), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("Font '", 0), 0u) << e.what();
    }
    auto list = device.ResourceFactory().CreateCommandList();
    list->Begin();
    text.EndFrame(*list);
    list->End();
    text.Dispose();
}

} // namespace
} // namespace kv::graphics
