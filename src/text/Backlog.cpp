/*
 * Joins a segment's runs into one plain string, kept as a shared UTF-16 entry and copied as UTF-8
 * into a script variable.
 */
#include "text/Backlog.h"

#include "common/Utf.h"

namespace kv::text {

Backlog::Backlog(const script::SystemVariableLookup& variables, std::span<script::ConstantValue> globals)
    : variables_(variables), globals_(globals), entries_(InitialCapacity) {}

void Backlog::Append(const TextSegment& segment) {
    builder_.clear();
    if (newlinePending_) {
        builder_.push_back(u'\n');
        newlinePending_ = false;
    }
    for (const TextRun& run : segment.TextRuns()) builder_.append(run.Text.View());
    // A pending line feed alone fills the builder, so a segment with empty runs then records "\n".
    if (builder_.empty()) return;

    auto text = std::make_shared<const std::u16string>(builder_);
    // An absent SYSTEM_last_text is optional: the line is still recorded.
    const std::int32_t slot = variables_.Slot(script::SystemVariable::LastText);
    // The sign is tested first because a negative slot would cast to a huge index.
    if (slot >= 0 && static_cast<std::size_t>(slot) < globals_.size())
        globals_[static_cast<std::size_t>(slot)] = script::ConstantValue::String(Utf16ToUtf8(*text));
    entries_.Add(BacklogEntry{std::move(text)});
}

} // namespace kv::text
