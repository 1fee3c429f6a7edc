/*
 * Drives the glyph rasterizer from font loading to stored bitmaps, with a fake texture cache in
 * place of the real one. A request marks entries in the font's glyph cache as pending and queues a
 * batch on the thread pool; ResolveGlyphs then moves finished bitmaps into the texture cache and
 * settles each entry as Ready or Empty. The tests therefore request first, resolve next, and only
 * then look at handles and bitmaps. They also cover outline composition, eviction, worker errors
 * and disposal while batches are queued.
 */
#include "common/Errors.h"
#include "support/FakeBitmapCache.h"
#include "support/TestFonts.h"
#include "text/FontContext.h"
#include "text/GlyphRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kv::text {
namespace {

using testing::FakeBitmapCache;
using testing::kVlGothic;
using testing::kVlPGothic;

const FontFaceKey kGothic{"VL Gothic", FontStyle::Regular};
constexpr PtFontSize k25pt(1600);

std::vector<std::uint32_t> Indices(FontData& font, std::u32string_view text) {
    std::vector<std::uint32_t> out;
    for (char32_t c : text) out.push_back(font.GetGlyphIndex(c));
    return out;
}

// The key joins glyph index and size, so one glyph at 25pt and at 50pt has two separate entries.
const GlyphCacheEntry& EntryOf(FontData& font, std::uint32_t glyph, PtFontSize size = k25pt) {
    return font.GlyphCache().at({glyph, size});
}

struct Rig {
    // Get blocks until the font is loaded, so a test can call Gothic straight away.
    explicit Rig(std::size_t threads = 4, std::size_t contexts = 4) : pool(threads), rasterizer(pool, contexts) {
        rasterizer.AddFontAsync(kVlGothic).Get();
    }
    FontData& Gothic() { return rasterizer.GetFont(kGothic); }
    // With one pool thread, a task queued now runs after every task queued before it.
    void Drain() { pool.Run([] {}).Get(); }

