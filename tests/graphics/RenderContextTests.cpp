/*
 * Runs a render context against a recording graphics device and checks the command lists, buffers,
 * textures and samplers it leaves behind. Most tests build a RenderFixture, drive a frame through
 * BeginFrame, an optional ResolveGlyphs and EndFrame, and then read the device's submissions,
 * which keep list names, commands and draws in order. The submission log also holds what was sent
 * while the context was being built, so tests either clear it first or count from its end. Tests
 * that need their own screen size or a real rasterizer build the device and context by hand.
 * Object identity is checked by address, shape by Description.
 */
#include "graphics/RenderTestSupport.h"

#include "common/Errors.h"
#include "graphics/RenderTexture.h"
#include "graphics/TextRenderContext.h"
#include "text/GlyphRasterizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <variant>

namespace kv::graphics {
namespace {

using namespace kv::platform;
using ::testing::ElementsAre;
using fakes::RenderFixture;

// Keeps order and duplicates, so ElementsAre on the result checks both the sequence and the number
// of lists.
std::vector<std::string> ListNames(const std::vector<RecordedSubmission>& submissions) {
    std::vector<std::string> names;
    for (const auto& s : submissions) names.push_back(s.ListName);
    return names;
}

// Copies 64 bytes, so the buffer must hold at least one 4x4 float matrix. The values come back in
// memory order, which is row by row: index 12 is the first value of row 4.
std::array<float, 16> BufferFloats(RecordingGraphicsDevice& device, const DeviceBuffer& buffer) {
    std::array<float, 16> values{};
    auto bytes = device.Contents(buffer);
    std::memcpy(values.data(), bytes.data(), sizeof values);
    return values;
}

TEST(RenderContext, FrameRunsItsPartsInOrderAndSubmitsTransferSecondaryPrimary) {
    RenderFixture f;
    // Building the context already submits a transfer list, which would otherwise come first in
    // the comparison below.
    f.device.ClearLog();
    f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), true);
    f.context->ResolveGlyphs();
    f.context->EndFrame();

    // The last entry carries the transfer list's name, which ties the text renderer's end step to
    // the list that is submitted first.
    EXPECT_THAT(f.log, ElementsAre("text begin", "text resolve", "text end Transfer commands"));
    // Nothing was drawn, yet all three lists go out, uploads first.
    EXPECT_THAT(ListNames(f.device.Submissions()),
                ElementsAre("Transfer commands", "Secondary", "Draw commands (primary)"));
}

TEST(RenderContext, TheGlyphCacheIsStampedForTheFrameAndUploadedByTheResolveOrTheEnd) {
    RenderFixture f;
    TextureCache& glyphs = f.context->GlyphTextures();
    f.context->BeginFrame({3, 7}, f.context->SwapchainTarget(), true);
    // Asserted because the next line dereferences the stamp.
    ASSERT_TRUE(glyphs.CurrentStamp());
    EXPECT_EQ(glyphs.CurrentStamp()->FrameId, 3);
    f.context->ResolveGlyphs();
    EXPECT_FALSE(glyphs.CurrentStamp());
    f.context->EndFrame();

    // Without a resolve the end of the frame uploads, so the cache is never left mapped.
    f.context->BeginFrame({4, 8}, f.context->SwapchainTarget(), true);
    f.context->EndFrame();
    EXPECT_FALSE(glyphs.CurrentStamp());
    // A further frame must begin normally after one whose end did the upload.
    f.context->BeginFrame({5, 9}, f.context->SwapchainTarget(), true);
    f.context->EndFrame();
}

