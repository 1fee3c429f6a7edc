// A slice (string, start, length) of a shared immutable UTF-16 string: runs keep their text without copying it again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv::text {

class TextSlice {
public:
    TextSlice() = default;
    // The whole of `text`.
    explicit TextSlice(std::u16string text);
    // Characters [start, start + length) of `string`; a range outside it is an ArgumentOutOfRangeException.
    TextSlice(std::shared_ptr<const std::u16string> string, std::int32_t start, std::int32_t length);

    const std::shared_ptr<const std::u16string>& String() const noexcept { return string_; }
    std::int32_t Start() const noexcept { return start_; }
    std::int32_t Length() const noexcept { return length_; }
    bool IsEmpty() const noexcept { return length_ == 0; }
    std::u16string_view View() const noexcept {
        return string_ ? std::u16string_view(*string_).substr(static_cast<std::size_t>(start_), static_cast<std::size_t>(length_))
                       : std::u16string_view();
    }

    // Slices are equal when their characters are.
    friend bool operator==(const TextSlice& a, const TextSlice& b) noexcept { return a.View() == b.View(); }

private:
    std::shared_ptr<const std::u16string> string_;
    std::int32_t start_ = 0;
    std::int32_t length_ = 0;
};

} // namespace kv::text
