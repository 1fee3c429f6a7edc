/*
 * Pins the token stream of the lexer, in plain code as well as inside dialogue blocks, where text
 * becomes markup until a brace switches back to code. Two tables run through one parameterized
 * test that compares tokens, written as kind and text, and then the diagnostic codes. The
 * remaining tests drive a Lexer directly or look at spans, because flags, positions, keyword
 * lookup and the behaviour at the end of the text do not show in those strings.
 */
#include "SyntaxTestHelpers.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using testing::Codes;
using testing::LexToStrings;
using Tokens = std::vector<std::string>;

// The diagnostics default to an empty list, so a row that leaves them out still asserts that the
// lexer reported nothing.
struct LexCase {
    const char* name;
    const char* input;
    Tokens tokens;
    std::vector<int> diagnostics = {};
};

class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, Tokens) {
    const LexCase& c = GetParam();
    std::vector<Diagnostic> diagnostics;
    EXPECT_EQ(LexToStrings(c.input, &diagnostics), c.tokens);
    EXPECT_EQ(Codes(diagnostics), c.diagnostics);
}

const LexCase CodeCases[] = {
    {"QuotedKeywords", R"("true" "@true" "$x" "Null" "ture")",
     {"TrueKeyword <\"true\">", "StringLiteralOrQuotedIdentifier <\"@true\">", "StringLiteralOrQuotedIdentifier <\"$x\">",
      "NullKeyword <\"Null\">", "TrueKeyword <\"ture\">"}},
    {"BadNumberToEndOfLine", "1abc d e\nx", {"BadToken <1abc d e>", "Identifier <x>"}},
    {"Numbers", "1.5 #FF8000 42", {"NumericLiteral <1.5>", "NumericLiteral <#FF8000>", "NumericLiteral <42>"}},
    {"MalformedNumbers", "1.2.3 99999999999", {"NumericLiteral <1.2.3>", "NumericLiteral <99999999999>"}, {5, 5}},
    {"HyphenBeforeLetter", "a-b a -b a-1",
     {"Identifier <a-b>", "Identifier <a>", "Minus <->", "Identifier <b>", "Identifier <a>", "Minus <->",
      "NumericLiteral <1>"}},
    {"CommentStarters", "a .. text\nb >// text\nc .// x\nd // y\ne /* \"*/\" */ f",
     {"Identifier <a>", "Identifier <b>", "Identifier <c>", "Identifier <d>", "Identifier <e>", "Identifier <f>"}},
    {"UnterminatedComment", "a /* never", {"Identifier <a>"}, {2}},
    {"UnterminatedString", "x \"abc", {"Identifier <x>", "StringLiteralOrQuotedIdentifier <\"abc>"}, {0}},
    {"StringSpansLines", "\"a\nb\"", {"StringLiteralOrQuotedIdentifier <\"a\nb\">"}},
    {"Punctuation", "{}(),.:;% ! != & && * *= + += ++ - -= -- -> / /= = == > >= @ @-> || < <= |",
     {"OpenBrace <{>", "CloseBrace <}>", "OpenParen <(>", "CloseParen <)>", "Comma <,>", "Dot <.>", "Colon <:>",
      "Semicolon <;>", "Percent <%>", "Exclamation <!>", "ExclamationEquals <!=>", "Ampersand <&>",
      "AmpersandAmpersand <&&>", "Asterisk <*>", "AsteriskEquals <*=>", "Plus <+>", "PlusEquals <+=>",
      "PlusPlus <++>", "Minus <->", "MinusEquals <-=>", "MinusMinus <-->", "Arrow <->>", "Slash </>",
      "SlashEquals </=>", "Equals <=>", "EqualsEquals <==>", "GreaterThan <>>", "GreaterThanEquals <>=>",
      "At <@>", "AtArrow <@->>", "BarBar <||>", "LessThan <<>", "LessThanEquals <<=>", "None <|>"}},
    {"Keywords", "chapter function scene call_scene call_chapter null NULL True FALSE while if else select case break return Chapter",
     {"ChapterKeyword <chapter>", "FunctionKeyword <function>", "SceneKeyword <scene>", "CallSceneKeyword <call_scene>",
      "CallChapterKeyword <call_chapter>", "NullKeyword <null>", "NullKeyword <NULL>", "TrueKeyword <True>",
      "FalseKeyword <FALSE>", "WhileKeyword <while>", "IfKeyword <if>", "ElseKeyword <else>",
      "SelectKeyword <select>", "CaseKeyword <case>", "BreakKeyword <break>", "ReturnKeyword <return>",
      "Identifier <Chapter>"}},
    {"Sigils", "$a #b $ # #12 #123abc", {"Identifier <$a>", "Identifier <#b>", "Dollar <$>", "Hash <#>", "Hash <#>",
                                          "NumericLiteral <12>", "NumericLiteral <#123abc>"}},
    {"SevenHexDigitsAreAName", "#FF80001", {"Identifier <#FF80001>"}},
    {"IncludeNeedsABoundary", "#include \"a\" #includeDone",
     {"IncludeDirective <#include>", "StringLiteralOrQuotedIdentifier <\"a\">", "Identifier <#includeDone>"}},
    {"FullWidthDigitsAreIdentifierCharacters", "１２ a１", {"Identifier <１２>", "Identifier <a１>"}},
    // U+3000 is trivia between tokens but an identifier character inside one.
    {"IdeographicSpace", "; \u3000b a\u3000b", {"Semicolon <;>", "Identifier <b>", "Identifier <a\u3000b>"}},
    {"EndTagInNormalModeIsSafe", "</pre> </PRE> x", {"DialogueBlockEndTag <</pre>>", "DialogueBlockEndTag <</PRE>>", "Identifier <x>"}},
    {"StartTagWithoutClose", "<pre box\nx", {"DialogueBlockStartTag <<pre box>", "Markup <x>"}, {3}},
};
// The case name becomes part of the test name, so it must be unique within its table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Code, LexerTable, ::testing::ValuesIn(CodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The number of line breaks decides the token: one stays in the markup or is dropped after a
// closing brace, two give MarkupBlankLine, three give a None token. A "\r\n" counts as one break.
// Inner pre tags are paired, so in "a <PRE>x</pre> b</pre>" only the second end tag closes the
// block. Markup keeps comments as text, since they are not removed at this level.
const LexCase DialogueCases[] = {
    {"BlankLineSplitsMarkup", "<pre b>[n]\ntext\n\nmore\n</pre>",
     {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[n]>", "Markup <text>", "MarkupBlankLine <\n\n>",
      "Markup <more\n>", "DialogueBlockEndTag <</pre>>"}},
    {"ThreeLineBreaksAreNone", "<pre b>[n]\na\n\n\nb</pre>",
     {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[n]>", "Markup <a>", "None <\n\n\n>", "Markup <b>",
      "DialogueBlockEndTag <</pre>>"}},
    {"CodeInsideDialogue", "<pre b>[n]\nHi\n{ $a = 1; }\nBye</pre>",
     {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[n]>", "Markup <Hi\n>", "OpenBrace <{>",
      "Identifier <$a>", "Equals <=>", "NumericLiteral <1>", "Semicolon <;>", "CloseBrace <}>", "Markup <Bye>",
      "DialogueBlockEndTag <</pre>>"}},
    {"BlankLineAfterCloseBraceKept", "<pre b>[n]\n{ x(); }\n\nBye</pre>",
     {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[n]>", "OpenBrace <{>", "Identifier <x>",
      "OpenParen <(>", "CloseParen <)>", "Semicolon <;>", "CloseBrace <}>", "MarkupBlankLine <\n\n>", "Markup <Bye>",
      "DialogueBlockEndTag <</pre>>"}},
    {"NestedPreStaysInMarkup", "<pre b>[n]\na <PRE>x</pre> b</pre>",
     {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[n]>", "Markup <a <PRE>x</pre> b>",
      "DialogueBlockEndTag <</pre>>"}},
    {"CommentInMarkup", "<pre b>[n]\na // note\nb</pre>",
     {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[n]>", "Markup <a // note\nb>",
      "DialogueBlockEndTag <</pre>>"}},
    // Blanks before a blank line must not turn the next dialogue line into code.
    {"BlanksBeforeBlankLineKeepDialogue", "<pre b>[n]\n{ x(); }  \n\nHello there\n</pre>",
     {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[n]>", "OpenBrace <{>", "Identifier <x>",
      "OpenParen <(>", "CloseParen <)>", "Semicolon <;>", "CloseBrace <}>", "MarkupBlankLine <\n\n>",
      "Markup <Hello there\n>", "DialogueBlockEndTag <</pre>>"}},
    {"BlanksBeforeBraceGoToCode", "<pre b>[n]\n{ x(); } { y(); }</pre>",
     {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[n]>", "OpenBrace <{>", "Identifier <x>",
      "OpenParen <(>", "CloseParen <)>", "Semicolon <;>", "CloseBrace <}>", "OpenBrace <{>", "Identifier <y>",
      "OpenParen <(>", "CloseParen <)>", "Semicolon <;>", "CloseBrace <}>", "DialogueBlockEndTag <</pre>>"}},
    {"IdentifierWithoutBracket", "<pre b>[name\nx</pre>",
     {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[name>", "Markup <x>", "DialogueBlockEndTag <</pre>>"},
     {4}},
    {"CrLfLineBreaks", "<pre b>\r\n[n]\r\nHello\r\n\r\nWorld\r\n</pre>",
     {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[n]>", "Markup <Hello>",
      "MarkupBlankLine <\r\n\r\n>", "Markup <World\r\n>", "DialogueBlockEndTag <</pre>>"}},
    {"UnclosedAtEnd", "<pre b>[n]\nabc", {"DialogueBlockStartTag <<pre b>>", "DialogueBlockIdentifier <[n]>", "Markup <abc>"}},
};
INSTANTIATE_TEST_SUITE_P(Dialogue, LexerTable, ::testing::ValuesIn(DialogueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lexer, FlagsAndRepeatedEndOfFile) {
    SourceText source = testing::Source(R"("$x" "#y" "$" 1.5 #00ff00 $v)");
    Lexer lexer(source);
    // One value per token, in source order. Flags combine as bits: the quoted "$x" has 0x06, which
    // is the 0x02 of the quoted "$" joined with the 0x04 of the bare $v.
    const std::uint8_t expected[] = {0x06, 0x0A, 0x02, 0x20, 0x40, 0x04};
    for (std::uint8_t flags : expected) EXPECT_EQ(lexer.Lex().Flags, flags);
    // Lexing past the end keeps returning the end token, so a caller may ask again without
    // checking first.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lexer.Lex().Kind, SyntaxTokenKind::EndOfFileToken);
}

TEST(Lexer, DiagnosticSpans) {
    std::vector<Diagnostic> d;
    LexToStrings("ab \"cd", &d);
    ASSERT_EQ(d.size(), 1u);
    // An unterminated string is reported as an empty span at its opening quote, which is offset 3
    // here. The second argument of TextSpan is a length, as the malformed number below shows with
    // start 2 and length 5.
    EXPECT_EQ(d[0].Span, TextSpan(3, 0));
    LexToStrings("x 1.2.3", &d);
    // The same vector is used again, so a size of 1 also requires the helper to replace the
    // earlier diagnostics instead of appending to them.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].Span, TextSpan(2, 5));
}

// The lookup needs the exact text: neither a longer word that begins with a keyword nor another
// letter case is found, and empty text gives no result.
TEST(Lexer, KeywordLookupComparesText) {
    EXPECT_EQ(Lexer::LookupKeyword(u"while"), SyntaxTokenKind::WhileKeyword);
    EXPECT_EQ(Lexer::LookupKeyword(u"While"), std::nullopt);
    EXPECT_EQ(Lexer::LookupKeyword(u"whilex"), std::nullopt);
    EXPECT_EQ(Lexer::LookupKeyword(u""), std::nullopt);
}

TEST(Lexer, LookAheadAtEndOfText) {
    // Every partial look-ahead form ends the text early.
    for (const char* text : {"<", "</pr", "<pre", "@-", "#includ", "#FF80", "\"", "/*", "<pre b>[", "<pre b>[n]\n<pr"}) {
        SourceText source = testing::Source(text);
        Lexer lexer(source);
        auto tokens = lexer.LexAll();
        // The last span has to end exactly at the text length. A look-ahead that ran past the end,
        // or a lexer that stopped early, would miss that value.
        EXPECT_EQ(tokens.back().Span.End(), source.Length()) << text;
    }
}

} // namespace
} // namespace kv::script
