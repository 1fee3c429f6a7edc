/*
 * Checks how pushed quads and draws become recorded draw calls: which ones join, what splits them,
 * and which buffer writes go with them. The first two tests exercise the range arithmetic of
 * DrawParams alone, without a device. The rest share a fixture that runs a callback between
 * BeginFrame and EndFrame and then reads back what the device recorded as submitted. Pipelines,
 * textures and buffers are compared by address, so the expectations are about which object was
 * bound, not about an equal one.
 */
#include "graphics/RenderTestSupport.h"

#include "common/Errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace kv::graphics {
namespace {

using namespace kv::platform;
using fakes::RenderFixture;

// The arguments come in pairs of start and count: vertices, then indices, then instances. Leaving
// out the last pair gives a draw that is not instanced.
TEST(DrawParams, KindFollowsTheRanges) {
    using K = DrawParams::DrawKind;
    EXPECT_EQ(DrawParams(0, 3, 0, 0).Kind, K::Plain);
    EXPECT_EQ(DrawParams(0, 0, 0, 6).Kind, K::Indexed);
    // An index start alone is enough to make the draw indexed, even with an index count of 0.
    EXPECT_EQ(DrawParams(0, 0, 6, 0).Kind, K::Indexed);
    EXPECT_EQ(DrawParams(0, 6, 0, 0, 0, 4).Kind, K::Instanced);
    // A single instance still counts as instanced when it does not start at 0, since a plain draw
    // would lose that start.
    EXPECT_EQ(DrawParams(0, 6, 0, 0, 2, 1).Kind, K::Instanced);
    EXPECT_EQ(DrawParams(0, 0, 0, 6, 0, 2).Kind, K::IndexedInstanced);
}

// Joining depends on order: `next` has to begin exactly where `first` ends. Vertices 0 to 2
// followed by {3, 6} give {0, 9}, while a start of 4 leaves a gap and is refused.
TEST(DrawParams, MergesOnlyContiguousRangesOfOneKind) {
    struct Case {
        const char* name;
        DrawParams first, next;
        bool merges;
        // Read only when `merges` is true; the refused cases leave it empty.
        DrawParams merged;
    };
    // In the last case 0xFFFFFFFF + 2 wraps to 1 in 32 bits, which is just where the next range
    // starts. The end therefore has to be compared without wrapping, or two unrelated ranges would
    // join.
    const Case cases[] = {
        {"plain, vertices follow", {0, 3, 0, 0}, {3, 6, 0, 0}, true, {0, 9, 0, 0}},
        {"plain, gap", {0, 3, 0, 0}, {4, 3, 0, 0}, false, {}},
        {"indexed, indices follow", {0, 0, 0, 6}, {0, 0, 6, 6}, true, {0, 0, 0, 12}},
        {"indexed, other vertex base", {0, 0, 0, 6}, {4, 0, 6, 6}, false, {}},
        {"indexed, overlap", {0, 0, 0, 12}, {0, 0, 6, 6}, false, {}},
        // Instances repeat their whole range: only draws over the same range join, instance after instance.
        {"instanced, same vertices, instances follow", {0, 6, 0, 0, 0, 2}, {0, 6, 0, 0, 2, 3}, true, {0, 6, 0, 0, 0, 5}},
        {"instanced, vertices follow", {0, 6, 0, 0, 0, 2}, {6, 6, 0, 0, 2, 3}, false, {}},
        {"instanced, instance gap", {0, 6, 0, 0, 0, 2}, {0, 6, 0, 0, 3, 3}, false, {}},
        {"indexed instanced, same indices", {0, 0, 0, 6, 1, 2}, {0, 0, 0, 6, 3, 1}, true, {0, 0, 0, 6, 1, 3}},
        {"indexed instanced, indices follow", {0, 0, 0, 6, 1, 2}, {0, 0, 6, 6, 3, 1}, false, {}},
        {"kinds differ", {0, 0, 0, 6}, {0, 0, 6, 6, 0, 2}, false, {}},
        {"no wrap past 32 bits", {0, 0, 0xFFFFFFFFu, 2}, {0, 0, 1, 6}, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.first.CanMerge(c.next), c.merges) << c.name;
        if (c.merges) {
            EXPECT_EQ(c.first.Merge(c.next), c.merged) << c.name;
        }
    }
}

// The three textures have the same description, so a test that swaps one for another changes
// nothing but the identity of the bound resource.
class DrawBatchTest : public ::testing::Test {
public:
    DrawBatchTest() {
        textureA = Make(TextureDescription::Texture2D(4, 4, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled));
        textureB = Make(TextureDescription::Texture2D(4, 4, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled));
        mask = Make(TextureDescription::Texture2D(4, 4, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled));
    }
    std::unique_ptr<Texture> Make(const TextureDescription& d) { return f.device.ResourceFactory().CreateTexture(d); }

