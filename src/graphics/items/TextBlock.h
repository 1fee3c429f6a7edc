// A static piece of styled text: one line of markup laid out once inside optional limits and drawn every frame.
#pragma once

#include "graphics/RenderItem2D.h"
#include "graphics/items/TextItemGeometry.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"
#include "text/TextLayout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kv::text {
class FontSettings;
class GlyphRasterizer;
}

namespace kv::engine {
class GameSavingContext;
}

namespace kv::graphics {

struct TextBlockSaveData {
    RenderItemSaveData Item;
    TextMargin Margin{};
    std::optional<std::string> Text;
    std::uint32_t MaxWidth = text::TextLayout::NoLimit;
    std::uint32_t MaxHeight = text::TextLayout::NoLimit;

    void Write(platform::MsgPackWriter& w) const;
    static TextBlockSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const TextBlockSaveData&, const TextBlockSaveData&) = default;
};

class TextBlock final : public RenderItem2D {
public:
    static constexpr TextMargin CreateTextMargin{0, 15, 34, 28};

    // Lays the markup out at once; markup that is not exactly one text segment raises and builds nothing.
    // `text` may be null (no text renderer): the glyphs are then requested at the first preparation.
    TextBlock(engine::EntityId id, engine::Entity* parent, std::int32_t priority, std::string markup,
              std::optional<std::uint32_t> maxWidth, std::optional<std::uint32_t> maxHeight,
              const text::FontSettings& settings, text::GlyphRasterizer& rasterizer, TextRenderContext* text);
    // A nil text is a load error.
    static std::unique_ptr<TextBlock> FromSaveData(const TextBlockSaveData& data, engine::Entity* parent,
                                                   const text::FontSettings& settings,
                                                   text::GlyphRasterizer& rasterizer, TextRenderContext* text);
    TextBlockSaveData ToSaveData(const engine::GameSavingContext& context) const;

    using RenderItem2D::ToSaveData;
    engine::EntityKind Kind() const override { return engine::EntityKind::TextBlock; }
    void Prepare(engine::GameContext* context) override;
    SizeF GetSize(RenderContext* render) const override;

    const std::string& Text() const { return text_; }
    const text::TextLayout& Layout() const { return layout_; }
    const TextMargin& Margin() const { return margin_; }

protected:
    void RenderCore(RenderContext& render, DrawBatch& batch) override;

private:
    TextBlock(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& item, std::string markup,
              TextMargin margin, std::uint32_t maxWidth, std::uint32_t maxHeight, const text::FontSettings& settings,
              text::GlyphRasterizer& rasterizer, TextRenderContext* text);
    void Build(const text::FontSettings& settings, text::GlyphRasterizer& rasterizer, TextRenderContext* text);

    std::string text_;
    text::TextLayout layout_;
    TextMargin margin_;
};

} // namespace kv::graphics
