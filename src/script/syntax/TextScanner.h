// The scanning state shared by the lexer and the markup parser: the text, the position and small look-ahead helpers.
// Every look-ahead is bounds-checked: past the end it reads as EndOfText.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::script {

class TextScanner {
public:
    static constexpr int EndOfText = -1;

    explicit TextScanner(std::u16string_view text) : text_(text) {}

    std::u16string_view Text() const { return text_; }
    std::int32_t Position() const { return pos_; }
    std::int32_t Length() const { return static_cast<std::int32_t>(text_.size()); }
    bool AtEnd() const { return pos_ >= Length(); }

protected:
    int PeekAt(std::int32_t index) const {
        return index >= 0 && index < Length() ? static_cast<int>(text_[static_cast<std::size_t>(index)]) : EndOfText;
    }
    int Peek(std::int32_t offset = 0) const { return PeekAt(pos_ + offset); }

    // Whether the text at index reads `literal`, ASCII letters compared without regard to case.
    bool MatchesIgnoreCase(std::int32_t index, std::u16string_view literal) const;
    bool Matches(std::int32_t index, std::u16string_view literal) const;

    static bool IsLineBreak(int c) { return c == '\r' || c == '\n'; }
    static bool IsWhitespace(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == 0x3000; }
    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
    static bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    // The length of the line break at index: 2 for "\r\n", 1 for a lone '\r' or '\n', else 0.
    std::int32_t LineBreakLength(std::int32_t index) const;
    // Consumes one line break at the position; false when none stands there.
    bool ConsumeLineBreak();
    // Counts the consecutive line breaks at index.
    int CountLineBreaks(std::int32_t index, std::int32_t* end = nullptr) const;
    void SkipWhitespace();
    // Moves to the next line break (not consuming it) or the end.
    void SkipToEndOfLine();

    std::u16string_view text_;
    std::int32_t pos_ = 0;
    std::int32_t tokenStart_ = 0;
};

} // namespace kv::script
