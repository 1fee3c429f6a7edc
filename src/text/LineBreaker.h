// Line-break opportunities of a UTF-16 text by the Unicode line breaking rules in pair-table form: every code point
// has a class, and a state machine over states x classes says before which characters a line may or must break.
#pragma once

#include "text/LineBreak.h"

#include <cstdint>
#include <string_view>

namespace kv::text {

// The Line_Break classes, numbered as the tables store them.
enum class LineBreakClass : std::uint8_t {
    XX, AI, AL, B2, BA, BB, BK, CB, CL, CM, CR, EX, GL, HY, ID, IN, IS, LF, NS, NU, OP, PO,
    PR, QU, SA, SG, SP, SY, ZW, NL, WJ, H2, H3, JL, JT, JV, CP, CJ, HL, RI, EB, EM, ZWJ,
};

// Iterates the breaks of a text: MoveNext() then Current(). The text must outlive the breaker.
// A break before the first character is never reported; the end of the text always is (at 0 for an empty text).
class LineBreaker {
public:
    explicit LineBreaker(std::u16string_view text) : text_(text) {}

    // The class of a code point; above U+10FFFF an IndexOutOfRangeException.
    static LineBreakClass GetBreakClass(char32_t codePoint);

    bool MoveNext();
    const LineBreak& Current() const noexcept { return current_; }

private:
    char32_t ReadCodePoint();

    std::u16string_view text_;
    std::size_t offset_ = 0;       // UTF-16 units read
    std::int32_t position_ = 0;    // code points read
    std::uint8_t state_ = 0;
    bool started_ = false;
    bool done_ = false;
    LineBreak current_{};
};

} // namespace kv::text