TEST(RenderContext, MeshListsOfTheFrameAreUploadedBeforeTheDrawsThatUseThem) {
    RenderFixture f;
    f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), true);
    // Zeroed vertices are enough, since the test looks at buffers and indices and not at
    // positions.
    const std::array<QuadVertex, 4> quad{};
    f.context->MainBatch().PushQuad(quad, f.context->WhiteTexture(), f.context->WhiteTexture(), {0, 0},
                                    BlendMode::Alpha, FilterMode::Linear);
    f.context->EndFrame();
    const std::vector<RecordedSubmission> submissions = f.device.Submissions();
    // The log was not cleared, so the frame's lists are counted from the end: transfer, secondary,
    // primary.
    const RecordedSubmission& transfer = submissions[submissions.size() - 3];
    ASSERT_EQ(transfer.ListName, "Transfer commands");
    std::vector<DeviceBuffer*> copied;
    for (const GpuCommand& command : transfer.Commands)
        if (const auto* c = std::get_if<CopyBufferCommand>(&command)) copied.push_back(c->Destination);
    // at(0) throws if the primary list recorded no draw, so the test fails there instead of
    // reading past the end.
    const RecordedDraw& draw = submissions.back().Draws.at(0);
    // The copy destinations must be exactly the two buffers the draw binds; a further buffer copy
    // would fail this too.
    EXPECT_THAT(copied, ::testing::UnorderedElementsAre(draw.VertexBuffers[0].Buffer, draw.IndexBuffer->Buffer));
    // Indices are 16 bits wide. One quad gives the triangles 0-1-2 and 2-1-3, which share the
    // diagonal between corners 1 and 2.
    const std::uint16_t* indices = reinterpret_cast<const std::uint16_t*>(f.device.Contents(*draw.IndexBuffer->Buffer).data());
    EXPECT_THAT(std::vector<std::uint16_t>(indices, indices + 6), ElementsAre(0, 1, 2, 2, 1, 3));
}

TEST(RenderContext, ClearOnlyWhenAsked) {
    for (bool clear : {true, false}) {
        RenderFixture f;
        f.device.ClearLog();
        f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), clear);
        f.context->EndFrame();
        // Copied by value so that the pointers taken with get_if below stay valid for the whole
        // iteration.
        const RecordedSubmission primary = f.device.Submissions().back();
        ASSERT_EQ(primary.ListName, "Draw commands (primary)");
        ASSERT_FALSE(primary.Commands.empty());
        // The target has to be set before the clear, because a clear acts on the framebuffer that
        // is bound at that point.
        const auto* target = std::get_if<SetFramebufferCommand>(&primary.Commands[0]);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->Target, &f.context->SwapchainTarget().Framebuffer());
        if (clear) {
            // An assertion, since Commands[1] is read next.
            ASSERT_EQ(primary.Commands.size(), 2u);
            const auto* c = std::get_if<ClearColorTargetCommand>(&primary.Commands[1]);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->Index, 0u);
            EXPECT_EQ(c->Color, (RgbaFloat{0, 0, 0, 1}));
        } else {
            EXPECT_EQ(primary.Commands.size(), 1u) << "a frame without clearing keeps the target's content";
        }
    }
}

TEST(RenderContext, FramesMustAlternateBeginAndEnd) {
    RenderFixture f;
    EXPECT_THROW(f.context->EndFrame(), InvalidOperationException);
    f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), true);
    // The refused second begin must leave the open frame intact, because the EndFrame after it is
    // expected to succeed.
    EXPECT_THROW(f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), true), InvalidOperationException);
    f.context->EndFrame();
    // A capture in the middle of a frame ends it and begins the next on the capture target.
    f.context->BeginFrame({1, 0}, f.context->CaptureTarget(), true);
    f.context->EndFrame();
    EXPECT_EQ(std::get<SetFramebufferCommand>(f.device.Submissions().back().Commands[0]).Target,
              &f.context->CaptureTarget().Framebuffer());
}

