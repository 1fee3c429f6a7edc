/*
 * Implements the look-ahead and skipping steps on top of PeekAt. Comparisons and counts leave the
 * position alone, while ConsumeLineBreak and the two Skip methods advance it.
 */
#include "script/syntax/TextScanner.h"

#include "common/AsciiCase.h"

namespace kv::script {

bool TextScanner::MatchesIgnoreCase(std::int32_t index, std::u16string_view literal) const {
    if (index < 0 || static_cast<std::size_t>(Length() - index) < literal.size()) return false;
    for (std::size_t i = 0; i < literal.size(); ++i)
        if (AsciiLower(text_[static_cast<std::size_t>(index) + i]) != AsciiLower(literal[i])) return false;
    return true;
}

bool TextScanner::Matches(std::int32_t index, std::u16string_view literal) const {
    if (index < 0 || static_cast<std::size_t>(Length() - index) < literal.size()) return false;
    return text_.substr(static_cast<std::size_t>(index), literal.size()) == literal;
}

std::int32_t TextScanner::LineBreakLength(std::int32_t index) const {
    int c = PeekAt(index);
    // A '\r' that ends the text peeks EndOfText next, so it counts as a break of length 1.
    if (c == '\r') return PeekAt(index + 1) == '\n' ? 2 : 1;
    return c == '\n' ? 1 : 0;
}

bool TextScanner::ConsumeLineBreak() {
    std::int32_t n = LineBreakLength(pos_);
    pos_ += n;
    return n != 0;
}

// For "\r\n\n\r" the steps are 2, 1 and 1, giving a count of 3 and an end four units further on.
int TextScanner::CountLineBreaks(std::int32_t index, std::int32_t* end) const {
    int count = 0;
    for (std::int32_t n; (n = LineBreakLength(index)) != 0; index += n) ++count;
    if (end) *end = index;
    return count;
}

// Line breaks count as white space here, and EndOfText does not, which ends the loop.
void TextScanner::SkipWhitespace() {
    while (IsWhitespace(Peek())) ++pos_;
}

void TextScanner::SkipToEndOfLine() {
    while (!AtEnd() && !IsLineBreak(Peek())) ++pos_;
}

} // namespace kv::script
