/*
 * Slices come either from a string moved into new shared storage, or from a checked range over
 * storage that already exists.
 */
#include "text/TextSlice.h"

#include "common/Checked.h"
#include "common/Errors.h"

namespace kv::text {

// The length is read from string_, which is declared before length_ and so is already set.
TextSlice::TextSlice(std::u16string text)
    : string_(std::make_shared<const std::u16string>(std::move(text))),
      length_(CheckedNarrow<std::int32_t>(string_->size(), "text")) {}

TextSlice::TextSlice(std::shared_ptr<const std::u16string> string, std::int32_t start, std::int32_t length)
    : string_(std::move(string)), start_(start), length_(length) {
    std::size_t size = string_ ? string_->size() : 0;
    if (start < 0) throw ArgumentOutOfRangeException("start");
    // Neither operand is negative here, so the size_t sum cannot wrap. A null string counts as
    // size 0 and admits only start 0, length 0.
    if (length < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > size) {
        throw ArgumentOutOfRangeException("length");
    }
}

} // namespace kv::text
