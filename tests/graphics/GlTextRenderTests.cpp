// Laid-out VL Gothic drawn by the text renderer on the GL backends: pixels are lit inside the glyphs'
// bitmaps (and their outlines) and nowhere else.
#include "graphics/RenderTestSupport.h"
#include "graphics/TextRenderContext.h"

#include "platform/async/ThreadPool.h"
#include "platform/gpu/GlGraphicsDevice.h"
#include "text/FontData.h"
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"
#include "support/GpuTestDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace kv::graphics {
namespace {

using namespace kv::platform;

// Test fixture whose parameter is the backend, so a test body runs once per backend with a window,
// device and context of its own. The context gets pointers or references to the rasterizer, the
// device and its swapchain, which therefore have to outlive it.
class GlTextRenderTest : public ::testing::TestWithParam<GraphicsBackend> {
protected:
    // Window, swapchain and profile share this size, so one unit of a layout position is one pixel
    // of the captured frame and the tests can compare the two without scaling.
    static constexpr std::uint32_t Width = 96, Height = 48;

    void SetUp() override {
        // Get() waits for the load to finish, so the face is there before a test lays out text
        // with it. The path is absolute: the font has to be installed on the machine that runs the
        // tests.
        rasterizer.AddFontAsync("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf").Get();
        // A failed ASSERT leaves SetUp at once and skips the test body, but gtest still calls
        // TearDown. That is why TearDown checks the context and the window for null.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("text", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width, Height,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        device = CreateTestDevice(GraphicsDeviceOptions{},
                                        SwapchainDescription{{window}, Width, Height, std::nullopt, false, false},
                                        GetParam());
        context = std::make_unique<RenderContext>(nullptr, fakes::Profile(Width, Height), *device,
                                                  *device->MainSwapchain(), nullptr, &rasterizer, nullptr);
    }
    // Takes things down in reverse order of their creation: the context uses the device, and the
    // device's swapchain presents to the window, so the window goes last.
    void TearDown() override {
        if (context) context->Dispose();
        context.reset();
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }

    // Declared before the rasterizer, which is constructed with it. Members are destroyed from the
    // bottom up, so the rasterizer is gone before its pool.
    ThreadPool pool{2};
    text::GlyphRasterizer rasterizer{pool, 2};
    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
    std::unique_ptr<RenderContext> context;
};