    // Members are built in this order and destroyed in reverse. The pool must come before the
    // rasterizer, which receives it in its constructor and has to be gone before the pool is.
    platform::ThreadPool pool;
    GlyphRasterizer rasterizer;
    FakeBitmapCache textures;
};

TEST(GlyphOutlineComposition, PlacesEachStrokeInItsChannel) {
    // Bitmaps of 1, 2 and 3 pixels square; the last view is the largest, at Left 0 and Bottom 0.
    const std::uint8_t one[] = {7};
    const std::uint8_t two[] = {1, 2, 3, 4};
    const std::uint8_t three[] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The third value is Left and the last is Bottom, which grows upward. A view's first row is
    // this one's top minus its own top: for "centred" 3 - (1 + 1) = 1, with column 1, giving pixel
    // 1 * 3 + 1 = 4. For "clipped" the row is 3 - (2 + 2) = -1 and the column -1, so only the
    // value 4 lands, at pixel 0.
    GrayBitmapView big{three, 3, 0, 3, 3, 0};

    struct Case {
        const char* name;
        GrayBitmapView first;
        std::vector<std::pair<std::size_t, std::uint8_t>> channel0; // pixel index → value
    };
    const Case cases[] = {
        {"centred", {one, 1, 1, 1, 1, 1}, {{4, 7}}},
        {"top-left", {two, 2, 0, 2, 2, 1}, {{0, 1}, {1, 2}, {3, 3}, {4, 4}}},
        {"bottom-right", {two, 2, 1, 2, 2, 0}, {{4, 1}, {5, 2}, {7, 3}, {8, 4}}},
        // Sticking out to the left and above: only its bottom-right pixel lands inside.
        {"clipped", {two, 2, -1, 2, 2, 2}, {{0, 4}}},
        {"far outside", {two, 2, 40, 2, 2, -40}, {}},
        {"empty", {nullptr, 0, 0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        // Only the first view varies. The last one sets the size and origin of the result, which
        // is why these stay the same for every case, even the empty one.
        std::array<GrayBitmapView, 4> views{c.first, big, big, big};
        RasterizedGlyph rgba = GlyphRasterizer::ComposeRgba(views);
        EXPECT_EQ(rgba.Width, 3u) << c.name;
        EXPECT_EQ(rgba.Height, 3u) << c.name;
        EXPECT_EQ(rgba.Left, 0) << c.name;
        EXPECT_EQ(rgba.Bottom, 0) << c.name;
        // 3 * 3 pixels of 4 bytes. The loop below indexes up to byte 35, so a wrong size must end
        // the test here.
        ASSERT_EQ(rgba.Bytes.size(), 36u) << c.name;
        // Pixels the first view does not cover must be 0, not merely unchecked.
        std::vector<std::uint8_t> expected0(9, 0);
        for (auto [at, value] : c.channel0) expected0[at] = value;
        for (std::size_t p = 0; p < 9; ++p) {
            EXPECT_EQ(rgba.Bytes[p * 4], expected0[p]) << c.name << " pixel " << p;
            for (std::size_t ch = 1; ch < 4; ++ch) EXPECT_EQ(rgba.Bytes[p * 4 + ch], three[p]) << c.name;
        }
    }
}

TEST(GlyphRasterizerFonts, RegistryFollowsTheFilesAdded) {
    platform::ThreadPool pool(2);
    GlyphRasterizer rasterizer(pool, 2);
    EXPECT_EQ(rasterizer.ContextCount(), 2u);
    // A file that cannot be opened and a file given twice are both passed over without an
    // exception, so four paths give two fonts.
    rasterizer.AddFontsAsync({"/nonexistent/font.ttf", kVlGothic, kVlGothic, kVlPGothic}).Get();
    EXPECT_EQ(rasterizer.FontCount(), 2u);
    FontData& gothic = rasterizer.GetFont(kGothic);
    EXPECT_EQ(&gothic.Context(), &rasterizer.MainContext());
    EXPECT_EQ(gothic.Face().FamilyName(), "VL Gothic");
    EXPECT_NE(rasterizer.TryGetFont({"VL PGothic", FontStyle::Regular}), nullptr);
    // Style is part of the key: a missing bold face gives null and is not replaced by the regular
    // one.
    EXPECT_EQ(rasterizer.TryGetFont({"VL Gothic", FontStyle::Bold}), nullptr);

    FakeBitmapCache textures;
    const std::uint32_t glyphs[] = {1};
    const FontFaceKey missing{"Nope", FontStyle::Regular};
    const std::string message = "Font 'FontFaceKey { FamilyName = Nope, Style = Regular }' has not been loaded.";
    // Both ways of naming an unloaded font must raise the same message; the request may not
    // quietly do nothing.
    for (auto attempt : {0, 1}) {
        try {
            if (attempt == 0) rasterizer.RequestGlyphs(missing, k25pt, glyphs, textures, false);
            else rasterizer.GetFont(missing);
            FAIL() << "no exception";
        } catch (const InvalidOperationException& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(GlyphRasterizerRequests, OneBatchPerNewGlyphsAndNothingForEmptyOnes) {
    Rig rig;
    FontData& font = rig.Gothic();
    // The list becomes A, B, space, A and then 0, so it holds a duplicate, a glyph without pixels
    // and index 0.
    std::vector<std::uint32_t> glyphs = Indices(font, U"AB A");
    glyphs.push_back(0);
    std::uint32_t a = glyphs[0], b = glyphs[1], space = glyphs[2];

    rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, false);
    // The repeated request finds its glyphs already pending and queues nothing, hence one batch.
    rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, false);
    EXPECT_EQ(rig.rasterizer.PendingBatchCount(), 1u);
    EXPECT_EQ(EntryOf(font, a).State, GlyphCacheState::Pending);
    // Index 0 is settled as Empty at request time. The space is known to be empty only once it has
    // been rasterised, so its state is checked after the resolve.
    EXPECT_EQ(EntryOf(font, 0).State, GlyphCacheState::Empty);

    rig.rasterizer.ResolveGlyphs(rig.textures);
    EXPECT_EQ(rig.rasterizer.PendingBatchCount(), 0u);
    // One insert each for A and B; the second A shares the first one's entry and the space has no
    // bitmap to store.
    EXPECT_EQ(rig.textures.inserts, 2);
    EXPECT_EQ(EntryOf(font, space).State, GlyphCacheState::Empty);
    EXPECT_FALSE(EntryOf(font, space).Glyph.IsValid());
    EXPECT_EQ(EntryOf(font, 0).State, GlyphCacheState::Empty);

    // A separate context rasterises the same glyphs directly on this thread, giving expected
    // bitmaps that pass through neither the pool nor the cache.
    FontContext reference;
    FontFace& face = *reference.LoadFontFile(kVlGothic).Faces[0].second;
    for (std::uint32_t g : {a, b}) {
        const GlyphCacheEntry& entry = EntryOf(font, g);
        EXPECT_EQ(entry.State, GlyphCacheState::Ready);
        EXPECT_FALSE(entry.Outline.IsValid());
        FakeBitmapCache::Entry* stored = rig.textures.Find(entry.Glyph);
        ASSERT_NE(stored, nullptr);
        RasterizedGlyph expected = face.Rasterize(k25pt, g);
        EXPECT_FALSE(stored->Rgba);
        EXPECT_EQ(stored->Width, expected.Width);
        EXPECT_EQ(stored->Height, expected.Height);
        EXPECT_EQ(stored->Bytes, expected.Bytes);
        EXPECT_EQ(stored->Location, (std::array<float, 3>{0, 0, 0}));
    }

    // Cached glyphs are only marked used; nothing else happens, and a resolve with nothing pending returns.
    rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, false);
    EXPECT_EQ(rig.rasterizer.PendingBatchCount(), 0u);
    EXPECT_EQ(rig.textures.Find(EntryOf(font, a).Glyph)->Uses, 2);  // "A" is asked for twice
    rig.rasterizer.ResolveGlyphs(rig.textures);
    EXPECT_EQ(rig.textures.inserts, 2);

    // Another size is another glyph.
    rig.rasterizer.RequestGlyphs(kGothic, PtFontSize(3200), glyphs, rig.textures, false);
    EXPECT_EQ(rig.rasterizer.PendingBatchCount(), 1u);
    rig.rasterizer.ResolveGlyphs(rig.textures);
    EXPECT_GT(rig.textures.Find(EntryOf(font, a, PtFontSize(3200)).Glyph)->Height,
              rig.textures.Find(EntryOf(font, a).Glyph)->Height);
}

TEST(GlyphRasterizerRequests, EvictedGlyphIsRasterisedAgain) {
    Rig rig;
    FontData& font = rig.Gothic();
    std::vector<std::uint32_t> glyphs = Indices(font, U"AB");
    rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, false);
    rig.rasterizer.ResolveGlyphs(rig.textures);
    TextureCacheHandle before = EntryOf(font, glyphs[0]).Glyph;
    // The glyph cache entry still says Ready and holds the old handle, so the next request has to
    // notice that the texture cache no longer knows it.
    rig.textures.Evict(before);

    rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, false);
    EXPECT_EQ(rig.rasterizer.PendingBatchCount(), 1u);
    rig.rasterizer.ResolveGlyphs(rig.textures);
    // Two inserts from the first resolve plus one for A; B was still stored and is not made again.
    EXPECT_EQ(rig.textures.inserts, 3);
    // A new handle is required, so that a holder of the old one cannot mistake the new bitmap for
    // it.
    EXPECT_NE(EntryOf(font, glyphs[0]).Glyph, before);
    EXPECT_EQ(EntryOf(font, glyphs[0]).State, GlyphCacheState::Ready);
}

TEST(GlyphRasterizerRequests, OutlineAskedForLaterIsMadeThen) {
    Rig rig;
    FontData& font = rig.Gothic();
    std::vector<std::uint32_t> glyphs = Indices(font, U"A ");
    std::uint32_t a = glyphs[0];
    rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, false);
    rig.rasterizer.ResolveGlyphs(rig.textures);
    TextureCacheHandle glyphHandle = EntryOf(font, a).Glyph;

