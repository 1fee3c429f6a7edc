// A dialogue page (Japanese and English, ruby, a coloured and a larger word) in the frames of a game, beside a bare
// FreeType renderer of the same text. The steady frame, the one a reader sits on, draws a page laid out earlier: its
// glyph requests (all cached), the frame's glyph resolve and its drawing through the text renderer into the frame's
// batch; the reference draws its laid-out glyphs with one cache lookup each and copies the instance records out as
// the frame's upload. The frame in which text arrives adds the layout to both. Every glyph is rasterised first.
#include "engine/settings/GameProfile.h"
#include "graphics/RenderContext.h"
#include "graphics/TextRenderContext.h"
#include "platform/async/ThreadPool.h"
#include "platform/gpu/RecordingGraphicsDevice.h"
#include "text/Dialogue.h"
#include "text/FontSettings.h"
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace kv;

const char* const kFont = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
constexpr std::uint32_t kWidth = 1000, kHeight = 300, kPoints = 24;

// About what a dialogue window holds: eight lines of 1000 pixels at 24 points.
std::u16string PageMarkup() {
    return u"\u300C\u3053\u3093\u306B\u3061\u306F\u3001<RUBY text=\u305B\u304B\u3044>\u4E16\u754C</RUBY>\uFF01\u300D"
           u"\u3068\u5F7C\u5973\u306F\u8A00\u3063\u305F\u3002The quick brown fox, it said, \"jumps over\" the lazy "
           u"dog; really? <FONT incolor=#FF8080>\u30B3\u30FC\u30D2\u30FC</FONT>\u3092\u98F2\u307F\u307E\u3057\u3087"
           u"\u3046\u304B\u2026\u2026\u3000\u4ECA\u65E5\u306F<RUBY text=\u3066\u3093\u304D>\u5929\u6C17</RUBY>\u304C"
           u"\u3044\u3044\u304B\u3089\u3001\u5916\u3067\u672C\u3092\u8AAD\u3082\u3046\u3002 She smiled and opened "
           u"the window; the morning air was <FONT size=30>cold</FONT> and clear. \u300C\u307E\u305F\u660E\u65E5"
           u"\u3001<RUBY text=\u304C\u3063\u3053\u3046>\u5B66\u6821</RUBY>\u3067\u4F1A\u3044\u307E\u3057\u3087\u3046"
           u"\u300D\u2015\u2015\u305D\u3046\u8A00\u3063\u3066\u3001\u5F7C\u306F\u6B69\u304D\u51FA\u3057\u305F\u3002"
           u"Nobody knew where the road would lead, but everyone agreed it was worth the walk. \u98A8\u304C"
           u"\u5439\u3044\u3066\u3001<RUBY text=\u3055\u304F\u3089>\u685C</RUBY>\u306E\u82B1\u3073\u3089\u304C"
           u"\u821E\u3044\u4E0A\u304C\u3063\u305F\u3002";
}

struct Page {
    Page() : pool(2), rasterizer(pool, 2), device(platform::RecordingDeviceOptions{platform::GraphicsBackend::OpenGL, 1,
                                                                                    1280, 720}) {
        rasterizer.AddFontAsync(kFont).Get();
        settings.DefaultFont = {"VL Gothic", text::FontStyle::Regular};
        settings.DefaultFontSize = text::PtFontSize(kPoints * 64);
        settings.DefaultTextColor = {1, 1, 1, 1};
        settings.DefaultOutlineColor = Vector4{0, 0, 0, 1};
        segment = text::Dialogue::ParseTextSegment(PageMarkup(), settings);
        engine::GameProfile profile;
        profile.DesignWidth = 1280;
        profile.DesignHeight = 720;
        context = std::make_unique<graphics::RenderContext>(nullptr, profile, device, *device.MainSwapchain(), nullptr,
                                                            &rasterizer, nullptr);
        for (int i = 0; i < 2; ++i) Frame(); // rasterises every glyph and its outline
    }
    ~Page() { context->Dispose(); }