// Draws four characters, marks the bitmap box of each ready glyph in a map of the frame, then
// counts bright pixels inside each box and outside all of them. The first count catches missing or
// misplaced glyphs, the second anything drawn where no glyph is.
TEST_P(GlTextRenderTest, ALineOfTextCoversThePixelsOfItsGlyphs) {
    const text::FontFaceKey gothic{"VL Gothic", text::FontStyle::Regular};
    text::TextRun run;
    // Latin letters, a kana and a space: four characters, of which the space gives no bitmap. This
    // is where the 3 expected for `boxes` comes from.
    run.Text = text::TextSlice(u"H\u3042 I");
    run.Font = gothic;
    run.Size = text::PtFontSize(1600);
    run.TextColor = {1, 1, 1, 1};
    text::TextLayout layout;
    layout.Append(rasterizer, std::span<const text::TextRun>(&run, 1));

    context->BeginFrame({0, 0}, context->SwapchainTarget(), true);
    // The order matters: the layout's glyphs are requested, ResolveGlyphs then makes them ready,
    // and Render comes after both. The texture cache entries read further down come from the same
    // steps.
    context->TextRenderer()->RequestGlyphs(layout);
    context->ResolveGlyphs();
    Matrix4x4 transform;
    // At() counts rows and columns from 1, and the fourth row holds the translation. The same 4
    // and 6 are added to the glyph positions below, so both places have to change together.
    transform.At(4, 1) = 4; // moved right by 4 and down by 6
    transform.At(4, 2) = 6;
    context->TextRenderer()->Render(*context, context->MainBatch(), layout,
                                    {0, static_cast<std::uint32_t>(layout.GlyphRuns().size())}, transform, 1);
    context->EndFrame();
    // The capture has to be asked for before SwapBuffers, since it applies to the next present.
    // `frame` refers to the picture held by the swapchain and is not a copy.
    device->MainSwapchain()->CaptureNextPresent();
    device->SwapBuffers(*device->MainSwapchain());
    const Image& frame = *device->MainSwapchain()->CapturedFrame();

    // PixelAt packs a pixel as 0xRRGGBBAA, so the shift leaves red. The text is white on black,
    // and a red above 0x80 means a pixel more than half covered; fainter edge pixels do not count
    // as lit.
    auto lit = [&](std::uint32_t x, std::uint32_t y) { return (frame.PixelAt(x, y) >> 24) > 0x80; };
    // Each visible glyph lights pixels inside its bitmap's box; outside every box nothing is lit.
    std::vector<bool> inside(std::size_t{Width} * Height, false);
    const TextureCache& textures = context->GlyphTextures();
    text::FontData& font = rasterizer.GetFont(gothic);
    int boxes = 0;
    for (const text::PositionedGlyph& glyph : layout.Glyphs()) {
        // Cached glyphs are keyed by glyph index and size together, so the lookup has to use the
        // size the run was laid out with.
        const text::GlyphCacheEntry& entry = font.GlyphCache().at({glyph.Index, run.Size});
        if (entry.State != text::GlyphCacheState::Ready) continue;
        const TextureCache::CacheEntry& bitmap = textures.Entry(entry.Glyph);
        // The position is cut to a whole pixel before the shift is added: X = 10.7 gives 10 + 4 =
        // 14.
        const int x0 = static_cast<int>(glyph.Position.X) + 4, y0 = static_cast<int>(glyph.Position.Y) + 6;
        int count = 0;
        // The box is clamped to the frame, because a negative start or an end past the edge would
        // index outside `inside` and the image. min<int> is spelled out since Height is unsigned
        // and the other operand is not.
        for (int y = std::max(y0, 0); y < std::min<int>(y0 + static_cast<int>(bitmap.Height), Height); ++y)
            for (int x = std::max(x0, 0); x < std::min<int>(x0 + static_cast<int>(bitmap.Width), Width); ++x) {
                inside[static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x)] = true;
                count += lit(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) ? 1 : 0;
            }
        // A lower limit instead of an exact count, so the check does not hang on how the edges of
        // a glyph are smoothed.
        EXPECT_GT(count, 10) << "glyph " << glyph.ToString();
        ++boxes;
    }
    EXPECT_EQ(boxes, 3) << "the space has no bitmap";
    int stray = 0;
    // Boxes may overlap, so strays are counted only after all of them have been marked; otherwise
    // a neighbour's pixels could be taken for strays.
    for (std::uint32_t y = 0; y < Height; ++y)
        for (std::uint32_t x = 0; x < Width; ++x)
            if (!inside[std::size_t{y} * Width + x] && lit(x, y)) ++stray;
    EXPECT_EQ(stray, 0);
}

