// libFuzzer target: dialogue markup flattened and laid out, segment by segment, in a layout whose limits come from the
// first bytes. Glyph runs and lines must cover the glyphs in order without gaps, and nothing may leave its buffers.
#include "common/Errors.h"
#include "common/Utf.h"
#include "script/syntax/MarkupParser.h"
#include "text/Dialogue.h"
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

kv::text::GlyphRasterizer& Rasterizer() {
    static kv::platform::ThreadPool pool(1);
    static kv::text::GlyphRasterizer rasterizer(pool, 1);
    static bool loaded = (rasterizer.AddFontAsync("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf").Get(), true);
    (void)loaded;
    return rasterizer;
}

void Check(const kv::text::TextLayout& layout) {
    const std::size_t count = layout.Glyphs().size();
    if (layout.Opacities().size() != count) std::abort();
    std::uint32_t next = 0;
    for (const auto& run : layout.GlyphRuns()) {
        if (run.Glyphs.Start != next || run.Glyphs.End <= run.Glyphs.Start) std::abort();
        next = run.Glyphs.End;
    }
    if (next != count) std::abort();
    next = 0;
    for (const auto& line : layout.Lines()) {
        if (line.Glyphs.Start != next || line.Glyphs.End < line.Glyphs.Start) std::abort();
        next = line.Glyphs.End;
    }
    if (next != count) std::abort();
    for (const auto& glyph : layout.Glyphs()) {
        if (!std::isfinite(glyph.Position.X) || !std::isfinite(glyph.Position.Y)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Limits: width and height in steps of 8 pixels (255 = none), a fixed line height (0 = none), the ruby multiplier.
    auto limit = [](std::uint8_t b) { return b == 255 ? std::optional<std::uint32_t>() : std::optional<std::uint32_t>(b * 8u); };
    std::optional<float> lineHeight = data[2] ? std::optional<float>(data[2] / 4.0f) : std::nullopt;
    kv::text::TextLayout layout(limit(data[0]), limit(data[1]), lineHeight, data[3] / 100.0f);

    std::u16string markup = kv::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 4), size - 4));
    kv::text::FontSettings settings;
    settings.DefaultFont = {"VL Gothic", kv::text::FontStyle::Regular};
    settings.DefaultFontSize = kv::text::PtFontSize(1600);
    settings.DefaultOutlineColor = kv::Vector4{0, 0, 0, 1};
    try {
        auto content = kv::script::MarkupParser::Parse(markup);
        kv::text::Dialogue dialogue = kv::text::Dialogue::Flattener().Flatten(*content, settings);
        for (const auto& segment : dialogue.Segments()) {
            if (segment->Kind() != kv::text::DialogueSegmentKind::Text) continue;
            layout.Append(Rasterizer(), static_cast<const kv::text::TextSegment&>(*segment).TextRuns());
            Check(layout);
        }
    } catch (const kv::Exception&) {
        // Markup errors, and FreeType refusing a size the markup asked for.
    }
    return 0;
}
