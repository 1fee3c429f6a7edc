/*
 * Holds one table with the name and fixed spelling of each token kind, and two lookups that index
 * it by the kind's numeric value. Both check the range first and return views of string literals,
 * which stay valid for the life of the process.
 */
#include "script/syntax/SyntaxToken.h"

#include <array>

namespace kv::script {

namespace {

struct KindInfo {
    std::string_view Name;
    // Empty for kinds whose spelling varies or that have none, such as Identifier and
    // EndOfFileToken.
    std::u16string_view Text;
};

// Rows must stand in the order of SyntaxTokenKind. A row left out at the end would compile as an
// empty name, since the array's size is stated separately.
constexpr std::array<KindInfo, 63> Kinds = {{
    {"None", u""}, {"BadToken", u""}, {"MissingToken", u""}, {"IncludeDirective", u"#include"},
    {"Identifier", u""}, {"NumericLiteral", u""}, {"StringLiteralOrQuotedIdentifier", u""},
    {"OpenBrace", u"{"}, {"CloseBrace", u"}"}, {"OpenParen", u"("}, {"CloseParen", u")"}, {"Comma", u","},
    {"Dot", u"."}, {"Colon", u":"}, {"Semicolon", u";"}, {"Equals", u"="}, {"Plus", u"+"}, {"Minus", u"-"},
    {"Asterisk", u"*"}, {"Slash", u"/"}, {"LessThan", u"<"}, {"GreaterThan", u">"}, {"Exclamation", u"!"},
    {"Ampersand", u"&"}, {"At", u"@"}, {"Dollar", u"$"}, {"Hash", u"#"}, {"Percent", u"%"}, {"Arrow", u"->"},
    {"AtArrow", u"@->"}, {"EqualsEquals", u"=="}, {"PlusPlus", u"++"}, {"MinusMinus", u"--"},
    {"PlusEquals", u"+="}, {"MinusEquals", u"-="}, {"AsteriskEquals", u"*="}, {"SlashEquals", u"/="},
    {"LessThanEquals", u"<="}, {"GreaterThanEquals", u">="}, {"ExclamationEquals", u"!="}, {"BarBar", u"||"},
    {"AmpersandAmpersand", u"&&"}, {"ChapterKeyword", u"chapter"}, {"FunctionKeyword", u"function"},
    {"SceneKeyword", u"scene"}, {"CallSceneKeyword", u"call_scene"}, {"CallChapterKeyword", u"call_chapter"},
    {"NullKeyword", u"null"}, {"TrueKeyword", u"true"}, {"FalseKeyword", u"false"}, {"WhileKeyword", u"while"},
    {"IfKeyword", u"if"}, {"ElseKeyword", u"else"}, {"SelectKeyword", u"select"}, {"CaseKeyword", u"case"},
    {"BreakKeyword", u"break"}, {"ReturnKeyword", u"return"}, {"DialogueBlockStartTag", u""},
    {"DialogueBlockEndTag", u"</pre>"}, {"DialogueBlockIdentifier", u""}, {"Markup", u""},
    {"MarkupBlankLine", u""}, {"EndOfFileToken", u""},
}};

// These checks pin two enum values and the table size, so inserting a kind stops the build until
// the table is revisited. They do not notice two swapped rows.
static_assert(static_cast<int>(SyntaxTokenKind::EndOfFileToken) == 62);
static_assert(static_cast<int>(SyntaxTokenKind::ChapterKeyword) == 42);
static_assert(Kinds.size() == static_cast<std::size_t>(SyntaxTokenKind::EndOfFileToken) + 1);

} // namespace

std::string_view ToString(SyntaxTokenKind kind) {
    auto i = static_cast<std::size_t>(kind);
    return i < Kinds.size() ? Kinds[i].Name : std::string_view("Unknown");
}

// An empty result can mean a kind without fixed spelling or a value outside the table; callers
// cannot tell which.
std::u16string_view FixedText(SyntaxTokenKind kind) {
    auto i = static_cast<std::size_t>(kind);
    return i < Kinds.size() ? Kinds[i].Text : std::u16string_view();
}

} // namespace kv::script
