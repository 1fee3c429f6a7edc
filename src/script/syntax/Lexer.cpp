/*
 * Splits script source into tokens, switching between code and dialogue text as it goes. Lex is
 * the entry point for one token: in dialogue it first tries LexDialogueToken, otherwise or on
 * failure it uses LexCodeToken, and the kind of the code token then pushes or pops a mode. The
 * scanners share pos_ and tokenStart_; the start must be set before scanning and pos_ must stand
 * at the token's end when Finish records the span. Malformed input is reported to the diagnostics
 * builder or becomes a BadToken, and scanning goes on.
 */
#include "script/syntax/Lexer.h"

#include "script/syntax/SourceText.h"
#include "script/syntax/StringInternTable.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace kv::script {

namespace {

using K = SyntaxTokenKind;

struct KeywordEntry {
    std::u16string_view Text;
    K Kind;
};

// Matching is exact, so each accepted spelling needs its own entry: "null", "Null" and "NULL" are
// keywords, "nULL" is an identifier.
constexpr KeywordEntry Keywords[] = {
    {u"chapter", K::ChapterKeyword}, {u"function", K::FunctionKeyword}, {u"scene", K::SceneKeyword},
    {u"call_scene", K::CallSceneKeyword}, {u"call_chapter", K::CallChapterKeyword},
    {u"null", K::NullKeyword}, {u"Null", K::NullKeyword}, {u"NULL", K::NullKeyword},
    {u"true", K::TrueKeyword}, {u"True", K::TrueKeyword}, {u"TRUE", K::TrueKeyword}, {u"ture", K::TrueKeyword},
    {u"false", K::FalseKeyword}, {u"False", K::FalseKeyword}, {u"FALSE", K::FalseKeyword},
    {u"while", K::WhileKeyword}, {u"if", K::IfKeyword}, {u"else", K::ElseKeyword}, {u"select", K::SelectKeyword},
    {u"case", K::CaseKeyword}, {u"break", K::BreakKeyword}, {u"return", K::ReturnKeyword},
};

// Open addressing by the identifier hash; the text is compared after a hash match.
struct KeywordTable {
    // A null Entry marks a free slot and is what ends a search.
    struct Slot {
        std::uint32_t Hash = 0;
        const KeywordEntry* Entry = nullptr;
    };
    // Must be a power of two, because Size - 1 serves as the bit mask, and must stay above the
    // number of keywords: without a free slot, a search for an absent word would never end.
    static constexpr std::size_t Size = 64;
    std::array<Slot, Size> Slots{};

    // A taken slot sends the entry to the next one, wrapping from 63 to 0. Find walks the same
    // sequence, so the two loops must keep the same step.
    KeywordTable() {
        for (const auto& k : Keywords) {
            std::uint32_t h = IdentifierHash(k.Text);
            std::size_t i = h & (Size - 1);
            while (Slots[i].Entry) i = (i + 1) & (Size - 1);
            Slots[i] = {h, &k};
        }
    }
    const KeywordEntry* Find(std::u16string_view text) const {
        std::uint32_t h = IdentifierHash(text);
        for (std::size_t i = h & (Size - 1); Slots[i].Entry; i = (i + 1) & (Size - 1))
            if (Slots[i].Hash == h && Slots[i].Entry->Text == text) return Slots[i].Entry;
        return nullptr;
    }
};

const KeywordTable& KeywordsByHash() {
    // Built on the first call and shared from then on; C++ guarantees that this initialization
    // runs once even with several threads.
    static const KeywordTable table;
    return table;
}

bool IsMarkupWhitespace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == 0x3000; }

// The characters that the dialogue scan stops at: a code block, a tag, a line break or a comment.
bool IsMarkupStop(char16_t c) { return c <= u'{' && (c == u'{' || c == u'<' || c == u'\n' || c == u'\r' || c == u'/'); }

} // namespace

// diagnostics_ points into this object's own builder, so ownDiagnostics_ has to be initialized
// first.
Lexer::Lexer(const SourceText& source)
    : TextScanner(source.Text()), ownDiagnostics_(std::in_place), diagnostics_(&*ownDiagnostics_) {}

// The builder is borrowed and must outlive the lexer.
Lexer::Lexer(const SourceText& source, DiagnosticBuilder& diagnostics)
    : TextScanner(source.Text()), diagnostics_(&diagnostics) {}

bool Lexer::IsLetter(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    // ICU judges a single UTF-16 unit here, so half of a surrogate pair is not a letter.
    return u_isalpha(static_cast<UChar32>(c));
}