    // The glyph is Ready but has no outline, which is enough to start a batch. The space is
    // already known to be Empty and stays so.
    rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, true);
    EXPECT_EQ(rig.rasterizer.PendingBatchCount(), 1u);
    rig.rasterizer.ResolveGlyphs(rig.textures);
    const GlyphCacheEntry& entry = EntryOf(font, a);
    EXPECT_EQ(entry.State, GlyphCacheState::Ready);
    EXPECT_EQ(entry.Glyph, glyphHandle);  // the glyph's space is reused
    EXPECT_EQ(rig.textures.reuses, 1);
    EXPECT_EQ(EntryOf(font, glyphs[1]).State, GlyphCacheState::Empty);

    FakeBitmapCache::Entry* fill = rig.textures.Find(entry.Glyph);
    FakeBitmapCache::Entry* outline = rig.textures.Find(entry.Outline);
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->Rgba);
    ASSERT_EQ(outline->Bytes.size(), std::size_t{outline->Width} * outline->Height * 4);
    // Larger than the fill on every side: its corner lies up and to the left of the fill's.
    EXPECT_GE(outline->Width, fill->Width + 3);
    EXPECT_GE(outline->Height, fill->Height + 3);
    EXPECT_LT(outline->Location[0], 0);
    EXPECT_LT(outline->Location[1], 0);
    EXPECT_GE(outline->Location[0] + static_cast<float>(outline->Width), static_cast<float>(fill->Width));
    EXPECT_GE(outline->Location[1] + static_cast<float>(outline->Height), static_cast<float>(fill->Height));
    // Bytes are interleaved by pixel, so p % 4 is the channel. A peak of 255 shows that each
    // channel holds real coverage, and the sums compare how much area the strokes cover.
    int peak[4] = {0, 0, 0, 0};
    long sum[4] = {0, 0, 0, 0};
    for (std::size_t p = 0; p < outline->Bytes.size(); ++p) {
        peak[p % 4] = std::max<int>(peak[p % 4], outline->Bytes[p]);
        sum[p % 4] += outline->Bytes[p];
    }
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(peak[ch], 255) << ch;
    EXPECT_LT(sum[0], sum[1]);  // radius 1 inside radius 2
    EXPECT_EQ(sum[1], sum[2]);
    EXPECT_EQ(sum[2], sum[3]);

    // With the outline stored, requests with or without it only mark both used.
    rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, true);
    rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, false);
    EXPECT_EQ(rig.rasterizer.PendingBatchCount(), 0u);
    // The pointer was taken before the two requests, so its count shows that the plain request
    // marks the outline as used too.
    EXPECT_EQ(outline->Uses, 2);
}