    // A masked quad, unless `withMask` is the white texture.
    void Quad(Texture& texture, Vector2 maskPos = {0, 0}, BlendMode blend = BlendMode::Alpha,
              FilterMode filter = FilterMode::Linear, Texture* withMask = nullptr) {
        // The vertices stay zeroed because these tests look at draw ranges and bindings, never at
        // pixels.
        const std::array<QuadVertex, 4> quad{};
        f.context->MainBatch().PushQuad(quad, texture, withMask ? *withMask : *mask, maskPos, blend, filter);
    }
    // The draws of the frame's primary list.
    std::vector<RecordedDraw> Frame(const std::function<void()>& draw) {
        f.device.ClearLog();
        f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), true);
        draw();
        f.context->EndFrame();
        // The primary list is the last one submitted in a frame, after any offscreen work, hence
        // back(). The draws are returned by value, so they outlast the next ClearLog.
        return f.device.Submissions().back().Draws;
    }

    // Has to stay above the textures: the constructor creates them through f.device, and members
    // are destroyed in reverse order, so the textures go while `f` still exists.
    RenderFixture f;
    std::unique_ptr<Texture> textureA, textureB, mask;
};

TEST_F(DrawBatchTest, QuadsWithTheSameStateBecomeOneIndexedDraw) {
    std::vector<RecordedDraw> draws = Frame([&] {
        Quad(*textureA);
        Quad(*textureA);
    });
    ASSERT_EQ(draws.size(), 1u);
    const RecordedDraw& d = draws[0];
    ASSERT_TRUE(d.Indexed);
    // Two quads of six indices each, joined into one range that starts at 0.
    EXPECT_EQ(d.IndexedDraw.IndexCount, 12u);
    EXPECT_EQ(d.IndexedDraw.IndexStart, 0u);
    EXPECT_EQ(d.IndexedDraw.VertexOffset, 0);
    EXPECT_EQ(d.IndexedDraw.InstanceCount, 1u);
    EXPECT_EQ(d.Target, &f.context->SwapchainTarget().Framebuffer());
    EXPECT_EQ(d.PipelineState, &f.context->Shaders().Quad().GetPipeline(BlendMode::Alpha));
    ASSERT_TRUE(d.IndexBuffer);
    EXPECT_EQ(d.IndexBuffer->Format, IndexFormat::UInt16);
    ASSERT_TRUE(d.Scissor); // the whole framebuffer when the draw has none
    EXPECT_EQ(d.Scissor->Width, 64u);
    EXPECT_EQ(d.Scissor->Height, 48u);

    // Set 0: the target's view-projection; set 1: texture, mask, sampler and mask position.
    ASSERT_NE(d.ResourceSets[0], nullptr);
    EXPECT_THAT(d.ResourceSets[0]->Resources(),
                ::testing::ElementsAre(&f.context->SwapchainTarget().ViewProjection().Buffer()));
    ASSERT_NE(d.ResourceSets[1], nullptr);
    EXPECT_EQ(&d.ResourceSets[1]->Layout(), &f.context->Shaders().Quad().Layout());
    // ElementsAre also checks the order, which has to match the slots of the layout.
    EXPECT_THAT(d.ResourceSets[1]->Resources(),
                ::testing::ElementsAre(textureA.get(), mask.get(), &f.device.LinearSampler(),
                                       &f.context->MainBatch().MaskPositionBuffer()));
}