// Works by exclusion: a character not listed here belongs to an identifier, including digits, '_',
// '[' and non-ASCII text. An index outside the text gives false, which is what stops
// ScanIdentifier at the end.
bool Lexer::IsIdentifierCharacter(std::u16string_view text, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= text.size()) return false;
    switch (text[static_cast<std::size_t>(index)]) {
    case u'\t': case u'\n': case u'\r': case u' ':
    case u'!': case u'"': case u'#': case u'$': case u'%': case u'&':
    case u'(': case u')': case u'*': case u'+': case u',': case u'.': case u'/':
    case u':': case u';': case u'<': case u'=': case u'>': case u'@':
    case u'{': case u'|': case u'}':
        return false;
    case u'-':
        // A hyphen joins only when a letter follows: "a-b" is one identifier, while "a-1" and
        // "a->b" end before the hyphen.
        return static_cast<std::size_t>(index) + 1 < text.size() && IsLetter(text[static_cast<std::size_t>(index) + 1]);
    default:
        return true;
    }
}

std::optional<SyntaxTokenKind> Lexer::LookupKeyword(std::u16string_view text) {
    if (const KeywordEntry* e = KeywordsByHash().Find(text)) return e->Kind;
    return std::nullopt;
}

std::int32_t Lexer::ScanIdentifier(std::int32_t index) const {
    while (IsIdentifierChar(index)) ++index;
    return index;
}

void Lexer::Finish(SyntaxToken& token, SyntaxTokenKind kind, std::uint8_t flags) {
    token.Span = TextSpan::FromBounds(tokenStart_, pos_);
    token.Kind = kind;
    token.Flags = flags;
}

void Lexer::Lex(SyntaxToken& token) {
    // '{' and "</pre>" go straight to the code lexer even in dialogue, because their tokens change
    // the mode below.
    if (Mode() == LexingMode::DialogueBlock && Peek() != '{' && !MatchesIgnoreCase(pos_, u"</pre>")) {
        // Dialogue tokens return before the trivia step, since blanks and slashes after them may
        // be dialogue text.
        if (LexDialogueToken(token)) return;
    }
    LexCodeToken(token);

    bool poppedNormal = false;
    switch (token.Kind) {
    case K::OpenBrace: modes_.push_back(LexingMode::Normal); break;
    case K::CloseBrace:
        // A stray closing brace finds an empty stack and pops nothing. Whether the popped mode was
        // Normal is noted before the pop, as it shows that a code block has ended.
        if (!modes_.empty()) {
            poppedNormal = modes_.back() == LexingMode::Normal;
            modes_.pop_back();
        }
        break;
    case K::DialogueBlockStartTag: modes_.push_back(LexingMode::DialogueBlock); break;
    case K::DialogueBlockEndTag:
        if (!modes_.empty()) modes_.pop_back();
        break;
    default: break;
    }

    if (poppedNormal && Mode() == LexingMode::DialogueBlock) {
        // Back in dialogue text: eat the line end after '}', but keep a blank line for its own token.
        std::int32_t end;
        if (CountLineBreaks(pos_, &end) != 2) pos_ = end;
    } else {
        // This also runs after a dialogue start tag, so blanks and comments directly behind the
        // tag don't reach the first dialogue token.
        SkipTrivia();
    }
}

std::vector<SyntaxToken> Lexer::LexAll() {
    std::vector<SyntaxToken> tokens;
    // An estimate of one token per six characters, at least 32; it saves reallocations and doesn't
    // limit the count.
    tokens.reserve(std::max<std::size_t>(32, text_.size() / 6));
    SyntaxToken t;
    do {
        Lex(t);
        // The end token is stored as well, so the list is never empty and a reader can stop on it.
        tokens.push_back(t);
    } while (t.Kind != K::EndOfFileToken);
    return tokens;
}

// Line comments start with "//" but also with "..", ".//" or ">//". Because trivia is skipped
// before a code token is read, such a '.' or '>' never becomes a token of its own.
void Lexer::SkipTrivia() {
    for (;;) {
        int c = Peek();
        if (IsWhitespace(c)) {
            ++pos_;
        } else if ((c == '/' && Peek(1) == '/') || (c == '.' && Peek(1) == '.') ||
                   ((c == '.' || c == '>') && Peek(1) == '/' && Peek(2) == '/')) {
            SkipToEndOfLine();
        } else if (c == '/' && Peek(1) == '*') {
            const std::int32_t start = pos_;
            std::int32_t p = pos_ + 2;
            bool quoted = false;
            for (;;) {
                int d = PeekAt(p);
                if (d == EndOfText) {
                    // The zero-length span marks where the comment opened, not the end of the text
                    // where the problem shows up.
                    diagnostics_->Add(DiagnosticCode::UnterminatedBlockComment, TextSpan(start, 0));
                    pos_ = p;
                    break;
                }
                if (d == '"') {
                    quoted = !quoted;
                } else if (!quoted && d == '*' && PeekAt(p + 1) == '/') {
                    pos_ = p + 2;
                    break;
                }
                ++p;
            }
        } else {
            return;
        }
    }
}

