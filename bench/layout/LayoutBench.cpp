// Laying out a page of dialogue text (Japanese and English, some ruby) with TextLayout, beside a bare greedy wrap of
// the same text over ICU's line break iterator and the same cached glyph metrics, measured in the same run.
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"

#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kv::text;

// Times full text layout of a long page against a minimal wrapper that only computes x positions.
// Both draw on one lazily built Loaded, whose constructor loads the font, prepares the runs and
// lays them out once, so the glyph metrics are already cached when either loop starts. The page
// text is a function-local static, which lets runs and ICU strings refer to it for the life of the
// program. The ruby words are part of the layout case only.
const char* const kFont = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
const FontFaceKey kKey{"VL Gothic", FontStyle::Regular};
constexpr PtFontSize kSize(24 * 64);
constexpr std::uint32_t kWidth = 800;

const std::u16string& Page() {
    static const std::u16string text = [] {
        const std::u16string pieces[] = {
            u"\u300C\u3053\u3093\u306B\u3061\u306F\u3001\u4E16\u754C\uFF01\u300D\u3068\u5F7C\u5973\u306F\u8A00\u3063\u305F\u3002",
            u"The quick brown fox, it said, \"jumps over\" the lazy dog; really? ",
            u"\u30B3\u30FC\u30D2\u30FC\u3092\u98F2\u307F\u307E\u3057\u3087\u3046\u304B\u2026\u2026\n",
        };
        std::u16string t;
        // Whole sets of pieces are added until the length reaches 4000, so the page always ends
        // with a complete set and its newline.
        while (t.size() < 4000) {
            for (const auto& p : pieces) t += p;
        }
        return t;
    }();
    return text;
}

struct Loaded {
    Loaded() : pool(1), rasterizer(pool, 1) {
        rasterizer.AddFontAsync(kFont).Get();
        TextRun run;
        run.Text = TextSlice(Page());
        run.Font = kKey;
        run.Size = kSize;
        runs.push_back(run);
        // A few ruby words, as dialogue has them.
        for (int i = 0; i < 8; ++i) {
            TextRun ruby = run;
            ruby.Text = TextSlice(u"\u6F22\u5B57");
            ruby.RubyText = TextSlice(u"\u304B\u3093\u3058");
            ruby.Flags = TextRunFlags::HasRuby;
            runs.push_back(ruby);
        }
        // This layout is thrown away; its purpose is to leave the metrics in the rasteriser's
        // cache, so the first timed pass does not pay for loading them.
        TextLayout warm(kWidth);
        warm.Append(rasterizer, runs);
    }
    // Must stay ahead of the rasteriser, which takes it in its constructor; members are built in
    // declaration order and destroyed in reverse.
    kv::platform::ThreadPool pool;
    GlyphRasterizer rasterizer;
    std::vector<TextRun> runs;
};

Loaded& Shared() {
    static Loaded loaded;
    return loaded;
}

void BM_TextLayoutPage(benchmark::State& state) {
    Loaded& loaded = Shared();
    TextLayout layout(kWidth);
    for (auto _ : state) {
        // Without clearing, each pass would append another page to the last one.
        layout.Clear();
        layout.Append(loaded.rasterizer, loaded.runs);
        benchmark::DoNotOptimize(layout.Glyphs().data());
    }
    // Items are the glyphs of one laid-out page; the ICU case counts UTF-16 units of the page
    // text.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(layout.Glyphs().size()));
    state.counters["lines"] = static_cast<double>(layout.Lines().size());
}
BENCHMARK(BM_TextLayoutPage)->Unit(benchmark::kMicrosecond);

// The reference: ICU break positions and the same cached advances, wrapped greedily into x positions only.
void BM_IcuGreedyWrap(benchmark::State& state) {
    Loaded& loaded = Shared();
    FontData& font = loaded.rasterizer.GetFont(kKey);
    const std::u16string& text = Page();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU line break iterator unavailable");
        return;
    }
    // Wraps the page's buffer without copying it; false says that it need not be null-terminated.
    icu::UnicodeString str(false, text.data(), static_cast<int32_t>(text.size()));
    std::vector<float> xs;
    std::size_t lines = 0;
    for (auto _ : state) {
        it->setText(str);
        xs.clear();
        float x = 0;
        lines = 1;
        std::int32_t start = it->first();
        for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
            float width = 0;
            for (std::int32_t i = start; i < end; ++i) {
                // Control characters such as the newline add no width.
                if (text[i] < 32) continue;
                width += font.GetGlyphDimensions(font.GetGlyphIndex(text[i]), kSize).Advance;
            }
            // Starts a new line when the segment does not fit or the previous one ended in a
            // newline. At x = 780 a segment 24 wide would reach 804, past 800, so it moves to x =
            // 0. The start > 0 test keeps the index from going below zero.
            if (x + width > kWidth || (start > 0 && text[start - 1] == u'\n')) {
                x = 0;
                ++lines;
            }
            // Every unit in a segment gets the segment's starting x; positions within it are not
            // worked out.
            for (std::int32_t i = start; i < end; ++i) xs.push_back(x);
            x += width;
        }
        benchmark::DoNotOptimize(xs.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_IcuGreedyWrap)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
