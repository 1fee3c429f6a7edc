// The backlog on screen: every recorded line laid out once, a fixed number of rows shown at a time, scrolled by a
// linked scrollbar. Not saved.
#pragma once

#include "engine/entities/EntityId.h"
#include "graphics/RenderItem2D.h"
#include "text/GlyphRun.h"
#include "text/TextLayout.h"

#include <cstdint>
#include <memory>

namespace kv::script {
class SystemVariableAccess;
}
namespace kv::text {
class Backlog;
class FontSettings;
}

namespace kv::graphics {

// The view's numbers from the SYSTEM_backlog_* variables, each truncated toward zero with saturation.
struct BacklogViewMetrics {
    std::int32_t X = 0, Y = 0;
    // Characters of 32 pixels per row; none: no width limit.
    std::optional<std::int32_t> CharacterWidth;
    std::int32_t RowInterval = 0;
    std::int32_t RowMax = 0;

    // A variable missing or without a number view is an invalid-operation error; only the character width may be
    // left out.
    static BacklogViewMetrics Read(const script::SystemVariableAccess& variables);
};

// Which lines show: [FirstLine, EndLine) of `lineCount`, for a scroll value (1 the oldest lines, 0 the newest).
struct VisibleLines {
    std::int32_t FirstLine = 0;
    std::int32_t EndLine = 0;
    static VisibleLines Of(std::int32_t lineCount, std::int32_t rowMax, float scrollValue);
};

class BacklogView final : public RenderItem2D {
public:
    BacklogView(engine::EntityId id, engine::Entity* parent, std::int32_t priority, text::Backlog& backlog,
                std::shared_ptr<const text::FontSettings> settings, const BacklogViewMetrics& metrics);

    engine::EntityKind Kind() const override { return engine::EntityKind::BacklogView; }
    void Prepare(engine::GameContext* context) override;
    SizeF GetSize(RenderContext* render) const override;

    const text::TextLayout& Layout() const { return layout_; }
    const text::GlyphRun& VisibleRun() const { return visibleRun_; }
    std::int32_t FirstLine() const { return firstLine_; }
    std::int32_t EndLine() const { return endLine_; }
    std::int32_t LaidOutCount() const { return laidOutCount_; }
    std::int32_t RowInterval() const { return rowInterval_; }
    std::int32_t RowMax() const { return rowMax_; }
    std::int32_t VisibleHeight() const { return visibleHeight_; }

    engine::EntityId ScrollbarId;

protected:
    void RenderCore(RenderContext& render, DrawBatch& batch) override;

private:
    // The scroll value of the linked scrollbar; 1 without one.
    float ScrollValue(engine::GameContext& context) const;

    std::int32_t rowInterval_;
    text::Backlog& backlog_;
    std::shared_ptr<const text::FontSettings> settings_;
    text::TextLayout layout_;
    std::int32_t visibleHeight_;
    std::int32_t rowMax_;
    std::int32_t laidOutCount_ = 0;
    std::int32_t firstLine_ = 0;
    std::int32_t endLine_ = 0;
    text::GlyphRun visibleRun_;
    bool hasLines_ = false;
};

} // namespace kv::graphics
