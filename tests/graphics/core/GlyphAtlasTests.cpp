// The glyph rasteriser storing real glyphs in the texture cache: the bitmaps and outlines of a frame land in the
// two arrays with their location records, and a later frame that asks again only marks them used.
#include "graphics/core/TextureCache.h"

#include "common/Clock.h"
#include "platform/async/ThreadPool.h"
#include "platform/gpu/RecordingGraphicsDevice.h"
#include "text/GlyphRasterizer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kv::graphics {
namespace {

using namespace platform;

TEST(GlyphAtlas, RasterisedGlyphsAndOutlinesLandInTheTextureCache) {
    RecordingGraphicsDevice device;
    TextureCache cache(device);
    ThreadPool pool(2);
    text::GlyphRasterizer rasterizer(pool, 2);
    rasterizer.AddFontAsync("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf").Get();
    const text::FontFaceKey gothic{"VL Gothic", text::FontStyle::Regular};
    text::FontData& font = rasterizer.GetFont(gothic);
    const text::PtFontSize size(1600);
    const std::uint32_t glyphs[] = {font.GetGlyphIndex(U'A'), font.GetGlyphIndex(U'あ'), font.GetGlyphIndex(U' ')};

    auto frame = [&](std::int64_t n) {
        cache.BeginFrame({n, n * Clock::TicksPerSecond});
        rasterizer.RequestGlyphs(gothic, size, glyphs, cache, true);
        rasterizer.ResolveGlyphs(cache);
        auto list = device.CreateCommandList();
        list->Begin();
        cache.EndFrame(*list);
        list->End();
        device.SubmitCommands(*list);
    };
    frame(0);

    for (std::uint32_t g : {glyphs[0], glyphs[1]}) {
        const text::GlyphCacheEntry& entry = font.GlyphCache().at({g, size});
        ASSERT_EQ(entry.State, text::GlyphCacheState::Ready);
        const TextureCache::CacheEntry& bitmap = cache.Entry(entry.Glyph);
        const TextureCache::CacheEntry& outline = cache.Entry(entry.Outline);
        EXPECT_EQ(bitmap.Format, PixelFormat::R8UNorm);
        EXPECT_EQ(outline.Format, PixelFormat::R8G8B8A8UNorm);
        EXPECT_GT(outline.Width, bitmap.Width);
        // The second texel of the outline's record: its height, then the offset the rasteriser gave with it.
        std::uint32_t texel = cache.Get(entry.Outline) * 2 + 1;
        Texture& locations = cache.Locations().Texture();
        float second[4];
        std::memcpy(second, device.Contents(locations).data() + (texel / 256) * device.RowPitch(locations) +
                                (texel % 256) * 16,
                    sizeof second);
        EXPECT_EQ(second[0], static_cast<float>(outline.Height));
    }
    // A space holds no bitmap.
    EXPECT_EQ(font.GlyphCache().at({glyphs[2], size}).State, text::GlyphCacheState::Empty);
    EXPECT_EQ(cache.LiveCount(), 4u);

    // Asked again in a later frame, the glyphs are only marked used.
    frame(3);
    EXPECT_EQ(cache.LiveCount(), 4u);
    EXPECT_EQ(cache.Entry(font.GlyphCache().at({glyphs[1], size}).Glyph).LastUse.FrameId, 3);
}

} // namespace
} // namespace kv::graphics
