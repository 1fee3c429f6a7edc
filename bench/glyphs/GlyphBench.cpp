// Rasterising a frame's worth of new glyphs through the parallel rasteriser, beside raw single-threaded FreeType
// doing the same loads and renders; and the per-frame cost of asking for glyphs that are already cached.
#include "text/support/FakeBitmapCache.h"
#include "text/GlyphRasterizer.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <vector>

namespace {

using kv::text::FontFaceKey;
using kv::text::FontStyle;
using kv::text::GlyphRasterizer;
using kv::text::PtFontSize;

// Times glyph rasterisation over one list of 200 glyph indices: new glyphs through the rasteriser,
// the same glyphs through plain FreeType calls, and repeated requests for cached ones. The
// rasteriser benchmarks work on one lazily built Loaded, so the font is loaded once and its glyph
// cache outlives each benchmark; that is why both clear the cache before requesting. The FreeType
// loop takes only the indices from it and opens a face of its own. Each RequestGlyphs is followed
// by ResolveGlyphs on the same texture cache.
const char* const kFont = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
const FontFaceKey kKey{"VL Gothic", FontStyle::Regular};
// In 64ths of a point, the unit FT_Set_Char_Size takes: 24 * 64 = 1536. At the 72 dpi used below a
// point is a pixel, so the em is 24 pixels.
constexpr PtFontSize kSize(24 * 64);
constexpr int kGlyphCount = 200;

struct Loaded {
    Loaded() { rasterizer.AddFontAsync(kFont).Get(); }
    std::vector<std::uint32_t> Glyphs() {
        std::vector<std::uint32_t> out;
        // Walks up from U+4E00, the start of the CJK ideographs, taking one index per code point
        // without filtering, so the list covers U+4E00 to U+4EC7.
        for (char32_t c = 0x4E00; out.size() < kGlyphCount; ++c) out.push_back(rasterizer.GetFont(kKey).GetGlyphIndex(c));
        return out;
    }
    GlyphRasterizer rasterizer;
};

Loaded& Shared() {
    static Loaded loaded;
    return loaded;
}

void BM_RasterizerNewGlyphs(benchmark::State& state) {
    bool outline = state.range(0) != 0;
    Loaded& loaded = Shared();
    std::vector<std::uint32_t> glyphs = loaded.Glyphs();
    for (auto _ : state) {
        kv::testing::FakeBitmapCache textures;
        // Without this, every iteration after the first would find the glyphs cached and time only
        // the lookup.
        loaded.rasterizer.GetFont(kKey).GlyphCache().clear();
        loaded.rasterizer.RequestGlyphs(kKey, kSize, glyphs, textures, outline);
        loaded.rasterizer.ResolveGlyphs(textures);
        benchmark::DoNotOptimize(textures.entries.size());
    }
    state.SetItemsProcessed(state.iterations() * kGlyphCount);
    state.counters["contexts"] = static_cast<double>(loaded.rasterizer.ContextCount());
}
BENCHMARK(BM_RasterizerNewGlyphs)->Arg(0)->Arg(1)->ArgName("outline")->UseRealTime()->Unit(benchmark::kMillisecond);

// The reference: one FreeType face on one thread, loading and rendering each glyph (and four strokes with outlines).
void BM_RawFreeTypeNewGlyphs(benchmark::State& state) {
    bool outline = state.range(0) != 0;
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Face(library, kFont, 0, &face);
    FT_Set_Char_Size(face, 0, kSize.Value, 72, 72);
    FT_Stroker stroker;
    FT_Stroker_New(library, &stroker);
    std::vector<std::uint32_t> glyphs = Shared().Glyphs();
    for (auto _ : state) {
        for (std::uint32_t g : glyphs) {
            // Ignoring embedded bitmaps keeps the slot an outline, which the stroker needs.
            FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP);
            if (outline) {
                for (int radius : {1, 2, 2, 2}) {
                    FT_Glyph glyph;
                    // Each stroke works on its own copy of the slot's outline, so widening one
                    // leaves the slot unchanged for the next radius and for the plain render.
                    FT_Get_Glyph(face->glyph, &glyph);
                    FT_Stroker_Set(stroker, radius * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
                    // The final 1 here and in the bitmap conversion frees the glyph being
                    // replaced, so the single FT_Done_Glyph releases what is left.
                    FT_Glyph_Stroke(&glyph, stroker, 1);
                    FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
                    benchmark::DoNotOptimize(glyph);
                    FT_Done_Glyph(glyph);
                }
            }
            // Turns the slot itself into a bitmap, so it has to come after the strokes have copied
            // the outline.
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * kGlyphCount);
    FT_Stroker_Done(stroker);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_RawFreeTypeNewGlyphs)->Arg(0)->Arg(1)->ArgName("outline")->UseRealTime()->Unit(benchmark::kMillisecond);

// Every frame asks again for the glyphs on screen; once cached they are only marked used.
void BM_RasterizerCachedGlyphs(benchmark::State& state) {
    Loaded& loaded = Shared();
    std::vector<std::uint32_t> glyphs = loaded.Glyphs();
    kv::testing::FakeBitmapCache textures;
    // Starts from an empty cache and fills it through this function's own textures, so the timed
    // loop meets glyphs that belong to a live texture cache.
    loaded.rasterizer.GetFont(kKey).GlyphCache().clear();
    loaded.rasterizer.RequestGlyphs(kKey, kSize, glyphs, textures, true);
    loaded.rasterizer.ResolveGlyphs(textures);
    for (auto _ : state) {
        loaded.rasterizer.RequestGlyphs(kKey, kSize, glyphs, textures, true);
        loaded.rasterizer.ResolveGlyphs(textures);
    }
    state.SetItemsProcessed(state.iterations() * kGlyphCount);
}
BENCHMARK(BM_RasterizerCachedGlyphs);

} // namespace

BENCHMARK_MAIN();