TEST(GlyphRasterizerRequests, OutlineAskedForInTheSameFrameAsAPlainRequestIsThereAfterTheResolve) {
    // Either batch may finish first; neither order may leave the frame without the outline.
    for (bool outlineFirst : {false, true}) {
        // One thread and one context, so that the two requests compete for the same worker.
        Rig rig(1, 1);
        FontData& font = rig.Gothic();
        const std::vector<std::uint32_t> glyphs = Indices(font, U"B");
        rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, outlineFirst);
        rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, !outlineFirst);
        // A pending batch that includes the outline also serves the plain request, giving one
        // batch. The other way round, the pending plain batch lacks the outline and a second one
        // is needed.
        EXPECT_EQ(rig.rasterizer.PendingBatchCount(), outlineFirst ? 1u : 2u) << outlineFirst;
        rig.rasterizer.ResolveGlyphs(rig.textures);
        const GlyphCacheEntry& entry = EntryOf(font, glyphs[0]);
        EXPECT_EQ(entry.State, GlyphCacheState::Ready) << outlineFirst;
        ASSERT_NE(rig.textures.Find(entry.Glyph), nullptr) << outlineFirst;
        ASSERT_NE(rig.textures.Find(entry.Outline), nullptr) << outlineFirst;
        EXPECT_TRUE(rig.textures.Find(entry.Outline)->Rgba);
        // Both are stored now: asking again with the outline starts nothing.
        rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, true);
        EXPECT_EQ(rig.rasterizer.PendingBatchCount(), 0u) << outlineFirst;
    }
}

TEST(GlyphRasterizerRequests, SameBitmapsWhateverTheThreadsAndContexts) {
    struct Config {
        std::size_t threads, contexts;
    };
    // The pairs cover a single worker, more contexts than threads and more threads than contexts.
    // Workers then wait for contexts in some runs and finish in varying order, neither of which
    // may change a pixel.
    const Config configs[] = {{1, 1}, {2, 3}, {8, 4}, {4, 8}};
    std::vector<std::vector<std::uint8_t>> first;
    for (const auto& config : configs) {
        Rig rig(config.threads, config.contexts);
        FontData& font = rig.Gothic();
        std::vector<std::uint32_t> glyphs = Indices(font, U"The quick brown fox 漢字かなカナ、。！");
        rig.rasterizer.RequestGlyphs(kGothic, k25pt, glyphs, rig.textures, true);
        rig.rasterizer.ResolveGlyphs(rig.textures);
        std::vector<std::vector<std::uint8_t>> bitmaps;
        for (std::uint32_t g : glyphs) {
            const GlyphCacheEntry& entry = EntryOf(font, g);
            // An invalid handle adds an empty vector, so each glyph fills two places and the lists
            // stay aligned between runs. The spaces contribute such empty pairs.
            for (TextureCacheHandle h : {entry.Glyph, entry.Outline})
                bitmaps.push_back(h.IsValid() ? rig.textures.Find(h)->Bytes : std::vector<std::uint8_t>());
        }
        // The first configuration, with one thread and one context, supplies the bitmaps the later
        // ones are compared with.
        if (first.empty()) first = bitmaps;
        else EXPECT_EQ(bitmaps, first) << config.threads << " threads, " << config.contexts << " contexts";
    }
}

