/*
 * Walks a markup tree and turns it into a flat list of segments. Element visitors change style_
 * around their content, and text waits there until FlushText resolves it against the font settings
 * into a run. FlushRuns gathers the waiting runs into one text segment before a voice or marker is
 * added and at the end of the line, so segments keep reading order. This working state lives in
 * members, so a flattener handles one line at a time.
 */
#include "text/Dialogue.h"

#include "common/Checked.h"
#include "common/Errors.h"
#include "common/Utf.h"
#include "script/syntax/MarkupParser.h"

#include <algorithm>
#include <limits>

namespace kv::text {
namespace {

// Markup sizes are whole points from outside text: converted without overflow and clamped to the range a profile's
// font size allows.
std::optional<std::int32_t> WholePoints(const std::optional<float>& size) {
    if (!size) return std::nullopt;
    return SaturatingTruncate<std::int32_t>(*size);
}

PtFontSize FromPoints(std::int32_t points) {
    // Clamped before scaling, so a saturated size is never multiplied by 64 as it is; 12 points,
    // when in range, give 768.
    return PtFontSize(std::clamp(points, PtFontSize::MinPoints, PtFontSize::MaxPoints) * 64);
}

Vector4 ToColor(const script::KvColor& color) {
    return {color.R / 255.0f, color.G / 255.0f, color.B / 255.0f, 1.0f};
}

} // namespace

Dialogue::MarkupAstFlattener::MarkupAstFlattener() {
    segments_.reserve(4);
    pendingRuns_.reserve(1);
}

Dialogue Dialogue::MarkupAstFlattener::Flatten(const script::MarkupContent& content, const FontSettings& settings) {
    settings_ = &settings;
    segments_.clear();
    lastVoice_.reset();
    // Left clean by every normal run; reset anyway so that an interrupted one cannot leak into the next line.
    pendingRuns_.clear();
    style_ = Style{};

    content.Accept(*this);
    FlushText();
    FlushRuns();

    // The list is copied, not moved, so segments_ keeps its storage for the next line.
    Dialogue result(segments_, lastVoice_);
    segments_.clear();
    lastVoice_.reset();
    settings_ = nullptr;
    return result;
}

void Dialogue::MarkupAstFlattener::VisitContent(const script::MarkupContent& content) {
    for (const auto& child : content.Children) {
        child->Accept(*this);
        // Text must become a run here, before the enclosing element puts its saved style back:
        // that would lose the styling and, where the whole Style is restored, the waiting text
        // too.
        FlushText();
    }
}

void Dialogue::MarkupAstFlattener::VisitText(const script::MarkupText& text) {
    if (!text.Text.empty()) style_.PendingText = std::make_shared<const std::u16string>(text.Text);
}

void Dialogue::MarkupAstFlattener::VisitLinebreak(const script::LinebreakElement&) {
    style_.PendingText = std::make_shared<const std::u16string>(u"\n");
}

void Dialogue::MarkupAstFlattener::VisitItalic(const script::ItalicElement& italic) {
    // Only the flag is saved, so ruby text that a run inside the italics has used up stays used
    // up.
    bool saved = style_.Italic;
    style_.Italic = true;
    italic.Content.Accept(*this);
    style_.Italic = saved;
}

void Dialogue::MarkupAstFlattener::VisitRuby(const script::RubyElement& ruby) {
    Style saved = style_;
    // Without ruby text of its own the element hides an outer one's instead of inheriting it.
    style_.RubyText = ruby.RubyText ? std::make_shared<const std::u16string>(*ruby.RubyText) : nullptr;
    ruby.Base.Accept(*this);
    style_ = std::move(saved);
}

void Dialogue::MarkupAstFlattener::VisitSpan(const script::SpanElement& span) {
    Style saved = style_;
    style_.Size = WholePoints(span.Size);
    span.Content.Accept(*this);
    style_ = std::move(saved);
}

void Dialogue::MarkupAstFlattener::VisitFont(const script::FontElement& font) {
    Style saved = style_;
    // Taken as it is: a FONT without a size falls back to the default size, not to an outer one.
    style_.Size = WholePoints(font.Size);
    // Unlike the size, a colour the tag leaves out keeps its outer value.
    if (font.TextColor) style_.TextColor = ToColor(*font.TextColor);
    if (font.OutlineColor) style_.OutlineColor = ToColor(*font.OutlineColor);
    font.Content.Accept(*this);
    style_ = std::move(saved);
}

void Dialogue::MarkupAstFlattener::VisitHalt(const script::HaltElement&) {
    // VisitContent has already made runs of the text before this, so "a", halt, "b" gives text,
    // marker, text; with no runs waiting, no empty segment appears.
    FlushRuns();
    Append(std::make_shared<const MarkerSegment>(MarkerKind::Halt));
}

void Dialogue::MarkupAstFlattener::VisitNoLinebreaks(const script::NoLinebreaksElement&) {
    FlushRuns();
    Append(std::make_shared<const MarkerSegment>(MarkerKind::NoLinebreaks));
}

void Dialogue::MarkupAstFlattener::VisitVoice(const script::VoiceElement& voice) {
    FlushRuns();
    auto segment = std::make_shared<const VoiceSegment>(voice.CharacterName, voice.FileName,
                                                        voice.Stop ? VoiceAction::Stop : VoiceAction::Play);
    // Kept before the move below empties the pointer; a stop command counts as the last voice too.
    lastVoice_ = segment;
    Append(std::move(segment));
}

void Dialogue::MarkupAstFlattener::FlushText() {
    if (!style_.PendingText) return;
    const FontSettings& settings = *settings_;
    TextRun run;
    run.Font = style_.Italic && settings.ItalicFont ? *settings.ItalicFont : settings.DefaultFont;
    run.Size = style_.Size ? FromPoints(*style_.Size) : settings.DefaultFontSize;
    run.TextColor = style_.TextColor.value_or(settings.DefaultTextColor);
    std::optional<Vector4> outline = style_.OutlineColor ? style_.OutlineColor : settings.DefaultOutlineColor;
    if (outline) {
        run.OutlineColor = *outline;
        run.Flags = run.Flags | TextRunFlags::HasOutline;
    }
    // A reference, not a copy: it is null once PendingText is reset below.
    const auto& text = style_.PendingText;
    run.Text = TextSlice(text, 0, CheckedNarrow<std::int32_t>(text->size(), "text"));
    if (style_.RubyText && !style_.RubyText->empty()) {
        run.RubyText = TextSlice(style_.RubyText, 0, CheckedNarrow<std::int32_t>(style_.RubyText->size(), "rubyText"));
        run.Flags = run.Flags | TextRunFlags::HasRuby;
    }
    pendingRuns_.push_back(std::move(run));
    // Only the first run flushed inside a RUBY element carries its ruby text.
    style_.PendingText.reset();
    style_.RubyText.reset();
}

void Dialogue::MarkupAstFlattener::FlushRuns() {
    if (pendingRuns_.empty()) return;
    Append(std::make_shared<const TextSegment>(pendingRuns_));
    pendingRuns_.clear();
}

void Dialogue::MarkupAstFlattener::Append(SegmentPtr segment) { segments_.push_back(std::move(segment)); }

Dialogue::MarkupAstFlattener& Dialogue::Flattener() {
    static MarkupAstFlattener flattener;
    return flattener;
}

std::shared_ptr<const TextSegment> Dialogue::ParseTextSegment(std::u16string_view markup, const FontSettings& settings) {
    auto content = script::MarkupParser::Parse(markup);
    // Segments() is a view into this object, so it must stay alive through the checks.
    Dialogue dialogue = Flattener().Flatten(*content, settings);
    auto segments = dialogue.Segments();
    // Empty markup gives no segment and a halt between two texts gives three, so both are refused;
    // the kind check makes the downcast valid.
    if (segments.size() == 1 && segments[0]->Kind() == DialogueSegmentKind::Text) {
        return std::static_pointer_cast<const TextSegment>(segments[0]);
    }
    throw InvalidOperationException("Not a valid text segment: '" + Utf16ToUtf8(markup) + "'");
}

} // namespace kv::text