    // The page's text work in a frame: (when its text arrives, layout), glyph requests, the glyph resolve (nothing
    // is pending) and drawing into the frame's batch. The texture cache's end of frame is the frame's, not a page's.
    void Draw(bool relayout) {
        if (relayout) {
            layout.Clear();
            layout.Append(rasterizer, segment->TextRuns());
        }
        graphics::TextRenderContext& text = *context->TextRenderer();
        text.RequestGlyphs(layout);
        text.ResolveGlyphs();
        graphics::Matrix4x4 matrix;
        matrix.At(4, 1) = 140;
        matrix.At(4, 2) = 400;
        text.Render(*context, context->MainBatch(), layout, layout.GlyphRuns(), matrix, 1.0f, {0, 10},
                    graphics::TextClip{140, 400, static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight)});
    }
    void Begin() {
        context->BeginFrame({frame, frame}, context->SwapchainTarget(), false);
        ++frame;
    }
    void End() {
        context->EndFrame();
        device.ClearLog();
    }
    void Frame(bool relayout = true) {
        Begin();
        Draw(relayout);
        End();
    }

    platform::ThreadPool pool;
    text::GlyphRasterizer rasterizer;
    platform::RecordingGraphicsDevice device;
    text::FontSettings settings;
    std::shared_ptr<const text::TextSegment> segment;
    std::unique_ptr<graphics::RenderContext> context;
    text::TextLayout layout{kWidth, kHeight, 40.0f, 0.4f};
    std::int64_t frame = 0;
};

// Many pages share one frame, so the frame's begin and its submission (the recording device copying and logging
// every command, which a real device does not) stay out of the figure; the whole frame is measured below.
template <bool Relayout>
void PageInFrame(benchmark::State& state) {
    Page page;
    page.Begin();
    std::int64_t drawn = 0;
    for (auto _ : state) {
        page.Draw(Relayout);
        if (++drawn % 64 == 0) {
            state.PauseTiming();
            page.End();
            page.Begin();
            state.ResumeTiming();
        }
    }
    page.End();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(page.layout.Glyphs().size()));
    state.counters["glyphs"] = static_cast<double>(page.layout.Glyphs().size());
    state.counters["lines"] = static_cast<double>(page.layout.Lines().size());
    page.Begin();
    page.Draw(false);
    state.counters["instances"] = static_cast<double>(page.context->TextRenderer()->Instances().Count());
    page.End();
}

// Text arrives: laid out and drawn in the same frame.
void BM_DialoguePageLayoutAndDraw(benchmark::State& state) { PageInFrame<true>(state); }
BENCHMARK(BM_DialoguePageLayoutAndDraw)->Unit(benchmark::kMicrosecond);

// The steady frame: the page laid out before, drawn again.
void BM_DialoguePageDraw(benchmark::State& state) { PageInFrame<false>(state); }
BENCHMARK(BM_DialoguePageDraw)->Unit(benchmark::kMicrosecond);

void BM_DialoguePageLayout(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        page.layout.Clear();
        page.layout.Append(page.rasterizer, page.segment->TextRuns());
        benchmark::DoNotOptimize(page.layout.Glyphs().data());
    }
}
BENCHMARK(BM_DialoguePageLayout)->Unit(benchmark::kMicrosecond);

// A whole frame with the page on the recording device: its submission included.
void BM_DialoguePageWholeFrame(benchmark::State& state) {
    Page page;
    for (auto _ : state) page.Frame();
}
BENCHMARK(BM_DialoguePageWholeFrame)->Unit(benchmark::kMicrosecond);

// The reference: FreeType directly, every glyph's metrics and its place in an atlas cached after the first frame,
// the runs' text wrapped greedily (English at spaces, Japanese anywhere) and ruby centred above its base. Drawing
// looks each laid-out glyph up in the cache again and writes a 24-byte record per visible one with its opacity;
// the records are copied out as the frame's upload.
struct BareGlyph {
    std::uint32_t Index = 0;
    std::int32_t Slot = 0; // its place in the atlas
    float Advance = 0;
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
struct Placed {
    float X, Y;
    char32_t Char;
    std::int32_t Size, Run;
};
struct Instance {
    float X, Y;
    std::int32_t Run, Glyph, Outline;
    float Opacity;
};
static_assert(sizeof(Instance) == 24);

struct BareRenderer {
    BareRenderer() {
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFont, 0, &face);
        Page page; // the same runs
        segment = page.segment;
        for (int i = 0; i < 2; ++i) Frame(true);
    }
    ~BareRenderer() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    const BareGlyph& Glyph(char32_t c, std::int32_t size) {
        const std::uint64_t key = (static_cast<std::uint64_t>(size) << 32) | c;
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        FT_Set_Char_Size(face, 0, size, 72, 72);
        BareGlyph g;
        g.Index = FT_Get_Char_Index(face, c);
        g.Slot = static_cast<std::int32_t>(cache.size()) + 1;
        FT_Load_Glyph(face, g.Index, FT_LOAD_DEFAULT);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        g.Advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
        g.Left = face->glyph->bitmap_left;
        g.Top = face->glyph->bitmap_top;
        g.Width = static_cast<std::int32_t>(face->glyph->bitmap.width);
        g.Height = static_cast<std::int32_t>(face->glyph->bitmap.rows);
        return cache.emplace(key, g).first->second;
    }