// The white texture means no mask: such quads take the pipeline without the lookup and never write a mask position,
// so they join whatever position they are given; the same resources keep the sets shared with masked quads.
TEST_F(DrawBatchTest, QuadsWithoutAMaskTakeTheUnmaskedPipelineAndWriteNoMaskPosition) {
    Texture& white = f.context->WhiteTexture();
    QuadShaderResources& quads = f.context->Shaders().Quad();
    // Four quads give three draws. The first two join although their positions differ, the third
    // splits off by its blend mode, and the fourth by needing the masked pipeline.
    std::vector<RecordedDraw> draws = Frame([&] {
        Quad(*textureA, {0, 0}, BlendMode::Alpha, FilterMode::Linear, &white);
        Quad(*textureA, {9, 4}, BlendMode::Alpha, FilterMode::Linear, &white);
        Quad(*textureA, {9, 4}, BlendMode::Additive, FilterMode::Linear, &white);
        Quad(*textureA, {9, 4}); // masked
    });
    std::size_t updates = 0;
    const RecordedSubmission primary = f.device.Submissions().back();
    for (const GpuCommand& command : primary.Commands)
        if (std::holds_alternative<UpdateBufferCommand>(command)) ++updates;
    EXPECT_EQ(updates, 1u) << "only the masked quad writes its position";
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].IndexedDraw.IndexCount, 12u);
    EXPECT_EQ(draws[0].PipelineState, &quads.GetUnmaskedPipeline(BlendMode::Alpha));
    EXPECT_EQ(draws[1].PipelineState, &quads.GetUnmaskedPipeline(BlendMode::Additive));
    EXPECT_EQ(draws[2].PipelineState, &quads.GetPipeline(BlendMode::Alpha));
    // Without this the pipeline checks above would prove little: they would also hold if both
    // getters returned the same object.
    EXPECT_NE(&quads.GetUnmaskedPipeline(BlendMode::Alpha), &quads.GetPipeline(BlendMode::Alpha));
    ASSERT_NE(draws[0].ResourceSets[1], nullptr);
    EXPECT_THAT(draws[0].ResourceSets[1]->Resources(),
                ::testing::ElementsAre(textureA.get(), &white, &f.device.LinearSampler(),
                                       &f.context->MainBatch().MaskPositionBuffer()));
}

// Each case repeats the first quad with one argument changed, so a split can be put down to that
// argument alone. Every case runs in a frame of its own.
TEST_F(DrawBatchTest, AChangeOfStateBetweenQuadsSplitsTheDraw) {
    struct Case {
        const char* name;
        std::function<void(DrawBatchTest&)> between;
    };
    const Case cases[] = {
        {"blend mode", [](DrawBatchTest& t) { t.Quad(*t.textureA, {0, 0}, BlendMode::Additive); }},
        {"texture", [](DrawBatchTest& t) { t.Quad(*t.textureB); }},
        {"mask position", [](DrawBatchTest& t) { t.Quad(*t.textureA, {5, 0}); }},
        {"filter", [](DrawBatchTest& t) { t.Quad(*t.textureA, {0, 0}, BlendMode::Alpha, FilterMode::Point); }},
    };
    for (const Case& c : cases) {
        std::vector<RecordedDraw> draws = Frame([&] {
            Quad(*textureA);
            c.between(*this);
        });
        ASSERT_EQ(draws.size(), 2u) << c.name;
        EXPECT_EQ(draws[0].IndexedDraw.IndexCount, 6u) << c.name;
        // The second draw goes on at index 6, right after the first quad's indices 0 to 5: a split
        // starts a new draw, not a new index range. It is 6 in every case, so the numbering starts
        // over with each frame.
        EXPECT_EQ(draws[1].IndexedDraw.IndexStart, 6u) << c.name;
    }
}