// Red outline and white text both have full red, so green tells them apart. If the outline were
// drawn over the text instead of under it, the white count would suffer.
TEST_P(GlTextRenderTest, AnOutlineRingsItsGlyphBeneathTheText) {
    text::TextRun run;
    run.Text = text::TextSlice(u"H");
    run.Font = {"VL Gothic", text::FontStyle::Regular};
    run.Size = text::PtFontSize(1600);
    run.TextColor = {1, 1, 1, 1};
    run.OutlineColor = {1, 0, 0, 1};
    // The colour alone does not mark a run as outlined; the flag is set along with it.
    run.Flags = text::TextRunFlags::HasOutline;
    text::TextLayout layout;
    layout.Append(rasterizer, std::span<const text::TextRun>(&run, 1));

    context->BeginFrame({0, 0}, context->SwapchainTarget(), true);
    context->TextRenderer()->RequestGlyphs(layout);
    context->ResolveGlyphs();
    Matrix4x4 transform;
    transform.At(4, 1) = 10;
    transform.At(4, 2) = 10;
    context->TextRenderer()->Render(*context, context->MainBatch(), layout, {0, 1}, transform, 1);
    context->EndFrame();
    device->MainSwapchain()->CaptureNextPresent();
    device->SwapBuffers(*device->MainSwapchain());
    const Image& frame = *device->MainSwapchain()->CapturedFrame();

    // The text is a single letter, so the first glyph is the only one.
    const text::PositionedGlyph& glyph = layout.Glyphs()[0];
    const text::GlyphCacheEntry& entry = rasterizer.GetFont(run.Font).GlyphCache().at({glyph.Index, run.Size});
    const TextureCache::CacheEntry& bitmap = context->GlyphTextures().Entry(entry.Glyph);
    // The outline may reach a few pixels past the glyph's own box, never further.
    const int margin = 4;
    // The margin is added on all four sides. For a glyph at X = 2 with a bitmap 14 wide, x0 = 2 +
    // 10 - 4 = 8 and x1 = 8 + 14 + 8 = 30, so columns 8 to 29 are in the box. No clamping is
    // needed, as the box is only compared with and never used as an index.
    const int x0 = static_cast<int>(glyph.Position.X) + 10 - margin, y0 = static_cast<int>(glyph.Position.Y) + 10 - margin;
    const int x1 = x0 + static_cast<int>(bitmap.Width) + 2 * margin, y1 = y0 + static_cast<int>(bitmap.Height) + 2 * margin;
    int red = 0, white = 0, stray = 0;
    for (int y = 0; y < static_cast<int>(Height); ++y)
        for (int x = 0; x < static_cast<int>(Width); ++x) {
            const std::uint32_t p = frame.PixelAt(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            const std::uint32_t r = p >> 24, g = (p >> 16) & 0xFF;
            const bool inBox = x >= x0 && x < x1 && y >= y0 && y < y1;
            // Blends of red and white fall between the limits and count as neither: a pixel with
            // red 255 and green 128 adds to no sum here.
            if (r > 0x80 && g < 0x40) ++red;
            if (g > 0xC0) ++white;
            // The limit is lower than the one for the outline, so a faint smoothed edge outside
            // the box is noticed too.
            if (!inBox && r > 0x20) ++stray;
        }
    EXPECT_GT(red, 10) << "the outline shows around the glyph";
    EXPECT_GT(white, 10) << "the text lies on top of its outline";
    EXPECT_EQ(stray, 0);
}

// Outlined runs on either side of a plain one: both are ringed, the plain glyph between them is not.
TEST_P(GlTextRenderTest, APlainRunBetweenOutlinedOnesStaysWithoutOutline) {
    text::TextRun runs[3];
    // The trailing spaces set the letters apart. The box of the plain H is widened by 4 below, and
    // a neighbour standing too close would bring its own red into that count.
    const char16_t* texts[] = {u"H ", u"H ", u"H"};
    for (int i = 0; i < 3; ++i) {
        runs[i].Text = text::TextSlice(texts[i]);
        runs[i].Font = {"VL Gothic", text::FontStyle::Regular};
        runs[i].Size = text::PtFontSize(1600);
        runs[i].TextColor = {1, 1, 1, 1};
        if (i != 1) {
            runs[i].OutlineColor = {1, 0, 0, 1};
            runs[i].Flags = text::TextRunFlags::HasOutline;
        }
    }
    text::TextLayout layout;
    layout.Append(rasterizer, runs);
    // One glyph run per text run is a precondition for the rest: the range {0, 3} and the indices
    // into `red` rely on it.
    ASSERT_EQ(layout.GlyphRuns().size(), 3u);

    context->BeginFrame({0, 0}, context->SwapchainTarget(), true);
    context->TextRenderer()->RequestGlyphs(layout);
    context->ResolveGlyphs();
    Matrix4x4 transform;
    transform.At(4, 1) = 6;
    transform.At(4, 2) = 10;
    // All three runs go through one call, so the outline has to stop and start again within it.
    context->TextRenderer()->Render(*context, context->MainBatch(), layout, {0, 3}, transform, 1);
    context->EndFrame();
    device->MainSwapchain()->CaptureNextPresent();
    device->SwapBuffers(*device->MainSwapchain());
    const Image& frame = *device->MainSwapchain()->CapturedFrame();

    // The red of each H's outline, counted in its bitmap's box widened by the outline's reach of at most 4.
    std::vector<int> red;
    const text::FontData& font = rasterizer.GetFont(runs[0].Font);
    for (const text::GlyphRun& run : layout.GlyphRuns()) {
        // Start is the index of the run's first glyph, the H; the space behind it is not looked
        // at.
        const text::PositionedGlyph& glyph = layout.Glyphs()[run.Glyphs.Start];
        const text::GlyphCacheEntry& entry = font.GlyphCache().at({glyph.Index, run.Size});
        const TextureCache::CacheEntry& bitmap = context->GlyphTextures().Entry(entry.Glyph);
        // The shift of 6 and 10 less the reach of 4; the 8 added to the far edges covers that
        // reach on both sides.
        const int x0 = static_cast<int>(glyph.Position.X) + 6 - 4, y0 = static_cast<int>(glyph.Position.Y) + 10 - 4;
        const int x1 = x0 + static_cast<int>(bitmap.Width) + 8, y1 = y0 + static_cast<int>(bitmap.Height) + 8;
        int count = 0;
        for (int y = std::max(y0, 0); y < std::min<int>(y1, Height); ++y)
            for (int x = std::max(x0, 0); x < std::min<int>(x1, Width); ++x) {
                const std::uint32_t p = frame.PixelAt(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                if ((p >> 24) > 0x80 && ((p >> 16) & 0xFF) < 0x40) ++count;
            }
        red.push_back(count);
    }
    ASSERT_EQ(red.size(), 3u);
    EXPECT_GT(red[0], 10);
    EXPECT_EQ(red[1], 0);
    EXPECT_GT(red[2], 10);
}

TEST_P(GlTextRenderTest, AnOffsetMovesTheTextAndAClipCutsItEvenWhenItStartsOffScreen) {
    text::TextRun run;
    run.Text = text::TextSlice(u"HHHHHHHH");
    run.Font = {"VL Gothic", text::FontStyle::Regular};
    run.Size = text::PtFontSize(1600);
    run.TextColor = {1, 1, 1, 1};
    text::TextLayout layout;
    layout.Append(rasterizer, std::span<const text::TextRun>(&run, 1));
    // Renders one whole frame and returns the picture by value. The deduced return type is a plain
    // Image, so an earlier result stays intact when a later call presents again.
    auto draw = [&](Vector2 offset, std::optional<TextClip> clip) {
        context->BeginFrame({0, 0}, context->SwapchainTarget(), true);
        context->TextRenderer()->RequestGlyphs(layout, layout.GlyphRuns());
        context->ResolveGlyphs();
        // The matrix stays at its default, so a difference between two pictures comes from the
        // offset or the clip alone.
        context->TextRenderer()->Render(*context, context->MainBatch(), layout, layout.GlyphRuns(), Matrix4x4{}, 1,
                                        offset, clip);
        context->EndFrame();
        device->MainSwapchain()->CaptureNextPresent();
        device->SwapBuffers(*device->MainSwapchain());
        return *device->MainSwapchain()->CapturedFrame();
    };
    // First and last column with a lit pixel, or -1 for both if there is none. Columns are walked
    // from left to right, so `first` is set once and `second` ends on the rightmost.
    auto litColumns = [](const Image& frame) {
        std::pair<int, int> range{-1, -1};
        for (std::uint32_t x = 0; x < frame.Width; ++x)
            for (std::uint32_t y = 0; y < frame.Height; ++y)
                if ((frame.PixelAt(x, y) >> 24) > 0x80) {
                    if (range.first < 0) range.first = static_cast<int>(x);
                    range.second = static_cast<int>(x);
                }
        return range;
    };
    auto litRows = [](const Image& frame) {
        int first = -1;
        for (std::uint32_t y = 0; y < frame.Height && first < 0; ++y)
            for (std::uint32_t x = 0; x < frame.Width; ++x)
                if ((frame.PixelAt(x, y) >> 24) > 0x80) first = static_cast<int>(y);
        return first;
    };
    const Image plain = draw({0, 0}, std::nullopt);
    const Image moved = draw({7, 5}, std::nullopt);
    EXPECT_EQ(litColumns(moved).first, litColumns(plain).first + 7);
    EXPECT_EQ(litRows(moved), litRows(plain) + 5);
    // Cut at x = 30: nothing lit from there on, and the part before it as without a clip.
    const Image cut = draw({0, 0}, TextClip{-100, -100, 130, 200});
    // The clip is a corner and a size: its right edge is -100 + 130 = 30 and its bottom -100 + 200
    // = 100, below the 48 rows. Only the right edge cuts anything.
    EXPECT_EQ(litColumns(cut).first, litColumns(plain).first);
    EXPECT_LT(litColumns(cut).second, 30);
    // Without this the cut would prove nothing, as text ending before column 30 passes the check
    // above even when the clip is ignored.
    EXPECT_GT(litColumns(plain).second, 30);
    // A clip wholly off the target draws nothing.
    EXPECT_EQ(litColumns(draw({0, 0}, TextClip{-500, 0, 100, 48})).first, -1);
}

INSTANTIATE_TEST_SUITE_P(Backends, GlTextRenderTest,
                         AllBackends(), BackendName);

} // namespace
} // namespace kv::graphics