// Returns false when just blanks precede a code token or the end of text; pos_ has then moved past
// them and LexCodeToken continues from there. The caller must not treat false as an error.
bool Lexer::LexDialogueToken(SyntaxToken& token) {
    tokenStart_ = pos_;
    int c = Peek();
    if (c == EndOfText) {
        Finish(token, K::EndOfFileToken);
        return true;
    }
    if (IsLineBreak(c)) {
        int count = CountLineBreaks(pos_, &pos_);
        Finish(token, count == 2 ? K::MarkupBlankLine : K::None);
        return true;
    }
    // A bracket counts as an identifier only at the start of a token. The text scan below doesn't
    // stop at '[', so one in mid-line stays text.
    if (c == '[') {
        std::int32_t p = pos_ + 1;
        while (PeekAt(p) != EndOfText && !IsLineBreak(PeekAt(p)) && PeekAt(p) != ']') ++p;
        if (PeekAt(p) == ']') {
            pos_ = p + 1;
        } else {
            diagnostics_->Add(DiagnosticCode::DialogueBlockIdentifierNotClosed, TextSpan(tokenStart_, 0));
            pos_ = p;
        }
        Finish(token, K::DialogueBlockIdentifier);
        // Lex returns early for dialogue tokens, so the trivia behind the identifier has to be
        // skipped here.
        SkipTrivia();
        return true;
    }

    // Counts "<pre>" pairs nested in the text. They stay part of the markup, and only a "</pre>"
    // at depth 0 ends the token. A '{' ends it at any depth.
    int depth = 0;
    bool blankLine = false;
    const char16_t* const text = text_.data();
    const std::int32_t length = Length();
    while (!AtEnd()) {
        // Most of a line is plain text: run over it before looking at what ends or changes the token.
        while (pos_ < length && !IsMarkupStop(text[pos_])) ++pos_;
        if (AtEnd()) break;
        c = Peek();
        if (c == '{') break;
        if (c == '<' && MatchesIgnoreCase(pos_, u"</pre>")) {
            if (depth == 0) break;
            --depth;
            pos_ += 6;
            continue;
        }
        if (c == '<' && MatchesIgnoreCase(pos_, u"<pre>")) {
            ++depth;
            pos_ += 5;
            continue;
        }
        if (IsLineBreak(c)) {
            std::int32_t n = LineBreakLength(pos_);
            // One line break is part of the text, two in a row end it before the first.
            // "a\nb\n\nc" gives the markup "a\nb", and the next call starts at the blank line.
            if (LineBreakLength(pos_ + n) != 0) {
                blankLine = true;
                break;
            }
            pos_ += n;
            continue;
        }
        // The comment is passed over without ending the token, so it lies inside the span. Its
        // line break is consumed with it and doesn't count toward a blank line. Within a nested
        // "<pre>" the slashes are plain text.
        if (depth == 0 && c == '/' && Peek(1) == '/') {
            SkipToEndOfLine();
            ConsumeLineBreak();
            continue;
        }
        // A stop character that began nothing special, such as a lone '<' or '/', is ordinary
        // text; without this step the loop would stay on it.
        ++pos_;
    }

    auto markup = text_.substr(static_cast<std::size_t>(tokenStart_), static_cast<std::size_t>(pos_ - tokenStart_));
    // An empty range passes this test too. When a blank line ended the scan, pos_ already stands
    // on a line break, so the repeated call leaves through its line-break branch.
    if (std::all_of(markup.begin(), markup.end(), IsMarkupWhitespace)) {
        // Blanks before a blank line are dropped so that the blank line and the dialogue after it stay dialogue;
        // before '{', "</pre>" or the end of text the code token takes over.
        if (blankLine) return LexDialogueToken(token);
        return false;
    }
    Finish(token, K::Markup);
    return true;
}