TEST(RenderContext, TargetsPoolsAndWhiteTexture) {
    RenderFixture f;
    RenderContext& c = *f.context;
    EXPECT_FALSE(c.SwapchainTarget().OwnsTexture());
    // Comparing addresses shows that the target wraps the swapchain's own colour texture and not a
    // copy, which is why it does not own it.
    EXPECT_EQ(&c.SwapchainTarget().ColorTexture(), f.device.MainSwapchain()->Framebuffer().ColorTargets()[0].Target);
    EXPECT_TRUE(c.CaptureTarget().OwnsTexture());
    const TextureDescription capture = c.CaptureTarget().ColorTexture().Description();
    // Both usages are needed: the capture is drawn into first and can then be sampled as a
    // texture.
    EXPECT_EQ(capture, TextureDescription::Texture2D(64, 48, 1, 1, PixelFormat::B8G8R8A8UNorm,
                                                     TextureUsage::Sampled | TextureUsage::RenderTarget));

    // The pool is filled up front: four textures exist before the first Rent.
    EXPECT_EQ(c.OffscreenTexturePool().Count(), 4u);
    EXPECT_EQ(c.OffscreenTexturePool().Rent().Description(),
              TextureDescription::Texture2D(64, 48, 1, 1, PixelFormat::B8G8R8A8UNorm, TextureUsage::Sampled));
    EXPECT_EQ(c.CommandListPool().Count(), 2u);

    EXPECT_EQ(c.WhiteTexture().Description(),
              TextureDescription::Texture2D(1, 1, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled));
    // One RGBA texel is four bytes, and with all of them at 255 it is opaque white.
    auto white = f.device.Contents(c.WhiteTexture());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::to_integer<int>(white[static_cast<std::size_t>(i)]), 255);
}

TEST(RenderContext, ViewProjectionsHoldTheirMatrices) {
    RenderFixture f;
    const std::array<float, 16> ortho = BufferFloats(f.device, f.context->OrthographicProjection().Buffer());
    // Row 4 holds the translation. x = 0..64 is scaled by 2/64 and shifted by -1 to give -1..1; y
    // = 0..48 is scaled by -2/48 and shifted by +1 to give 1..-1.
    EXPECT_THAT(ortho, ElementsAre(2.0f / 64, 0, 0, 0, 0, -2.0f / 48, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1));

    // Eye at the origin looking down +z with a 60° vertical field, aspect 4:3, depth 0.1..1000.
    const std::array<float, 16> p = BufferFloats(f.device, f.context->PerspectiveProjection().Buffer());
    // 0.5235988 is 30° in radians, half of the vertical field. This gives yScale = 1.732 and,
    // divided by the aspect of 1.333, xScale = 1.299.
    const float yScale = 1.0f / std::tan(0.5235988f), xScale = yScale / (64.0f / 48.0f);
    // These terms map depth to 0..1 after the division by w. At z = 0.1, 0.1 * 1.0001 - 0.10001 is
    // 0; at z = 1000 the sum is 1000, and divided by w = 1000 it is 1.
    const float depth = 1000.0f / (0.1f - 1000.0f), offset = 0.1f * 1000.0f / (0.1f - 1000.0f);
    // Looking down +z makes w equal to +z, hence the 1 in row 3, and flips the sign of the x
    // scale.
    const std::array<float, 16> expected{-xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, -depth, 1, 0, 0, offset, 0};
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(p[i], expected[i], 1e-4f) << i;

    // A design point maps to clip space with y downwards.
    const Matrix4x4& m = f.context->OrthographicProjection().Matrix();
    // At counts rows and columns from 1. The right edge gives 64 * 2/64 - 1 = 1, and the bottom
    // edge below gives 48 * -2/48 + 1 = -1.
    EXPECT_FLOAT_EQ(64 * m.At(1, 1) + m.At(4, 1), 1.0f);
    EXPECT_FLOAT_EQ(48 * m.At(2, 2) + m.At(4, 2), -1.0f);
    // Every view-projection binds through the one layout the pipelines know.
    EXPECT_EQ(&f.context->SwapchainTarget().ViewProjection().Layout(), &f.context->ViewProjectionLayout());
    EXPECT_EQ(&f.context->CaptureTarget().ViewProjection().Layout(), &f.context->ViewProjectionLayout());
}

