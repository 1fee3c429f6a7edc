// The text of one dialogue block on screen: appended markup becomes queued segments, consumed step by step into the
// layout, the backlog and the voice, revealed glyph by glyph and waiting for the reader at halts and at the line end.
#pragma once

#include "engine/animations/RevealLayout.h"
#include "engine/animations/TypewriterAnimation.h"
#include "engine/entities/VmThread.h"
#include "engine/process/GameProcess.h"
#include "graphics/RenderItem2D.h"
#include "graphics/items/TextItemGeometry.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"
#include "text/DialogueSegment.h"
#include "text/TextLayout.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::text {
class FontSettings;
}
namespace kv::engine {
class GameContext;
}

namespace kv::engine {
class GameSavingContext;
}

namespace kv::graphics {

struct PageSize {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    friend bool operator==(const PageSize&, const PageSize&) = default;
};

struct DialoguePageSaveData {
    RenderItemSaveData Item;
    std::optional<graphics::PageSize> PageSize;
    float LineHeight = 0;
    TextMargin Margin{};
    std::uint32_t ThreadId = 0;
    std::vector<std::optional<std::string>> Lines;
    std::int64_t SegmentCount = 0;

    void Write(platform::MsgPackWriter& w) const;
    static DialoguePageSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const DialoguePageSaveData&, const DialoguePageSaveData&) = default;
};

class DialoguePage final : public RenderItem2D, public engine::DialogueLineStatus {
public:
    static constexpr float TimePerGlyphMs = 40.0f;
    static constexpr TextMargin LoadTextMargin{0, 10, 0, 0};
    // Auto mode: a page waiting for the reader goes on by itself once its reveal has finished and AutoBaseMs plus
    // AutoMsPerGlyph for every glyph shown since the reader last went on have passed, and no sooner than
    // AutoAfterVoiceMs after the voice last played.
    static constexpr float AutoBaseMs = 1000.0f;
    static constexpr float AutoMsPerGlyph = 30.0f;
    static constexpr float AutoAfterVoiceMs = 500.0f;

    DialoguePage(engine::EntityId id, engine::Entity* parent, std::int32_t priority,
                 std::optional<graphics::PageSize> size, float lineHeight, TextMargin margin,
                 std::shared_ptr<engine::ScriptThreadHandle> thread);
    // Rebuilds a saved page: the text of the saved lines is laid out again and shown at once, with the saved number
    // of segments still queued. A thread id the process does not know leaves the page without a thread (ended).
    static std::unique_ptr<DialoguePage> FromSaveData(const DialoguePageSaveData& data, engine::Entity* parent,
                                                      engine::GameContext& context,
                                                      std::shared_ptr<engine::ScriptThreadHandle> thread,
                                                      const text::FontSettings& settings);
    DialoguePageSaveData ToSaveData(const engine::GameSavingContext& context) const;

    using RenderItem2D::ToSaveData;
    engine::EntityKind Kind() const override { return engine::EntityKind::DialoguePage; }
    bool IsIdle() const override;
    bool IsLineFinished() const override { return LineDone; }

    void Update(RenderContext* render, float frameMilliseconds, bool assetsReady) override;
    void Prepare(engine::GameContext* context) override;
    SizeF GetSize(RenderContext* render) const override;

    // Adds a line of markup; parser errors propagate and leave the page as it was.
    void Append(engine::GameContext& context, const std::string& markup, const text::FontSettings& settings);
    void Clear();
    void Present(RenderContext* render, std::int32_t firstRun);
    bool Advance(engine::GameContext& context);
    // 0 go on, 1 halt, 2 queue empty.
    std::int32_t ConsumeSegment(engine::GameContext& context);

    const text::TextLayout& Layout() const { return layout_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::size_t SegmentCount() const { return segments_.size(); }
    const engine::TypewriterAnimation* Typewriter() const { return typewriter_.get(); }
    const std::optional<graphics::PageSize>& Size() const { return pageSize_; }
    const TextMargin& Margin() const { return margin_; }
    float LineHeight() const { return lineHeight_; }
    const std::shared_ptr<engine::ScriptThreadHandle>& Thread() const { return thread_; }
    // The pause auto mode keeps after the reveal of the text shown now; and how long the page has waited so far.
    float AutoPause() const;
    float AutoWaited() const { return autoWaitMs_; }

    std::int32_t LastStop = 0;
    bool Skipping = false;
    bool LineDone = false;
    bool PushTextRequested = false;

protected:
    void RenderCore(RenderContext& render, DrawBatch& batch) override;

private:
    // The layout as the typewriter reveals it.
    class Reveal final : public engine::RevealLayout {
    public:
        explicit Reveal(text::TextLayout& layout) : layout_(layout) {}
        std::int32_t GlyphCount() const override;
        std::int32_t GlyphRunCount() const override;
        engine::RevealRun GetGlyphRun(std::int32_t index) const override;
        bool IsBlankGlyph(std::int32_t index) const override;
        std::span<float> GetOpacities(std::int32_t start, std::int32_t end) override;

    private:
        text::TextLayout& layout_;
    };

    DialoguePage(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& item,
                 std::optional<graphics::PageSize> size, float lineHeight, TextMargin margin,
                 std::shared_ptr<engine::ScriptThreadHandle> thread);
    bool ThreadRuns() const;
    void QueueLine(const std::string& markup, const text::FontSettings& settings);
    void RequestGlyphs(engine::GameContext& context) const;
    // Whether auto mode goes on from this page in this frame.
    bool AutoAdvanceDue(engine::GameContext& context);

    float lineHeight_;
    std::shared_ptr<engine::ScriptThreadHandle> thread_;
    text::TextLayout layout_;
    Reveal reveal_{layout_};
    std::vector<std::string> lines_;
    std::deque<std::shared_ptr<const text::DialogueSegment>> segments_;
    std::unique_ptr<engine::TypewriterAnimation> typewriter_;
    std::optional<graphics::PageSize> pageSize_;
    TextMargin margin_;
    // Auto mode's timers (never saved): since the reveal finished, and since the voice last played; the frame's
    // length as the update saw it; the first glyph of the text shown since the reader last went on.
    float autoWaitMs_ = 0;
    float voiceQuietMs_ = 0;
    float frameMs_ = 0;
    std::size_t shownFrom_ = 0;
};

} // namespace kv::graphics
