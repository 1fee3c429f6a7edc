// The pieces a line of dialogue is flattened into: styled text, voice commands and markers. All are immutable.
#pragma once

#include "text/TextRun.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::text {

enum class DialogueSegmentKind : std::int32_t {
    Text = 0,
    Voice = 1,
    Marker = 2,
};

class DialogueSegment {
public:
    virtual ~DialogueSegment() = default;
    virtual DialogueSegmentKind Kind() const noexcept = 0;
};

class TextSegment final : public DialogueSegment {
public:
    explicit TextSegment(std::vector<TextRun> runs) : runs_(std::move(runs)) {}
    DialogueSegmentKind Kind() const noexcept override { return DialogueSegmentKind::Text; }
    // In reading order.
    std::span<const TextRun> TextRuns() const noexcept { return runs_; }

private:
    std::vector<TextRun> runs_;
};

enum class VoiceAction : std::int32_t {
    Play = 0,
    Stop = 1,
};

// The names are kept exactly as written in the markup (absent when the tag had none); whoever plays the voice turns
// the file name into a content path and confines it there.
class VoiceSegment final : public DialogueSegment {
public:
    VoiceSegment(std::optional<std::u16string> characterName, std::optional<std::u16string> fileName, VoiceAction action)
        : characterName_(std::move(characterName)), fileName_(std::move(fileName)), action_(action) {}
    DialogueSegmentKind Kind() const noexcept override { return DialogueSegmentKind::Voice; }
    const std::optional<std::u16string>& CharacterName() const noexcept { return characterName_; }
    const std::optional<std::u16string>& FileName() const noexcept { return fileName_; }
    VoiceAction Action() const noexcept { return action_; }

private:
    std::optional<std::u16string> characterName_;
    std::optional<std::u16string> fileName_;
    VoiceAction action_;
};

enum class MarkerKind : std::int32_t {
    Halt = 0,         // the reader acknowledges before the text goes on
    NoLinebreaks = 1,
};

class MarkerSegment final : public DialogueSegment {
public:
    explicit MarkerSegment(MarkerKind marker) : marker_(marker) {}
    DialogueSegmentKind Kind() const noexcept override { return DialogueSegmentKind::Marker; }
    MarkerKind Marker() const noexcept { return marker_; }

private:
    MarkerKind marker_;
};

} // namespace kv::text