TEST(RenderContext, CopyTextureKeepsLayersMipsAndFormat) {
    RenderFixture f;
    // The counts 2 and 3 differ on purpose of the check: swapping mip levels and layers would
    // change the description.
    auto source = f.device.ResourceFactory().CreateTexture(
        TextureDescription::Texture2D(8, 4, 2, 3, PixelFormat::R8UNorm, TextureUsage::Sampled));
    auto commands = f.device.CreateCommandList();
    commands->Begin();
    // The caller owns the copy, while the recorded commands refer to both textures by plain
    // pointer, so both must outlive the use of the list.
    std::unique_ptr<Texture> copy = f.context->CopyTexture(*commands, *source);
    commands->End();
    EXPECT_EQ(copy->Description(), TextureDescription::Texture2D(8, 4, 2, 3, PixelFormat::R8UNorm, TextureUsage::Staging));
    // Without this, an empty list would pass the loop below unnoticed.
    ASSERT_FALSE(commands->Commands().empty());
    for (const GpuCommand& command : commands->Commands()) {
        // std::get throws on another command type, so the list may hold nothing but texture
        // copies.
        const auto& c = std::get<CopyTextureCommand>(command);
        EXPECT_EQ(c.Source, source.get());
        EXPECT_EQ(c.Destination, copy.get());
    }
}

TEST(RenderContext, SamplersByFilterMode) {
    RenderFixture f;
    EXPECT_EQ(&f.context->GetSampler(FilterMode::Point), &f.device.PointSampler());
    EXPECT_EQ(&f.context->GetSampler(FilterMode::Linear), &f.device.LinearSampler());
    // The cast makes a value that is neither Point nor Linear; it must be refused and not fall
    // back to one of the samplers.
    EXPECT_THROW(f.context->GetSampler(static_cast<FilterMode>(2)), ArgumentException);
}

TEST(RenderContext, RejectsAnEmptyDesignScreen) {
    // The device has a valid size, so the zero width in the profile is what gets refused. One zero
    // dimension is enough.
    RecordingGraphicsDevice device(RecordingDeviceOptions{GraphicsBackend::OpenGL, 1, 8, 8});
    EXPECT_THROW(RenderContext(nullptr, fakes::Profile(0, 8), device, *device.MainSwapchain(), nullptr, nullptr, nullptr),
                 ArgumentOutOfRangeException);
}

TEST(RenderContext, RunsWithoutText) {
    RenderFixture f(false);
    f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), true);
    f.context->ResolveGlyphs();
    f.context->EndFrame();
    // The first transfer list was submitted while the context was built; the other three belong to
    // the frame.
    EXPECT_THAT(ListNames(f.device.Submissions()),
                ElementsAre("Transfer commands", "Transfer commands", "Secondary", "Draw commands (primary)"));
    f.context->Dispose();
    // A second Dispose must do nothing.
    f.context->Dispose();
}

TEST(RenderTexture, ReturnsItsTextureToThePoolOnce) {
    RenderFixture f;
    auto& pool = f.context->OffscreenTexturePool();
    {
        // The pool starts with four idle textures, and renting one leaves three.
        RenderTexture texture(PooledTexture::Rent(pool));
        EXPECT_EQ(pool.IdleCount(), 3u);
        PooledTexture other = PooledTexture::Rent(pool);
        other.Dispose();
        // The idle count goes from 3 to 2 on the rent and back to 3 on the first Dispose. If the
        // second one returned the texture again, the count would reach 4 while another texture is
        // still rented.
        other.Dispose();
        EXPECT_EQ(pool.IdleCount(), 3u);
    }
    // Leaving the scope returns the remaining texture. It also destroys the handle that was
    // already disposed, which must not push the count to 5.
    EXPECT_EQ(pool.IdleCount(), 4u);
}

} // namespace
} // namespace kv::graphics

namespace kv::graphics {
namespace {

TEST(RenderContext, CubeIndexTemplate) {
    const std::vector<std::uint16_t> t = RenderContext::CubeIndexTemplate();
    ASSERT_EQ(t.size(), 36u);
    // Six faces of six indices each. The corners run round the face, so both triangles share the
    // diagonal 0-2, unlike the batch's quads, which use 0-1-2 and 2-1-3.
    EXPECT_THAT(std::vector<std::uint16_t>(t.begin(), t.begin() + 6), ::testing::ElementsAre(0, 1, 2, 0, 2, 3));
    // Each face adds 4 to the base, so the sixth starts at 5 * 4 = 20.
    EXPECT_THAT(std::vector<std::uint16_t>(t.end() - 6, t.end()), ::testing::ElementsAre(20, 21, 22, 20, 22, 23));
}

} // namespace
} // namespace kv::graphics

