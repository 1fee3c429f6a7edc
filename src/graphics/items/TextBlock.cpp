/*
 * Turns a string of markup into glyph runs once, at construction, and afterwards only measures,
 * draws and saves the result. Both constructors end in Build, which fills the layout that Prepare,
 * RenderCore and GetSize read. A save holds the markup, margins and limits but no glyph positions,
 * so loading lays the text out again with the fonts passed in then.
 */
#include "graphics/items/TextBlock.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "engine/host/GameContext.h"
#include "engine/save/SaveContexts.h"
#include "graphics/RenderContext.h"
#include "text/Dialogue.h"

namespace kv::graphics {

namespace {

// A saved limit is a plain number, while the layout's constructor takes an optional: 800 stays
// 800, NoLimit becomes nullopt.
std::optional<std::uint32_t> Limit(std::uint32_t value) {
    return value == text::TextLayout::NoLimit ? std::nullopt : std::optional<std::uint32_t>(value);
}

} // namespace

TextBlock::TextBlock(engine::EntityId id, engine::Entity* parent, std::int32_t priority, std::string markup,
                     std::optional<std::uint32_t> maxWidth, std::optional<std::uint32_t> maxHeight,
                     const text::FontSettings& settings, text::GlyphRasterizer& rasterizer, TextRenderContext* text)
    : RenderItem2D(std::move(id), parent, priority), text_(std::move(markup)),
      layout_(maxWidth, maxHeight, std::nullopt, 0.4f), margin_(CreateTextMargin) {
    Build(settings, rasterizer, text);
}

// Takes the margins from the save instead of CreateTextMargin, so a block saved with other margins
// keeps them.
TextBlock::TextBlock(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& item, std::string markup,
                     TextMargin margin, std::uint32_t maxWidth, std::uint32_t maxHeight,
                     const text::FontSettings& settings, text::GlyphRasterizer& rasterizer, TextRenderContext* text)
    : RenderItem2D(std::move(id), parent, item), text_(std::move(markup)),
      layout_(Limit(maxWidth), Limit(maxHeight), std::nullopt, 0.4f), margin_(margin) {
    Build(settings, rasterizer, text);
}

void TextBlock::Build(const text::FontSettings& settings, text::GlyphRasterizer& rasterizer, TextRenderContext* text) {
    // The local pointer holds the segment while its runs are appended.
    std::shared_ptr<const text::TextSegment> segment = text::Dialogue::ParseTextSegment(Utf8ToUtf16(text_), settings);
    layout_.Append(rasterizer, segment->TextRuns());
    if (text) text->RequestGlyphs(layout_);
}

std::unique_ptr<TextBlock> TextBlock::FromSaveData(const TextBlockSaveData& data, engine::Entity* parent,
                                                   const text::FontSettings& settings,
                                                   text::GlyphRasterizer& rasterizer, TextRenderContext* text) {
    if (!data.Text) throw FormatException("The saved text block '" + data.Item.Entity.Id.Path() + "' has no text.");
    // The restoring constructor is private, which std::make_unique could not call.
    return std::unique_ptr<TextBlock>(new TextBlock(data.Item.Entity.Id, parent, data.Item, *data.Text, data.Margin,
                                                    data.MaxWidth, data.MaxHeight, settings, rasterizer, text));
}

TextBlockSaveData TextBlock::ToSaveData(const engine::GameSavingContext& context) const {
    TextBlockSaveData d;
    d.Item = RenderItem2D::ToSaveData(context.World());
    d.Margin = margin_;
    d.Text = text_;
    d.MaxWidth = layout_.MaxWidth();
    d.MaxHeight = layout_.MaxHeight();
    return d;
}

void TextBlock::Prepare(engine::GameContext* context) {
    RenderContext* render = context ? context->Render() : nullptr;
    // Asking here as well covers a block that was built while there was no text renderer.
    if (TextRenderContext* text = render ? render->TextRenderer() : nullptr) text->RequestGlyphs(layout_);
}

void TextBlock::RenderCore(RenderContext& render, DrawBatch& batch) {
    if (TextRenderContext* text = render.TextRenderer())
        text->Render(render, batch, layout_, layout_.GlyphRuns(), WorldMatrix(), Color.W, {margin_[0], margin_[1]},
                     ClipOf(BoundingRect()));
}

// With margins {0, 15, 34, 28} and a box at (0, 0) of 100.5 by 20, the size is 134 by 63; a width
// limit of 120 makes it 120 by 63.
SizeF TextBlock::GetSize(RenderContext*) const { return TextItemSize(layout_, margin_); }

// Layout: [item, [left, top, right, bottom], text or nil, [max width, max height]]. Read takes the
// parts in this same order, so the two must change together.
void TextBlockSaveData::Write(platform::MsgPackWriter& w) const {
    w.WriteArrayHeader(4);
    Item.Write(w);
    w.WriteArrayHeader(4);
    for (float m : Margin) w.WriteFloat(m);
    if (Text)
        w.WriteString(*Text);
    else
        w.WriteNil();
    w.WriteArrayHeader(2);
    w.WriteUInt(MaxWidth);
    w.WriteUInt(MaxHeight);
}

TextBlockSaveData TextBlockSaveData::Read(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(4);
    TextBlockSaveData d;
    d.Item = RenderItemSaveData::Read(r);
    r.ExpectArrayHeader(4);
    for (float& m : d.Margin) m = r.ReadFloat();
    // A nil leaves Text unset and reading goes on; FromSaveData is what rejects it.
    if (!r.TryReadNil()) d.Text = r.ReadString();
    r.ExpectArrayHeader(2);
    d.MaxWidth = r.ReadUInt32();
    d.MaxHeight = r.ReadUInt32();
    return d;
}

} // namespace kv::graphics