// Longer operators are tried before their prefixes, otherwise "!=" would split into '!' and '='.
// Each path either moves pos_ forward or yields the end token, which LexAll needs in order to
// finish.
void Lexer::LexCodeToken(SyntaxToken& token) {
    SkipTrivia();
    tokenStart_ = pos_;
    const int c = Peek();
    const int n1 = Peek(1);
    switch (c) {
    case EndOfText: Finish(token, K::EndOfFileToken); return;
    case '{': Single(token, K::OpenBrace, 1); return;
    case '}': Single(token, K::CloseBrace, 1); return;
    case '(': Single(token, K::OpenParen, 1); return;
    case ')': Single(token, K::CloseParen, 1); return;
    case ',': Single(token, K::Comma, 1); return;
    case '.': Single(token, K::Dot, 1); return;
    case ':': Single(token, K::Colon, 1); return;
    case ';': Single(token, K::Semicolon, 1); return;
    case '%': Single(token, K::Percent, 1); return;
    case '!': n1 == '=' ? Single(token, K::ExclamationEquals, 2) : Single(token, K::Exclamation, 1); return;
    case '&': n1 == '&' ? Single(token, K::AmpersandAmpersand, 2) : Single(token, K::Ampersand, 1); return;
    case '*': n1 == '=' ? Single(token, K::AsteriskEquals, 2) : Single(token, K::Asterisk, 1); return;
    case '+':
        if (n1 == '=') Single(token, K::PlusEquals, 2);
        else if (n1 == '+') Single(token, K::PlusPlus, 2);
        else Single(token, K::Plus, 1);
        return;
    case '-':
        if (n1 == '=') Single(token, K::MinusEquals, 2);
        else if (n1 == '-') Single(token, K::MinusMinus, 2);
        else if (n1 == '>') Single(token, K::Arrow, 2);
        else Single(token, K::Minus, 1);
        return;
    case '/': n1 == '=' ? Single(token, K::SlashEquals, 2) : Single(token, K::Slash, 1); return;
    case '=': n1 == '=' ? Single(token, K::EqualsEquals, 2) : Single(token, K::Equals, 1); return;
    case '>': n1 == '=' ? Single(token, K::GreaterThanEquals, 2) : Single(token, K::GreaterThan, 1); return;
    case '@': (n1 == '-' && Peek(2) == '>') ? Single(token, K::AtArrow, 3) : Single(token, K::At, 1); return;
    // A single '|' has no kind of its own; it becomes a one-character None token so that scanning
    // moves on.
    case '|': n1 == '|' ? Single(token, K::BarBar, 2) : Single(token, K::None, 1); return;
    case '<':
        if (MatchesIgnoreCase(pos_ + 1, u"/pre>")) {
            Single(token, K::DialogueBlockEndTag, 6);
        } else if (n1 == '=') {
            Single(token, K::LessThanEquals, 2);
        } else if (MatchesIgnoreCase(pos_ + 1, u"pre ")) {
            // The start tag needs a space after "pre", so "<pre>" in code is a less-than sign
            // followed by other tokens. The scan starts just past "<pre " and looks for '>' on the
            // same line.
            std::int32_t p = pos_ + 5;
            while (PeekAt(p) != EndOfText && !IsLineBreak(PeekAt(p)) && PeekAt(p) != '>') ++p;
            if (PeekAt(p) == '>') {
                pos_ = p + 1;
            } else {
                // An unclosed tag is reported but still yields a start tag, so Lex enters dialogue
                // mode either way.
                diagnostics_->Add(DiagnosticCode::DialogueBlockStartTagNotClosed, TextSpan(tokenStart_, 0));
                pos_ = p;
            }
            Finish(token, K::DialogueBlockStartTag);
        } else {
            Single(token, K::LessThan, 1);
        }
        return;
    case '#':
        // The check of the next character keeps "#includes" from being cut into a directive and a
        // leftover 's'.
        if (Matches(pos_, u"#include") && !IsIdentifierChar(pos_ + 8)) {
            Single(token, K::IncludeDirective, 8);
            return;
        }
        {
            // Exactly six hexadecimal digits form a colour: "#FF8000" is a number, while
            // "#FF80001" and "#abc" become identifiers. This must come before the identifier test,
            // which would also accept a colour that starts with a letter.
            std::int32_t p = pos_ + 1;
            while (p < pos_ + 7 && IsHexDigit(PeekAt(p))) ++p;
            if (p == pos_ + 7 && !IsIdentifierChar(p)) {
                pos_ = p;
                Finish(token, K::NumericLiteral, TokenFlags::HexColor);
                return;
            }
        }
        if (IsIdentifierStart(pos_ + 1)) {
            // tokenStart_ stays on the sigil, so the span includes it; a reader of the name has to
            // skip one character.
            pos_ = ScanIdentifier(pos_ + 1);
            Finish(token, K::Identifier, TokenFlags::HashSigil);
        } else {
            Single(token, K::Hash, 1);
        }
        return;
    case '$':
        if (IsIdentifierStart(pos_ + 1)) {
            pos_ = ScanIdentifier(pos_ + 1);
            Finish(token, K::Identifier, TokenFlags::DollarSigil);
        } else {
            Single(token, K::Dollar, 1);
        }
        return;
    case '"': LexString(token); return;
    default: break;
    }
    if (IsDigit(c)) {
        LexNumber(token);
        return;
    }
    if (IsIdentifierStart(pos_)) {
        pos_ = ScanIdentifier(pos_);
        auto text = text_.substr(static_cast<std::size_t>(tokenStart_), static_cast<std::size_t>(pos_ - tokenStart_));
        // The lookup sees the whole scanned name, so "iffy" is not taken for "if".
        Finish(token, LookupKeyword(text).value_or(K::Identifier));
        return;
    }
    // A character that starts no token takes the rest of its line with it, giving one BadToken
    // instead of one per character.
    SkipToEndOfLine();
    Finish(token, K::BadToken);
}