    void LayOut() {
        placed.clear();
        float x = 0, y = 0;
        const float lineHeight = 40;
        std::int32_t runIndex = 0;
        for (const text::TextRun& run : segment->TextRuns()) {
            const std::u16string_view s = run.Text.View();
            // Words: English up to the next space, one character otherwise.
            std::size_t i = 0;
            const float baseX = x;
            while (i < s.size()) {
                std::size_t end = i + 1;
                if (s[i] < 0x3000)
                    while (end < s.size() && s[end] != u' ' && s[end] < 0x3000) ++end;
                if (end < s.size() && s[end] == u' ') ++end;
                float width = 0;
                for (std::size_t k = i; k < end; ++k) width += Glyph(s[k], run.Size.Value).Advance;
                if (x + width > kWidth && x > 0) {
                    x = 0;
                    y += lineHeight;
                }
                for (std::size_t k = i; k < end; ++k) {
                    const BareGlyph& g = Glyph(s[k], run.Size.Value);
                    placed.push_back({x + g.Left, y + 30 - g.Top, s[k], run.Size.Value, runIndex});
                    x += g.Advance;
                }
                i = end;
            }
            if (run.HasRuby()) {
                const std::u16string_view r = run.RubyText.View();
                const std::int32_t rubySize = run.Size.Value * 2 / 5;
                float rubyWidth = 0;
                for (char16_t c : r) rubyWidth += Glyph(c, rubySize).Advance;
                float rx = baseX + (x - baseX - rubyWidth) / 2;
                for (char16_t c : r) {
                    const BareGlyph& g = Glyph(c, rubySize);
                    placed.push_back({rx + g.Left, y - g.Top, c, rubySize, runIndex});
                    rx += g.Advance;
                }
            }
            ++runIndex;
        }
        opacities.assign(placed.size(), 1.0f);
    }

    void Draw() {
        instances.clear();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Placed& p = placed[i];
            const BareGlyph& g = Glyph(p.Char, p.Size);
            if (g.Width > 0) instances.push_back({p.X, p.Y, p.Run, g.Slot, 0, opacities[i]});
        }
        upload.resize(instances.size() * sizeof(Instance));
        std::memcpy(upload.data(), instances.data(), upload.size());
        benchmark::DoNotOptimize(upload.data());
    }

    void Frame(bool relayout) {
        if (relayout) LayOut();
        Draw();
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::shared_ptr<const text::TextSegment> segment;
    std::unordered_map<std::uint64_t, BareGlyph> cache;
    std::vector<Placed> placed;
    std::vector<float> opacities;
    std::vector<Instance> instances;
    std::vector<std::byte> upload;
};

template <bool Relayout>
void BareInFrame(benchmark::State& state) {
    BareRenderer bare;
    for (auto _ : state) bare.Frame(Relayout);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bare.placed.size()));
    state.counters["glyphs"] = static_cast<double>(bare.placed.size());
    state.counters["instances"] = static_cast<double>(bare.instances.size());
}

void BM_BareFreeTypeGreedyWrap(benchmark::State& state) { BareInFrame<true>(state); }
BENCHMARK(BM_BareFreeTypeGreedyWrap)->Unit(benchmark::kMicrosecond);

void BM_BareFreeTypeDraw(benchmark::State& state) { BareInFrame<false>(state); }
BENCHMARK(BM_BareFreeTypeDraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
