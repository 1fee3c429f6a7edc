// Tokens of the script lexer: a span, a kind and flags. The text lives in the SourceText.
#pragma once

#include "script/syntax/TextSpan.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::script {

enum class SyntaxTokenKind : std::uint8_t {
    None, BadToken, MissingToken, IncludeDirective, Identifier, NumericLiteral, StringLiteralOrQuotedIdentifier,
    OpenBrace, CloseBrace, OpenParen, CloseParen, Comma, Dot, Colon, Semicolon, Equals, Plus, Minus, Asterisk, Slash,
    LessThan, GreaterThan, Exclamation, Ampersand, At, Dollar, Hash, Percent, Arrow, AtArrow, EqualsEquals, PlusPlus,
    MinusMinus, PlusEquals, MinusEquals, AsteriskEquals, SlashEquals, LessThanEquals, GreaterThanEquals,
    ExclamationEquals, BarBar, AmpersandAmpersand, ChapterKeyword, FunctionKeyword, SceneKeyword, CallSceneKeyword,
    CallChapterKeyword, NullKeyword, TrueKeyword, FalseKeyword, WhileKeyword, IfKeyword, ElseKeyword, SelectKeyword,
    CaseKeyword, BreakKeyword, ReturnKeyword, DialogueBlockStartTag, DialogueBlockEndTag, DialogueBlockIdentifier,
    Markup, MarkupBlankLine, EndOfFileToken,
};

namespace TokenFlags {
inline constexpr std::uint8_t None = 0;
inline constexpr std::uint8_t Quoted = 0x02;        // a string literal
inline constexpr std::uint8_t DollarSigil = 0x04;
inline constexpr std::uint8_t HashSigil = 0x08;
inline constexpr std::uint8_t DecimalPoint = 0x20;
inline constexpr std::uint8_t HexColor = 0x40;
} // namespace TokenFlags

// The enumerator name of a kind ("Identifier").
std::string_view ToString(SyntaxTokenKind kind);
// The fixed text of punctuation and keyword kinds ("->", "chapter"); empty for kinds without one.
std::u16string_view FixedText(SyntaxTokenKind kind);

struct SyntaxToken {
    TextSpan Span;
    SyntaxTokenKind Kind = SyntaxTokenKind::None;
    std::uint8_t Flags = TokenFlags::None;

    bool Has(std::uint8_t flag) const { return (Flags & flag) != 0; }
    bool operator==(const SyntaxToken&) const = default;
};

} // namespace kv::script