namespace kv::graphics {
namespace {

using namespace kv::platform;

TEST(RenderTarget, ReadBackCopiesIntoOneStagingTextureMadeOnFirstUse) {
    RecordingGraphicsDevice device(RecordingDeviceOptions{GraphicsBackend::OpenGL, 1, 8, 8});
    RenderTarget target(device, 6, 4, PixelFormat::R8G8B8A8UNorm);
    EXPECT_TRUE(target.OwnsTexture());
    EXPECT_EQ(target.ColorTexture().Usage(), TextureUsage::Sampled | TextureUsage::RenderTarget);
    // The projection is built from the target's own width of 6, without a render context.
    EXPECT_EQ(target.ViewProjection().Matrix().At(1, 1), 2.0f / 6);

    auto commands = device.CreateCommandList();
    commands->Begin();
    commands->SetFramebuffer(target.Framebuffer());
    commands->ClearColorTarget(0, {0, 0, 1, 1});
    Texture& first = target.CopyToStaging(*commands, device.ResourceFactory());
    // A second copy on the same list must reuse the staging texture, which the target keeps and
    // hands out by reference.
    Texture& second = target.CopyToStaging(*commands, device.ResourceFactory());
    commands->End();
    // The clear and the copies have to be submitted before the pixels can be read.
    device.SubmitCommands(*commands);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.Description(), TextureDescription::Texture2D(6, 4, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging));
    auto pixels = device.Contents(first);
    // In R8G8B8A8 byte 0 is red and byte 2 is blue, so clearing to pure blue would expose swapped
    // channels.
    EXPECT_EQ(std::to_integer<int>(pixels[2]), 255); // blue of the cleared target
    EXPECT_EQ(std::to_integer<int>(pixels[0]), 0);
}

} // namespace
} // namespace kv::graphics


namespace kv::graphics {
namespace {

using namespace kv::platform;

TEST(RenderContext, GivenARasteriserItsTextRendererResolvesGlyphsIntoTheContextsTextureCache) {
    text::GlyphRasterizer rasterizer;
    // Get waits for the load, so the face is there before glyphs are requested. The font file has
    // to be installed at this path.
    rasterizer.AddFontAsync("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf").Get();
    RecordingGraphicsDevice device(RecordingDeviceOptions{GraphicsBackend::OpenGL, 1, 64, 48});
    // The context gets the rasterizer by pointer; declaring the rasterizer first makes it outlive
    // the context.
    RenderContext context(nullptr, fakes::Profile(64, 48), device, *device.MainSwapchain(), nullptr, &rasterizer, nullptr);
    ASSERT_NE(context.TextRenderer(), nullptr);
    EXPECT_EQ(context.Text(), context.TextRenderer());

    context.BeginFrame({0, 0}, context.SwapchainTarget(), true);
    const std::uint32_t glyphs[] = {36, 37}; // two letters of the face
    // Requested between BeginFrame and ResolveGlyphs, the span in which the cache carries a frame
    // stamp.
    rasterizer.RequestGlyphs({"VL Gothic", text::FontStyle::Regular}, text::PtFontSize(1600), glyphs,
                             context.GlyphTextures(), false);
    context.ResolveGlyphs();
    EXPECT_EQ(context.GlyphTextures().LiveCount(), 2u);
    // Clearing here drops earlier submissions but not the commands already recorded by the
    // resolve, since their list goes out in EndFrame. The frame's transfer list is therefore at
    // the front.
    device.ClearLog();
    context.EndFrame();
    const RecordedSubmission transfer = device.Submissions().front();
    ASSERT_EQ(transfer.ListName, "Transfer commands");
    // The bitmaps went up with the glyph resolve, recorded on the frame's transfer list.
    EXPECT_TRUE(std::any_of(transfer.Commands.begin(), transfer.Commands.end(), [](const GpuCommand& c) {
        return std::holds_alternative<CopyTextureCommand>(c);
    }));
}

} // namespace
} // namespace kv::graphics