TEST(GlyphRasterizerFailures, WorkerErrorReachesTheResolveAndFreesTheContext) {
    // One context: a context kept by the failed glyph would leave the next batch waiting for ever.
    Rig rig(2, 1);
    FontData& font = rig.Gothic();
    // The valid glyph comes first, so the batch fails partway through; the second index lies far
    // beyond the font's glyphs and FreeType rejects it.
    const std::uint32_t bad[] = {font.GetGlyphIndex(U'A'), 10'000'000};
    rig.rasterizer.RequestGlyphs(kGothic, k25pt, bad, rig.textures, true);
    try {
        rig.rasterizer.ResolveGlyphs(rig.textures);
        FAIL() << "no exception";
    } catch (const FreeTypeException& e) {
        EXPECT_STREQ(e.what(), "FreeType error: Invalid argument.");
    }
    // The error is raised once; whether it was seen before or after the failed batch's notice was read, the next
    // resolve takes what is left and raises nothing.
    EXPECT_NO_THROW(rig.rasterizer.ResolveGlyphs(rig.textures));
    EXPECT_EQ(rig.rasterizer.PendingBatchCount(), 0u);

    // A full request and resolve after the failure shows that the only context was handed back.
    std::vector<std::uint32_t> good = Indices(font, U"xyz");
    rig.rasterizer.RequestGlyphs(kGothic, k25pt, good, rig.textures, true);
    rig.rasterizer.ResolveGlyphs(rig.textures);
    EXPECT_EQ(EntryOf(font, good[2]).State, GlyphCacheState::Ready);
}

TEST(GlyphRasterizerFailures, SeveralFailedBatchesRaiseTogether) {
    Rig rig(1, 1);
    const std::uint32_t bad[] = {10'000'000};
    rig.rasterizer.RequestGlyphs(kGothic, k25pt, bad, rig.textures, false);
    // Another size makes this a different glyph entry; at the same size it would count as already
    // pending and no second batch would fail.
    rig.rasterizer.RequestGlyphs(kGothic, PtFontSize(3200), bad, rig.textures, false);
    // Both batches must have failed before the resolve starts. Otherwise it could meet the first
    // error alone and raise a plain FreeTypeException, as a single failure does.
    rig.Drain();
    try {
        rig.rasterizer.ResolveGlyphs(rig.textures);
        FAIL() << "no exception";
    } catch (const AggregateException& e) {
        EXPECT_EQ(e.InnerExceptions().size(), 2u);
        EXPECT_STREQ(e.what(),
                     "One or more errors occurred. (FreeType error: Invalid argument.) (FreeType error: Invalid argument.)");
    }
}

TEST(GlyphRasterizerLifetime, DisposingWaitsForRunningBatches) {
    // Pool and texture cache are declared outside the block so that they outlive the rasterizer
    // and its batches.
    platform::ThreadPool pool(4);
    FakeBitmapCache textures;
    {
        GlyphRasterizer rasterizer(pool, 2);
        rasterizer.AddFontAsync(kVlGothic).Get();
        FontData& font = rasterizer.GetFont(kGothic);
        std::vector<std::uint32_t> glyphs = Indices(font, U"一二三四五六七八九十百千万");
        // Queues 13 glyphs with outlines at 25, 50, 75 and 100pt for only two contexts, so that
        // work is likely still queued or running when disposal begins.
        for (int size = 1; size <= 4; ++size)
            rasterizer.RequestGlyphs(kGothic, PtFontSize(size * 1600), glyphs, textures, true);
        rasterizer.Dispose();
        // Disposing a second time must be harmless.
        rasterizer.Dispose();
    }
    // Bitmaps enter the texture cache only through ResolveGlyphs, which is not called here, so
    // disposal must drop finished work rather than store it.
    EXPECT_EQ(textures.inserts, 0);
}

} // namespace
} // namespace kv::text