// There are no escapes: the next quote ends the literal, even after a backslash, and line breaks
// may lie inside. The span includes the quotes.
void Lexer::LexString(SyntaxToken& token) {
    const std::int32_t contentStart = pos_ + 1;
    std::int32_t p = contentStart;
    while (PeekAt(p) != EndOfText && PeekAt(p) != '"') ++p;
    const std::int32_t contentEnd = p;
    if (PeekAt(p) == '"') {
        pos_ = p + 1;
    } else {
        diagnostics_->Add(DiagnosticCode::UnterminatedStringLiteral, TextSpan(tokenStart_, 0));
        pos_ = p;
    }
    std::uint8_t flags = TokenFlags::Quoted;
    const int first = PeekAt(contentStart);
    // A literal holding just "$" or "#" is plain text, so it gets no sigil flag. In an empty
    // literal first is the closing quote, which matches neither.
    if (contentEnd - contentStart != 1) {
        if (first == '$') flags |= TokenFlags::DollarSigil;
        else if (first == '#') flags |= TokenFlags::HashSigil;
    }
    K kind = K::StringLiteralOrQuotedIdentifier;
    if (first != '$' && first != '#' && first != '@') {
        auto content = text_.substr(static_cast<std::size_t>(contentStart), static_cast<std::size_t>(contentEnd - contentStart));
        auto keyword = LookupKeyword(content);
        // Only the null and boolean words keep their meaning in quotes; "if" in quotes remains a
        // string. The Quoted flag still tells such a literal from the bare keyword.
        if (keyword == K::NullKeyword || keyword == K::TrueKeyword || keyword == K::FalseKeyword) kind = *keyword;
    }
    Finish(token, kind, flags);
}

void Lexer::LexNumber(SyntaxToken& token) {
    std::int32_t p = pos_;
    int dots = 0;
    // Takes all digits and dots together, so "1.2.3" is one malformed number instead of several
    // tokens.
    while (IsDigit(PeekAt(p)) || PeekAt(p) == '.') {
        if (PeekAt(p) == '.') ++dots;
        ++p;
    }
    if (IsIdentifierChar(p)) {
        // Not a number after all ("1abc"); no token fits here.
        SkipToEndOfLine();
        Finish(token, K::BadToken);
        return;
    }
    pos_ = p;
    // The token is finished before its value is checked, so a malformed number is still a
    // NumericLiteral and the diagnostic can use its span.
    Finish(token, K::NumericLiteral, dots > 0 ? TokenFlags::DecimalPoint : TokenFlags::None);
    if (!ParseNumber(text_.substr(static_cast<std::size_t>(tokenStart_), static_cast<std::size_t>(p - tokenStart_)),
                     dots > 0))
        diagnostics_->Add(DiagnosticCode::MalformedNumber, token.Span);
}

std::optional<float> Lexer::ParseNumber(std::u16string_view digits, bool decimal) {
    // Only ASCII digits and '.' reach here.
    std::string ascii(digits.begin(), digits.end());
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    if (decimal) {
        // Exactly one dot is allowed, so "1.2.3" gives no value.
        if (std::count(ascii.begin(), ascii.end(), '.') != 1) return std::nullopt;
        float value = 0;
        auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
        if (ec != std::errc() || ptr != last) return std::nullopt;
        return value;
    }
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Integers must fit in 32 signed bits: 2147483647 passes, 2147483648 gives no value. Comparing
    // ptr with last also refuses input that was parsed only in part.
    if (ec != std::errc() || ptr != last) return std::nullopt;
    // A float holds integers exactly up to 16777216; beyond that they may round, as 16777217
    // becomes 16777216.
    return static_cast<float>(value);
}

} // namespace kv::script