TEST_F(DrawBatchTest, TheMaskPositionIsWrittenBeforeTheFirstQuadAndOnEveryChange) {
    Frame([&] {
        Quad(*textureA, {0, 0});
        Quad(*textureA, {0, 0});
        Quad(*textureA, {3.5f, -2});
    });
    const RecordedSubmission primary = f.device.Submissions().back();
    std::vector<std::vector<std::byte>> updates;
    for (const GpuCommand& command : primary.Commands)
        if (const auto* u = std::get_if<UpdateBufferCommand>(&command)) {
            EXPECT_EQ(u->Buffer, &f.context->MainBatch().MaskPositionBuffer());
            updates.emplace_back(u->Data.begin(), u->Data.end());
        }
    ASSERT_EQ(updates.size(), 2u); // NaN at creation never equals the first position
    // Turns one update into four floats: x and y of the position, then two zeros that fill it up
    // to 16 bytes. The copy is capped at the smaller size, so an update of the wrong length fails
    // the check without reading or writing out of bounds.
    auto floats = [](const std::vector<std::byte>& data) {
        std::array<float, 4> v{};
        EXPECT_EQ(data.size(), 16u);
        std::memcpy(v.data(), data.data(), std::min<std::size_t>(data.size(), 16));
        return v;
    };
    EXPECT_EQ(floats(updates[0]), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(floats(updates[1]), (std::array<float, 4>{3.5f, -2, 0, 0}));
    // The change flushed the first two quads before the update.
    EXPECT_EQ(primary.Draws.size(), 2u);
    EXPECT_EQ(primary.Draws[0].IndexedDraw.IndexCount, 12u);
}

TEST_F(DrawBatchTest, EachPassWritesItsOwnMaskPositionFromItsStart) {
    RenderTarget offscreen(f.device, 8, 8, PixelFormat::B8G8R8A8UNorm, &f.context->ViewProjectionLayout());
    DrawBatch& main = f.context->MainBatch();
    DrawBatch& secondary = f.context->SecondaryBatch();
    // Separate buffers are what let the two batches interleave: a write by one cannot change the
    // position the other has already set.
    ASSERT_NE(&main.MaskPositionBuffer(), &secondary.MaskPositionBuffer());
    const std::array<QuadVertex, 4> quad{};
    // One complete offscreen pass. Begin and End enclose each quad, so two calls are two passes
    // even with equal arguments.
    auto offscreenPass = [&](Vector2 maskPos) {
        secondary.Begin(f.context->SecondaryCommands(), offscreen, RgbaFloat{0, 0, 0, 0});
        secondary.PushQuad(quad, *textureB, *mask, maskPos, BlendMode::Alpha, FilterMode::Point);
        secondary.End();
    };
    // The mask positions written, per list, as (buffer, x).
    auto updates = [&](const char* listName) {
        std::vector<std::pair<const DeviceBuffer*, float>> written;
        for (const RecordedSubmission& s : f.device.Submissions())
            if (s.ListName == listName)
                for (const GpuCommand& command : s.Commands)
                    if (const auto* u = std::get_if<UpdateBufferCommand>(&command)) {
                        float x = 0;
                        std::memcpy(&x, u->Data.data(), sizeof x);
                        written.emplace_back(u->Buffer, x);
                    }
        return written;
    };
    const DeviceBuffer* mainBuffer = &main.MaskPositionBuffer();
    const DeviceBuffer* offscreenBuffer = &secondary.MaskPositionBuffer();
    using Written = std::vector<std::pair<const DeviceBuffer*, float>>;

    // Two offscreen passes at the same position between the main quads: each pass writes at its start.
    Frame([&] {
        Quad(*textureA, {1, 0});
        offscreenPass({7, 0});
        offscreenPass({7, 0});
        Quad(*textureA, {1, 0});
    });
    // The offscreen batch writes 7 twice because a pass does not rely on what the one before it
    // wrote. The main batch stays in a single pass throughout, so its second quad at the same
    // position needs no further write.
    EXPECT_EQ(updates("Secondary"), (Written{{offscreenBuffer, 7}, {offscreenBuffer, 7}}));
    EXPECT_EQ(updates("Draw commands (primary)"), (Written{{mainBuffer, 1}}));
    // The next frame's main pass writes its position again, though it is the one it wrote last.
    Frame([&] { Quad(*textureA, {1, 0}); });
    EXPECT_EQ(updates("Draw commands (primary)"), (Written{{mainBuffer, 1}}));
}

TEST_F(DrawBatchTest, DrawsWithScissorsOrInstancesKeepTheirOwnState) {
    Pipeline& pipeline = f.context->Shaders().Quad().GetPipeline(BlendMode::Alpha);
    ViewProjection& vp = f.context->SwapchainTarget().ViewProjection();
    QuadShaderResources& quads = f.context->Shaders().Quad();
    // Builds a complete draw by hand, with bindings of its own on every call. Two such draws can
    // still join, so bindings are matched by the resources they name, not by the object that holds
    // them.
    auto base = [&] {
        Draw d;
        d.Pipeline = &pipeline;
        d.ResourceSets[0] = ResourceBindings{&vp.Layout(), {&vp.Buffer()}};
        d.ResourceSets[1] = ResourceBindings{&quads.Layout(),
                                             {textureA.get(), textureA.get(), &f.device.PointSampler(), &quads.AlphaMaskPos().Buffer()}};
        const std::array<QuadVertex, 4> quad{};
        auto mesh = f.context->QuadMeshes().Append(quad);
        d.Buffers = {&mesh.VertexBuffer, nullptr, &mesh.IndexBuffer};
        // Each Append places its six indices after the previous ones, and the vertex start stays
        // 0, so consecutive calls give ranges that CanMerge accepts.
        d.Params = DrawParams(0, 0, mesh.FirstIndex, 6);
        return d;
    };
    std::vector<RecordedDraw> draws = Frame([&] {
        Draw clipped = base();
        clipped.Scissor = ScissorRect{1, 2, 3, 4};
        f.context->MainBatch().PushDraw(clipped);
        Draw alsoClipped = base();
        alsoClipped.Scissor = ScissorRect{1, 2, 3, 4};
        f.context->MainBatch().PushDraw(alsoClipped);
        f.context->MainBatch().PushDraw(base());
    });
    // The two draws with equal scissors join into 6 + 6 = 12 indices. The third follows on in the
    // index buffer too, but has no scissor, so it stays apart and gets the full 64 wide
    // framebuffer.
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_TRUE(draws[0].Scissor);
    EXPECT_EQ(draws[0].Scissor->X, 1u);
    EXPECT_EQ(draws[0].Scissor->Height, 4u);
    EXPECT_EQ(draws[0].IndexedDraw.IndexCount, 12u);
    EXPECT_EQ(draws[1].Scissor->Width, 64u);
}

TEST_F(DrawBatchTest, MisuseIsReported) {
    EXPECT_THROW(Quad(*textureA), InvalidOperationException); // not begun
    f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), true);
    // Values outside the enums are refused at the push itself, before they could be used to choose
    // a pipeline or sampler.
    EXPECT_THROW(Quad(*textureA, {0, 0}, static_cast<BlendMode>(4)), ArgumentException);
    EXPECT_THROW(Quad(*textureA, {0, 0}, BlendMode::Alpha, static_cast<FilterMode>(7)), ArgumentException);
    EXPECT_THROW(f.context->MainBatch().PushDraw(Draw{}), ArgumentException);
    // The frame still ends normally after the three refused pushes, and the batch is closed again
    // afterwards.
    f.context->EndFrame();
    EXPECT_FALSE(f.context->MainBatch().IsBegun());
}

} // namespace
} // namespace kv::graphics
