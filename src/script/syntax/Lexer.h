// Cuts the text of one script source into tokens. Two modes on a stack: Normal for code and DialogueBlock for the
// text between "<pre ...>" and "</pre>", where markup tokens are produced. Problems become diagnostics; lexing
// never stops.
#pragma once

#include "script/syntax/Diagnostic.h"
#include "script/syntax/SyntaxToken.h"
#include "script/syntax/TextScanner.h"

#include <optional>
#include <vector>

namespace kv::script {

class SourceText;

enum class LexingMode : std::uint8_t { Normal = 0, DialogueBlock = 1 };

class Lexer : public TextScanner {
public:
    explicit Lexer(const SourceText& source);
    Lexer(const SourceText& source, DiagnosticBuilder& diagnostics);
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    // The next token; after EndOfFileToken every call yields EndOfFileToken again.
    void Lex(SyntaxToken& token);
    SyntaxToken Lex() {
        SyntaxToken t;
        Lex(t);
        return t;
    }
    // Every token up to and including EndOfFileToken.
    std::vector<SyntaxToken> LexAll();

    LexingMode Mode() const { return modes_.empty() ? LexingMode::Normal : modes_.back(); }
    DiagnosticBuilder& Diagnostics() { return *diagnostics_; }

    // Identifier characters: everything but blanks, the end of text and ! " # $ % & ( ) * + , . / : ; < = > @ { | };
    // '-' counts only before a letter.
    static bool IsIdentifierCharacter(std::u16string_view text, std::int32_t index);
    static bool IsLetter(char16_t c);
    // The keyword kind of an exact spelling, if any.
    static std::optional<SyntaxTokenKind> LookupKeyword(std::u16string_view text);
    // The value of a run of ASCII digits and '.': a decimal number when `decimal`, else a 32-bit integer; no value
    // when it does not parse (diagnostic 5).
    static std::optional<float> ParseNumber(std::u16string_view digits, bool decimal);

private:
    bool IsIdentifierChar(std::int32_t index) const { return IsIdentifierCharacter(text_, index); }
    bool IsIdentifierStart(std::int32_t index) const { return IsIdentifierChar(index) && !IsDigit(PeekAt(index)); }
    std::int32_t ScanIdentifier(std::int32_t index) const;

    void SkipTrivia();
    bool LexDialogueToken(SyntaxToken& token);
    void LexCodeToken(SyntaxToken& token);
    void LexString(SyntaxToken& token);
    void LexNumber(SyntaxToken& token);
    void Finish(SyntaxToken& token, SyntaxTokenKind kind, std::uint8_t flags = TokenFlags::None);
    void Single(SyntaxToken& token, SyntaxTokenKind kind, std::int32_t length) {
        pos_ += length;
        Finish(token, kind);
    }

    std::optional<DiagnosticBuilder> ownDiagnostics_;
    DiagnosticBuilder* diagnostics_;
    std::vector<LexingMode> modes_;
};

} // namespace kv::script
