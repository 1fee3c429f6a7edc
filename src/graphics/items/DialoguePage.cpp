/*
 * Carries one block of dialogue text from markup to the screen, and to a save record and back.
 * Append flattens a line into the segment queue, Advance consumes the queue up to a halt or its
 * end, and Present starts a reveal over the glyph runs just added. Update moves the reveal and the
 * timers; Prepare reads them and decides whether a press, skipping or auto mode calls Advance
 * again. A save holds the markup and the number of segments still queued, so loading flattens the
 * lines anew and replays them to the same point.
 */
#include "graphics/items/DialoguePage.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "engine/host/GameContext.h"
#include "engine/save/SaveContexts.h"
#include "graphics/RenderContext.h"
#include "graphics/TextRenderContext.h"
#include "script/syntax/MarkupParser.h"
#include "script/vm/SystemVariableAccess.h"
#include "text/Backlog.h"
#include "text/Dialogue.h"
#include "text/FontSettings.h"
#include "text/GlyphRasterizer.h"

#include <algorithm>

namespace kv::graphics {

namespace {

// Both constructors build their layout here, so a restored page is laid out with the same rules as
// a new one.
text::TextLayout MakeLayout(const std::optional<PageSize>& size, float lineHeight) {
    if (size) return text::TextLayout(size->Width, size->Height, lineHeight, 0.4f);
    return text::TextLayout(std::nullopt, std::nullopt, lineHeight, 0.4f);
}

// A system variable as a number: unset is 0; a value without a number view is none.
std::optional<float> IconCoordinate(const script::SystemVariableAccess* variables, std::string_view name) {
    // Missing system variables count as an unset one, which puts the coordinate at 0.
    const script::ConstantValue* value = variables ? variables->Find(name) : nullptr;
    if (!value) return 0.0f;
    return value->AsNumber();
}

} // namespace

std::int32_t DialoguePage::Reveal::GlyphCount() const { return static_cast<std::int32_t>(layout_.Glyphs().size()); }

std::int32_t DialoguePage::Reveal::GlyphRunCount() const {
    return static_cast<std::int32_t>(layout_.GlyphRuns().size());
}

engine::RevealRun DialoguePage::Reveal::GetGlyphRun(std::int32_t index) const {
    const text::GlyphRun& run = layout_.GlyphRuns()[static_cast<std::size_t>(index)];
    return {static_cast<std::uint32_t>(run.Flags), static_cast<std::int32_t>(run.Glyphs.Start),
            static_cast<std::int32_t>(run.Glyphs.End)};
}

bool DialoguePage::Reveal::IsBlankGlyph(std::int32_t index) const {
    return layout_.Glyphs()[static_cast<std::size_t>(index)].IsBlank();
}

// The span is writable: through it the reveal changes the opacities of the very layout that
// RenderCore draws.
std::span<float> DialoguePage::Reveal::GetOpacities(std::int32_t start, std::int32_t end) {
    return layout_.GetOpacities(text::RangeIndex::FromStart(start), text::RangeIndex::FromStart(end));
}

// reveal_ refers to layout_ inside this object, and a running typewriter refers to reveal_, so a
// page has to stay at one address.
DialoguePage::DialoguePage(engine::EntityId id, engine::Entity* parent, std::int32_t priority,
                           std::optional<graphics::PageSize> size, float lineHeight, TextMargin margin,
                           std::shared_ptr<engine::ScriptThreadHandle> thread)
    : RenderItem2D(std::move(id), parent, priority), lineHeight_(lineHeight), thread_(std::move(thread)),
      layout_(MakeLayout(size, lineHeight)), pageSize_(size), margin_(margin) {}

DialoguePage::DialoguePage(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& item,
                           std::optional<graphics::PageSize> size, float lineHeight, TextMargin margin,
                           std::shared_ptr<engine::ScriptThreadHandle> thread)
    : RenderItem2D(std::move(id), parent, item), lineHeight_(lineHeight), thread_(std::move(thread)),
      layout_(MakeLayout(size, lineHeight)), pageSize_(size), margin_(margin) {}

// No thread, an ended thread and a thread without call frames all count as not running.
bool DialoguePage::ThreadRuns() const { return thread_ && !thread_->HasEnded() && thread_->HasCallFrames(); }

// While its script runs the page is never idle, even with the line done; afterwards LineDone alone
// decides.
bool DialoguePage::IsIdle() const { return ThreadRuns() ? false : LineDone; }

void DialoguePage::QueueLine(const std::string& markup, const text::FontSettings& settings) {
    // Parsed before anything changes: a line the parser rejects leaves the page as it was.
    std::unique_ptr<script::MarkupContent> content = script::MarkupParser::Parse(Utf8ToUtf16(markup));
    // Flattening also comes before the first change, so a throw here cannot leave a line in lines_
    // without its segments.
    text::Dialogue dialogue = text::Dialogue::Flattener().Flatten(*content, settings);
    // The markup is kept as given because the save record stores lines, not segments, and loading
    // flattens them again.
    lines_.push_back(markup);
    for (const auto& segment : dialogue.Segments()) segments_.push_back(segment);
}

void DialoguePage::RequestGlyphs(engine::GameContext& context) const {
    RenderContext* render = context.Render();
    if (TextRenderContext* text = render ? render->TextRenderer() : nullptr) text->RequestGlyphs(layout_);
}

void DialoguePage::Append(engine::GameContext& context, const std::string& markup,
                          const text::FontSettings& settings) {
    // Once queued, the line is started at once by Advance. If a reveal is still running, Advance
    // only skips that reveal and the new segments stay queued.
    QueueLine(markup, settings);
    (void)Advance(context);
    RequestGlyphs(context);
    // Stays false even if Advance emptied the queue: only Prepare declares the line done, after
    // the reader, skipping or auto mode has gone on or the thread has stopped running.
    LineDone = false;
    autoWaitMs_ = 0;
}

void DialoguePage::Clear() {
    typewriter_.reset(); // it points into the layout
    layout_.Clear();
    segments_.clear();
    lines_.clear();
    autoWaitMs_ = 0;
    // This is an index into the glyphs just dropped. Left at 80, it would make AutoPause count a
    // new text of 100 glyphs as 20.
    shownFrom_ = 0;
}

std::int32_t DialoguePage::ConsumeSegment(engine::GameContext& context) {
    if (segments_.empty()) return 2;
    // The local pointer keeps the segment alive after the pop, since the cases below hold
    // references into it.
    std::shared_ptr<const text::DialogueSegment> segment = std::move(segments_.front());
    segments_.pop_front();
    switch (segment->Kind()) {
    case text::DialogueSegmentKind::Text: {
        const auto& textSegment = static_cast<const text::TextSegment&>(*segment);
        text::GlyphRasterizer* rasterizer = context.Fonts().Rasterizer.get();
        if (!rasterizer) throw InvalidOperationException("No glyph rasterizer is loaded.");
        layout_.Append(*rasterizer, textSegment.TextRuns());
        // Text enters the backlog when it is laid out, not when its reveal ends, so the backlog
        // can be ahead of what is visible.
        if (text::Backlog* backlog = context.Backlog()) backlog->Append(textSegment);
        return 0;
    }
    case text::DialogueSegmentKind::Voice: {
        const auto& voice = static_cast<const text::VoiceSegment&>(*segment);
        if (voice.Action() == text::VoiceAction::Stop)
            context.StopVoice();
        else
            context.PlayVoice(Utf16ToUtf8(voice.CharacterName().value_or(u"")),
                              Utf16ToUtf8(voice.FileName().value_or(u"")));
        // A voice does not stop the caller's loop, so it starts in the same step that lays out the
        // text queued after it.
        return 0;
    }
    case text::DialogueSegmentKind::Marker:
        // Of the markers only a halt stops the loop; the others are passed over.
        return static_cast<const text::MarkerSegment&>(*segment).Marker() == text::MarkerKind::Halt ? 1 : 0;
    }
    return 0;
}

// Returns whether the page had a use for the step. Prepare clears the press only on true, so a
// page with nothing left to do leaves it for others.
bool DialoguePage::Advance(engine::GameContext& context) {
    if (typewriter_) {
        // A step taken during a reveal only finishes that reveal; no segment is consumed until
        // typewriter_ is gone.
        if (!typewriter_->IsSkipped) typewriter_->Skip();
        return true;
    }
    if (segments_.empty()) return false;
    // Taken before the loop appends anything, this is the index of the first run the new text will
    // add, where the reveal begins.
    const auto first = static_cast<std::int32_t>(layout_.GlyphRuns().size());
    const std::int32_t previous = LastStop;
    do {
        LastStop = ConsumeSegment(context);
    } while (LastStop == 0);
    autoWaitMs_ = 0;
    // Text that follows a halt is revealed in any case; other text only if it stops at a halt,
    // outside skipping and without PushTextRequested. For a queue of text, halt, text, the first
    // step ends with 1 and reveals; the second ends with 2 and reveals because the previous stop
    // was 1.
    if (previous == 1 || (LastStop == 1 && !context.IsSkipping() && !PushTextRequested)) Present(context.Render(), first);
    if (segments_.empty())
        if (text::Backlog* backlog = context.Backlog()) backlog->SetNewlinePending(true);
    return true;
}

void DialoguePage::Present(RenderContext* render, std::int32_t firstRun) {
    typewriter_ = std::make_unique<engine::TypewriterAnimation>(reveal_, firstRun, TimePerGlyphMs);
    autoWaitMs_ = 0;
    if (render && render->Icons().WaitLine) render->Icons().WaitLine->Restart();
}

void DialoguePage::Update(RenderContext* render, float frameMilliseconds, bool assetsReady) {
    // Kept for AutoAdvanceDue, because Prepare is not given the frame's length.
    frameMs_ = frameMilliseconds;
    // The reveal moves first, because the checks below depend on whether typewriter_ is still set
    // after this frame.
    AdvanceAnimation(typewriter_, frameMilliseconds);
    if (!typewriter_) autoWaitMs_ += frameMilliseconds;
    if (!typewriter_ && render && render->Icons().WaitLine)
        render->Icons().WaitLine->AdvanceOnce(render->CurrentFrame().FrameId, frameMilliseconds);
    RenderItem2D::Update(render, frameMilliseconds, assetsReady);
}

void DialoguePage::Prepare(engine::GameContext* context) {
    if (!context) return;
    // Set before AutoAdvanceDue, which reads it, and kept for RenderCore, which hides the icon by
    // it.
    Skipping = context->IsSkipping();
    const bool pressed = context->AdvancePressed();
    // Auto mode goes on as a press would, for this page only: the press stays for the items and waits after it.
    const bool automatic = AutoAdvanceDue(*context) && !pressed && !Skipping;
    if (pressed || Skipping || automatic || !ThreadRuns()) {
        // Recorded before Advance adds glyphs, so the next pause counts only the new ones. A press
        // that merely cuts a reveal short leaves the mark alone, as the same text is still being
        // read.
        if (!typewriter_ && (pressed || Skipping || automatic)) shownFrom_ = layout_.Glyphs().size();
        // Judged before Advance runs below: a step that consumes the last segments does not finish
        // the line yet. With a running thread that takes one more press, skip or automatic step.
        LineDone = segments_.empty() && !typewriter_;
        if (automatic) {
            (void)Advance(*context);
            // Advance leaves the timer alone when the queue is empty, so it is reset here for that
            // case too.
            autoWaitMs_ = 0;
        } else if ((pressed || Skipping) && Advance(*context)) {
            context->ClearAdvancePressed();
        }
    }
    RequestGlyphs(*context);
}

float DialoguePage::AutoPause() const {
    const std::size_t glyphs = layout_.Glyphs().size();
    // With 120 glyphs laid out and shownFrom_ at 80, the pause is 1000 + 30 * 40 = 2200 ms. The
    // minimum keeps the unsigned subtraction from wrapping if the mark lies beyond the glyph
    // count.
    return AutoBaseMs + AutoMsPerGlyph * static_cast<float>(glyphs - std::min(shownFrom_, glyphs));
}

bool DialoguePage::AutoAdvanceDue(engine::GameContext& context) {
    // Updated ahead of the early returns, so the quiet time is already right when auto mode is
    // switched on or a reveal ends.
    voiceQuietMs_ = context.IsVoicePlaying() ? 0.0f : voiceQuietMs_ + frameMs_;
    if (!context.IsAutoMode() || Skipping || typewriter_ || !ThreadRuns()) return false;
    // A finished line waits for its script to go on, not for the reader.
    if (LineDone && segments_.empty()) return false;
    // Both waits must be over. With a pause of 2200 ms and a voice that stops 2000 ms into it, the
    // page goes on at about 2500 ms.
    return autoWaitMs_ >= AutoPause() && voiceQuietMs_ >= AutoAfterVoiceMs;
}

void DialoguePage::RenderCore(RenderContext& render, DrawBatch& batch) {
    if (TextRenderContext* text = render.TextRenderer())
        text->Render(render, batch, layout_, layout_.GlyphRuns(), WorldMatrix(), Color.W, {margin_[0], margin_[1]},
                     ClipOf(BoundingRect()));
    if (typewriter_ || Skipping || !render.Icons().WaitLine) return;
    // A position that is not a number draws no icon: a page must not fail over it.
    const std::optional<float> x = IconCoordinate(render.SystemVariables(), "SYSTEM_position_x_text_icon");
    const std::optional<float> y = IconCoordinate(render.SystemVariables(), "SYSTEM_position_y_text_icon");
    // The icon gets only these coordinates and not the page's matrix, so moving the page does not
    // move it.
    if (x && y) render.Icons().WaitLine->Draw(render, {*x, *y});
}

SizeF DialoguePage::GetSize(RenderContext*) const { return TextItemSize(layout_, margin_); }

DialoguePageSaveData DialoguePage::ToSaveData(const engine::GameSavingContext& context) const {
    DialoguePageSaveData d;
    d.Item = RenderItem2D::ToSaveData(context.World());
    d.PageSize = pageSize_;
    d.LineHeight = lineHeight_;
    d.Margin = margin_;
    // Only the id is saved, with 0 for no thread; the caller of FromSaveData supplies the handle.
    d.ThreadId = thread_ ? thread_->ThreadId() : 0;
    for (const std::string& line : lines_) d.Lines.emplace_back(line);
    d.SegmentCount = static_cast<std::int64_t>(segments_.size());
    return d;
}

std::unique_ptr<DialoguePage> DialoguePage::FromSaveData(const DialoguePageSaveData& data, engine::Entity* parent,
                                                         engine::GameContext& context,
                                                         std::shared_ptr<engine::ScriptThreadHandle> thread,
                                                         const text::FontSettings& settings) {
    // Neither Advance nor Present is called during the rebuild, so no typewriter hides the
    // restored text.
    auto page = std::unique_ptr<DialoguePage>(new DialoguePage(data.Item.Entity.Id, parent, data.Item, data.PageSize,
                                                               data.LineHeight, data.Margin, std::move(thread)));
    // Where each line's segments end in the queue, counted from its front.
    std::vector<std::size_t> lineEnds;
    for (const auto& line : data.Lines) {
        // A nil line is queued as empty markup, which still gives it an entry in lineEnds.
        page->QueueLine(line.value_or(std::string()), settings);
        lineEnds.push_back(page->segments_.size());
    }
    // The replayed text goes into the backlog line by line, as it did when it was read: the page starts a dialogue
    // line whatever the reader was in the middle of, and each further line of the page starts one too.
    text::Backlog* backlog = context.Backlog();
    if (backlog && backlog->Count() > 0) backlog->SetNewlinePending(true);
    // The saved count bounds the replay, and so does the queue: a count larger than the queue replays nothing.
    std::int32_t last = 0;
    std::size_t consumed = 0;
    auto lineEnd = lineEnds.begin();
    // Lines of 3 and 2 segments give ends 3 and 5; a saved count of 1 replays four segments and
    // leaves one queued. The signed comparison makes a negative count replay the whole queue.
    while (!page->segments_.empty() && static_cast<std::int64_t>(page->segments_.size()) > data.SegmentCount) {
        // The queue is not empty here, so the result is 0 or 1, and 1 means the last replayed
        // segment was a halt.
        last = page->ConsumeSegment(context);
        ++consumed;
        // A loop and not a single test, since a line without segments shares its end with the line
        // before it, as in 3, 3, 5.
        for (; lineEnd != lineEnds.end() && *lineEnd <= consumed; ++lineEnd)
            if (backlog) backlog->SetNewlinePending(true);
    }
    // The reveal after a halt the replay stopped at still runs when the reader goes on.
    page->LastStop = last;
    // shownFrom_ is still 0 here, so the first automatic pause counts all the restored glyphs.
    page->RequestGlyphs(context);
    return page;
}

// The record is positional: Read takes the same seven entries in the same order, so a change here
// needs its match there.
void DialoguePageSaveData::Write(platform::MsgPackWriter& w) const {
    w.WriteArrayHeader(7);
    Item.Write(w);
    if (PageSize) {
        w.WriteArrayHeader(2);
        w.WriteUInt(PageSize->Width);
        w.WriteUInt(PageSize->Height);
    } else {
        // Nil holds the place of a missing size, so the later entries keep their positions.
        w.WriteNil();
    }
    w.WriteFloat(LineHeight);
    w.WriteArrayHeader(4);
    for (float m : Margin) w.WriteFloat(m);
    w.WriteUInt(ThreadId);
    w.WriteArrayHeader(static_cast<std::uint32_t>(Lines.size()));
    for (const auto& line : Lines) {
        if (line)
            w.WriteString(*line);
        else
            w.WriteNil();
    }
    w.WriteInt(SegmentCount);
}

DialoguePageSaveData DialoguePageSaveData::Read(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(7);
    DialoguePageSaveData d;
    d.Item = RenderItemSaveData::Read(r);
    if (!r.TryReadNil()) {
        r.ExpectArrayHeader(2);
        graphics::PageSize size;
        size.Width = r.ReadUInt32();
        size.Height = r.ReadUInt32();
        d.PageSize = size;
    }
    d.LineHeight = r.ReadFloat();
    r.ExpectArrayHeader(4);
    for (float& m : d.Margin) m = r.ReadFloat();
    d.ThreadId = r.ReadUInt32();
    const std::uint32_t lines = r.ReadArrayHeader();
    // Each line takes at least one byte: a header claiming more than the record holds is malformed.
    if (lines > r.Remaining()) throw FormatException("The saved dialogue page claims more lines than it holds.");
    // Reserved only after the check above, so a malformed count fails before it can ask for a huge
    // allocation.
    d.Lines.reserve(lines);
    for (std::uint32_t i = 0; i < lines; ++i) {
        if (r.TryReadNil())
            d.Lines.emplace_back(std::nullopt);
        else
            d.Lines.emplace_back(r.ReadString());
    }
    // Taken as it stands, without a range check; FromSaveData copes with a count that does not fit
    // its queue.
    d.SegmentCount = r.ReadInt64();
    return d;
}

} // namespace kv::graphics
