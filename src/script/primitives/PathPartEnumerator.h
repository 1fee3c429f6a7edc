// Walks the '/'-separated parts of an entity path or query text.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::script {

// One part: a slice of the whole text, the offset just past the part and its separator, and whether it is the last.
struct PathPart {
    std::int32_t Start = 0;
    std::int32_t Length = 0;
    // Just past the part's separator; the whole length for the last part.
    std::int32_t End = 0;
    // True for the last part yielded, including a part followed only by a trailing '/'.
    bool IsLast = false;

    std::string_view Text(std::string_view whole) const noexcept {
        return whole.substr(static_cast<std::size_t>(Start), static_cast<std::size_t>(Length));
    }
};

// An empty text yields nothing; a text ending in '/' yields no empty last part.
class PathPartEnumerator {
public:
    explicit PathPartEnumerator(std::string_view text) noexcept : text_(text) {}

    bool MoveNext() noexcept {
        if (next_ >= text_.size()) return false;
        std::size_t start = next_;
        std::size_t slash = text_.find('/', start);
        std::size_t stop = slash == std::string_view::npos ? text_.size() : slash;
        next_ = slash == std::string_view::npos ? text_.size() : slash + 1;
        current_ = PathPart{static_cast<std::int32_t>(start), static_cast<std::int32_t>(stop - start),
                            static_cast<std::int32_t>(next_), next_ >= text_.size()};
        return true;
    }

    const PathPart& Current() const noexcept { return current_; }
    std::string_view CurrentText() const noexcept { return current_.Text(text_); }

private:
    std::string_view text_;
    std::size_t next_ = 0;
    PathPart current_{};
};

} // namespace kv::script
