/*
 * Turns the recorded backlog into one growing text layout and draws a window of its lines. Prepare
 * must run before RenderCore: it appends the entries added since the last call, picks the visible
 * lines from the scroll value and requests their glyphs. RenderCore then draws the run that
 * Prepare left behind, shifted up and clipped to the view's rectangle. Entries and lines are
 * counted separately, because a wrapped entry can take several lines.
 */
#include "graphics/items/BacklogView.h"

#include "common/Errors.h"
#include "engine/host/GameContext.h"
#include "graphics/RenderContext.h"
#include "graphics/TextRenderContext.h"
#include "graphics/items/Scrollbar.h"
#include "graphics/items/TextItemGeometry.h"
#include "script/vm/SystemVariableAccess.h"
#include "text/Backlog.h"
#include "text/FontSettings.h"
#include "text/GlyphRasterizer.h"

#include <algorithm>
#include <cmath>

namespace kv::graphics {

namespace {

// Only a missing optional variable gives an empty result. One that exists but has no number view
// throws even when optional, so callers may dereference the result whenever they pass false.
// Truncation goes toward zero: 2.7 gives 2 and -2.7 gives -2.
std::optional<std::int32_t> ReadWhole(const script::SystemVariableAccess& variables, std::string_view name,
                                      bool optional) {
    const script::ConstantValue* value = variables.Find(name);
    if (!value && optional) return std::nullopt;
    std::optional<float> number = value ? value->AsNumber() : std::nullopt;
    if (!number) throw InvalidOperationException();
    return SaturatingInt(std::trunc(*number));
}

} // namespace

BacklogViewMetrics BacklogViewMetrics::Read(const script::SystemVariableAccess& variables) {
    BacklogViewMetrics m;
    m.X = *ReadWhole(variables, "SYSTEM_backlog_position_x", false);
    m.Y = *ReadWhole(variables, "SYSTEM_backlog_position_y", false);
    // Optional in the games' globals: without it rows are not wrapped.
    m.CharacterWidth = ReadWhole(variables, "SYSTEM_backlog_character_width", true);
    m.RowInterval = *ReadWhole(variables, "SYSTEM_backlog_row_interval", false);
    m.RowMax = *ReadWhole(variables, "SYSTEM_backlog_row_max", false);
    return m;
}

// Maps the scroll value onto the count of lines that do not fit. With 10 lines, 4 rows and a value
// of 0.25, hidden is 6, 0.75 * 6 = 4.5 rounds to the even 4, and the range is [4, 8). NaN counts
// as 1 and shows the oldest lines.
VisibleLines VisibleLines::Of(std::int32_t lineCount, std::int32_t rowMax, float scrollValue) {
    const float v = std::isnan(scrollValue) ? 1.0f : std::clamp(scrollValue, 0.0f, 1.0f);
    const std::int32_t n = std::max(lineCount, 0);
    const std::int32_t rows = std::max(rowMax, 0);
    const std::int32_t hidden = n - rows >= 1 ? n - rows : 0;
    const auto first = static_cast<std::int32_t>(std::nearbyint((1.0 - v) * hidden)); // halves to even
    const std::int32_t last = std::max(n - 1, 0);
    VisibleLines lines;
    lines.FirstLine = std::clamp(first, 0, last);
    // The sum is taken in 64 bits because a huge row count would overflow 32. Zero rows give an
    // empty range, but zero lines with rows to fill still give [0, 1), so the caller has to check
    // for lines before indexing.
    lines.EndLine = static_cast<std::int32_t>(
        std::min<std::int64_t>(last, static_cast<std::int64_t>(lines.FirstLine) + rows - 1) + 1);
    return lines;
}

namespace {

text::TextLayout MakeLayout(const BacklogViewMetrics& m) {
    std::optional<std::uint32_t> width;
    if (m.CharacterWidth) {
        // A negative character count becomes 0, and the product is formed in 64 bits before it is
        // capped at NoLimit. A count of 20 gives a width of 640.
        const std::int64_t pixels = std::int64_t{32} * std::max(*m.CharacterWidth, 0);
        width = static_cast<std::uint32_t>(std::min<std::int64_t>(pixels, text::TextLayout::NoLimit));
    }
    return text::TextLayout(width, std::nullopt, static_cast<float>(std::max(m.RowInterval, 0)), 0.4f);
}

} // namespace

// The backlog is held by reference and must outlive the view. rowInterval_ is declared before
// visibleHeight_, so it is already set when the height is computed from it: an interval of 32 and
// 5 rows give 160. Negative metrics count as 0.
BacklogView::BacklogView(engine::EntityId id, engine::Entity* parent, std::int32_t priority, text::Backlog& backlog,
                         std::shared_ptr<const text::FontSettings> settings, const BacklogViewMetrics& metrics)
    : RenderItem2D(std::move(id), parent, priority), rowInterval_(std::max(metrics.RowInterval, 0)),
      backlog_(backlog), settings_(std::move(settings)), layout_(MakeLayout(metrics)),
      visibleHeight_(static_cast<std::int32_t>(
          std::min<std::int64_t>(std::int64_t{rowInterval_} * std::max(metrics.RowMax, 0), INT32_MAX))),
      rowMax_(std::max(metrics.RowMax, 0)) {
    if (!settings_) throw ArgumentNullException("settings");
    ItemTransform.Position = {static_cast<float>(metrics.X), static_cast<float>(metrics.Y), 0};
}

float BacklogView::ScrollValue(engine::GameContext& context) const {
    // Without a linked scroll bar the view shows the oldest lines.
    const std::shared_ptr<engine::GameProcess>& process = context.ActiveProcess();
    if (!process || ScrollbarId.IsDefault()) return 1.0f;
    // Looked up by id on each call, so a bar that is gone, or an id that belongs to another kind
    // of entity, falls back to 1 instead of leaving a stale pointer.
    auto* bar = dynamic_cast<const Scrollbar*>(process->World().Get(ScrollbarId));
    return bar ? bar->GetValue() : 1.0f;
}

void BacklogView::Prepare(engine::GameContext* context) {
    if (!context) return;
    // A cleared backlog starts the view again, instead of hiding the next lines behind the old count.
    if (backlog_.Count() < laidOutCount_) {
        layout_.Clear();
        laidOutCount_ = 0;
    }
    text::GlyphRasterizer* rasterizer = context->Fonts().Rasterizer.get();
    const text::FontSettings& settings = *settings_;
    // The count goes up only after an entry is appended. If an entry throws, the next Prepare
    // starts again at that entry and does not append the earlier ones twice.
    for (; laidOutCount_ < backlog_.Count(); ++laidOutCount_) {
        // Checked inside the loop, so a missing rasterizer is an error only when there is an entry
        // to lay out.
        if (!rasterizer) throw InvalidOperationException("No glyph rasterizer is loaded.");
        const text::BacklogEntry& entry = backlog_[laidOutCount_];
        text::TextRun run;
        run.Text = text::TextSlice(entry.Text, 0, entry.Text ? static_cast<std::int32_t>(entry.Text->size()) : 0);
        run.Font = settings.DefaultFont;
        run.Size = settings.DefaultFontSize;
        run.TextColor = settings.DefaultTextColor;
        if (settings.DefaultOutlineColor) {
            run.OutlineColor = *settings.DefaultOutlineColor;
            run.Flags = text::TextRunFlags::HasOutline;
        }
        layout_.Append(*rasterizer, std::span<const text::TextRun>(&run, 1));
    }

    const auto lines = layout_.Lines();
    const VisibleLines shown = VisibleLines::Of(static_cast<std::int32_t>(lines.size()), rowMax_, ScrollValue(*context));
    firstLine_ = shown.FirstLine;
    endLine_ = shown.EndLine;
    // Guards each use of the line range: with at least one line and one row, EndLine is greater
    // than FirstLine, so both indexes below are valid.
    hasLines_ = !lines.empty() && rowMax_ > 0;
    // Rebuilt on each call, so without lines the run holds no glyphs from an earlier call.
    visibleRun_ = text::GlyphRun{};
    visibleRun_.Flags = text::GlyphRunFlags::Outline;
    visibleRun_.Font = settings.DefaultFont;
    visibleRun_.Size = settings.DefaultFontSize;
    visibleRun_.TextColor = settings.DefaultTextColor;
    visibleRun_.OutlineColor = settings.DefaultOutlineColor.value_or(Vector4{1, 1, 1, 1});
    // One run covers all visible lines, from the first line's first glyph to the end of the last
    // line's glyphs. This works because every entry is laid out with the same font, size and
    // colours.
    if (hasLines_)
        visibleRun_.Glyphs = {lines[static_cast<std::size_t>(firstLine_)].Glyphs.Start,
                              lines[static_cast<std::size_t>(endLine_ - 1)].Glyphs.End};
    RenderContext* render = context->Render();
    if (TextRenderContext* text = render ? render->TextRenderer() : nullptr; text && hasLines_)
        text->RequestGlyphs(layout_, std::span<const text::GlyphRun>(&visibleRun_, 1));
}

void BacklogView::RenderCore(RenderContext& render, DrawBatch& batch) {
    TextRenderContext* text = render.TextRenderer();
    if (!text || !hasLines_) return;
    // The clip stays at the view's position while the text moves beneath it. An unlimited layout
    // width is capped to the largest signed value, as the clip holds signed integers.
    const TextClip clip{SaturatingInt(ItemTransform.Position.X), SaturatingInt(ItemTransform.Position.Y),
                        static_cast<std::int32_t>(std::min<std::uint32_t>(layout_.MaxWidth(), INT32_MAX)),
                        visibleHeight_};
    const float offsetY = -(static_cast<float>(firstLine_) * static_cast<float>(rowInterval_));
    text->Render(render, batch, layout_, std::span<const text::GlyphRun>(&visibleRun_, 1), WorldMatrix(), Color.W,
                 {0, offsetY}, clip);
}

// Measures the whole layout, including lines scrolled out of view, rounded up to whole units.
SizeF BacklogView::GetSize(RenderContext*) const {
    // The empty layout's box is -infinity wide: it measures 0.
    const text::TextLayout::BoundingBox& box = layout_.Bounds();
    return {static_cast<float>(SaturatingUnsigned(std::ceil(box.Width))),
            static_cast<float>(SaturatingUnsigned(std::ceil(box.Height)))};
}

} // namespace kv::graphics
