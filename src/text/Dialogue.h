// A line of dialogue flattened from its markup tree: text segments of fully styled runs, voice commands and markers.
#pragma once

#include "script/syntax/MarkupNodeVisitor.h"
#include "text/DialogueSegment.h"
#include "text/FontSettings.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::text {

class Dialogue {
public:
    using SegmentPtr = std::shared_ptr<const DialogueSegment>;

    Dialogue(std::vector<SegmentPtr> segments, std::shared_ptr<const VoiceSegment> lastVoice)
        : segments_(std::move(segments)), lastVoice_(std::move(lastVoice)) {}

    std::span<const SegmentPtr> Segments() const noexcept { return segments_; }
    // The last voice tag of the line, or null.
    const std::shared_ptr<const VoiceSegment>& LastVoice() const noexcept { return lastVoice_; }

    // Turns a markup tree into a Dialogue, resolving every style against the given font settings.
    class MarkupAstFlattener final : public script::MarkupNodeVisitor {
    public:
        MarkupAstFlattener();

        Dialogue Flatten(const script::MarkupContent& content, const FontSettings& settings);

        void VisitContent(const script::MarkupContent& content) override;
        void VisitText(const script::MarkupText& text) override;
        void VisitVoice(const script::VoiceElement& voice) override;
        void VisitFont(const script::FontElement& font) override;
        void VisitSpan(const script::SpanElement& span) override;
        void VisitRuby(const script::RubyElement& ruby) override;
        void VisitHalt(const script::HaltElement& halt) override;
        void VisitNoLinebreaks(const script::NoLinebreaksElement& marker) override;
        void VisitItalic(const script::ItalicElement& italic) override;
        void VisitLinebreak(const script::LinebreakElement& linebreak) override;

    private:
        using SharedText = std::shared_ptr<const std::u16string>;

        // Saved and restored as one value around elements.
        struct Style {
            SharedText PendingText;
            SharedText RubyText;
            bool Italic = false;
            std::optional<std::int32_t> Size; // whole points
            std::optional<Vector4> TextColor;
            std::optional<Vector4> OutlineColor;
        };

        void FlushText();
        void FlushRuns();
        void Append(SegmentPtr segment);

        const FontSettings* settings_ = nullptr;
        std::vector<SegmentPtr> segments_;
        std::vector<TextRun> pendingRuns_;
        std::shared_ptr<const VoiceSegment> lastVoice_;
        Style style_;
    };

    // The one flattener of the program, made on first use; game thread only.
    static MarkupAstFlattener& Flattener();

    // Parses and flattens markup that must make exactly one text segment; anything else raises
    // "Not a valid text segment: '<markup>'". Errors of the markup parser propagate.
    static std::shared_ptr<const TextSegment> ParseTextSegment(std::u16string_view markup, const FontSettings& settings);

private:
    std::vector<SegmentPtr> segments_;
    std::shared_ptr<const VoiceSegment> lastVoice_;
};

} // namespace kv::text
