// The history of the dialogue lines the reader has seen, in the order they were shown, as plain text. Dialogue pages
// and the SetBacklog built-in append to it; the backlog view reads it. Game thread only.
#pragma once

#include "common/ArrayBuilder.h"
#include "script/primitives/ConstantValue.h"
#include "script/vm/SystemVariableLookup.h"
#include "text/DialogueSegment.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kv::text {

struct BacklogEntry {
    // The line as shown, beginning with "\n" when it began a new dialogue line. Shared, so a view can lay it out
    // without copying it.
    std::shared_ptr<const std::u16string> Text;
};

class Backlog {
public:
    static constexpr std::uint32_t InitialCapacity = 1024;

    // `globals` is the '$' variable table whose slots `variables` names; the last recorded line is stored in its
    // SYSTEM_last_text, when the game declares one.
    Backlog(const script::SystemVariableLookup& variables, std::span<script::ConstantValue> globals);

    // Records the plain text of the segment's runs (ruby text and styles are left out), after a line feed when a
    // completed dialogue line is pending. Nothing is recorded when that gives no character.
    void Append(const TextSegment& segment);
    // Drops every line; the storage stays and a pending line feed still applies.
    void Clear() { entries_.Truncate(0); }

    std::int32_t Count() const noexcept { return entries_.Count(); }
    // Entries 0 .. Count() - 1, oldest first; an index outside them is an IndexOutOfRangeException.
    const BacklogEntry& operator[](std::int32_t index) const { return entries_[index]; }
    const ArrayBuilder<BacklogEntry>& Entries() const noexcept { return entries_; }

    // Set by a dialogue page once its line is complete; the next recorded line then begins with a line feed.
    bool NewlinePending() const noexcept { return newlinePending_; }
    void SetNewlinePending(bool pending) noexcept { newlinePending_ = pending; }

private:
    const script::SystemVariableLookup& variables_;
    std::span<script::ConstantValue> globals_;
    std::u16string builder_;
    bool newlinePending_ = false;
    ArrayBuilder<BacklogEntry> entries_;
};

} // namespace kv::text
