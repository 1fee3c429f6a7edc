/*
 * Parses small sources and checks the syntax tree, the diagnostics and the recovery from broken
 * input. Statement cases are wrapped in a chapter and compared with a trimmed tree dump, while
 * diagnostic cases compare only the ordered list of codes. The single tests read the tree directly
 * for what neither form shows: spans, message arguments, dialogue lists, literal values and shared
 * name storage. The last two feed extreme nesting and garbage, where the parser has to stop and
 * report something.
 */
#include "SyntaxTestHelpers.h"

#include "script/primitives/ConstantValue.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using testing::Codes;
using testing::ParseText;

// The tree dump of one chapter's body statements (the lines below "Block"), without spans.
std::string BodyOf(const std::string& body) {
    // The line breaks around the body keep a construct that runs to the end of its line from
    // swallowing the closing brace.
    auto tree = ParseText("chapter c {\n" + body + "\n}");
    std::string dump = DumpTree(*tree);
    std::string out;
    // The four blanks select the chapter's own body, which comes before any nested block in the
    // dump.
    std::size_t pos = dump.find("    Block");
    pos = dump.find('\n', pos) + 1;
    while (pos < dump.size()) {
        // Each dump line, the last included, must end in a newline. Otherwise end would be npos
        // and pos would wrap around to 0.
        std::size_t end = dump.find('\n', pos);
        // Body statements are indented by six columns. Cutting exactly six moves them to the
        // margin and keeps the deeper indentation that shows the nesting.
        std::string line = dump.substr(pos + 6, end - pos - 6);
        // The span is the last bracketed piece of a line, so the search runs from the right and
        // leaves an earlier " [" in a name or text alone.
        line = line.substr(0, line.rfind(" ["));
        out += line + "\n";
        pos = end + 1;
    }
    return out;
}

struct StatementCase {
    const char* name;
    const char* body;
    const char* tree;
};

class ParserStatements : public ::testing::TestWithParam<StatementCase> {};

TEST_P(ParserStatements, Tree) { EXPECT_EQ(BodyOf(GetParam().body), GetParam().tree); }

// Binary operators of one level group to the right: 1 - 2 - 3 is Subtract(1, Subtract(2, 3)).
// Colours become plain numbers, so #FF8000 reads as 255 * 65536 + 128 * 256 = 16744448, and a
// number too large to read becomes 0. Arguments may be separated by '.', '&', commas or just
// blanks, and a doubled comma adds no empty argument. The words of a case name are joined, so "b
// c" gives 'bc'.
const StatementCase StatementCases[] = {
    {"RightGrouping", "$a = 1 - 2 - 3;",
     "ExpressionStatement\n  AssignmentExpression Assign\n    NameExpression $a\n    BinaryExpression Subtract\n"
     "      LiteralExpression Numeric 1\n      BinaryExpression Subtract\n        LiteralExpression Numeric 2\n"
     "        LiteralExpression Numeric 3\n"},
    {"Precedence", "$a = -b * 2 + #c == 1 && !d;",
     "ExpressionStatement\n  AssignmentExpression Assign\n    NameExpression $a\n    BinaryExpression And\n"
     "      BinaryExpression Equals\n        BinaryExpression Add\n          BinaryExpression Multiply\n"
     "            UnaryExpression Minus\n              NameExpression b\n            LiteralExpression Numeric 2\n"
     "          NameExpression #c\n        LiteralExpression Numeric 1\n      UnaryExpression Not\n"
     "        NameExpression d\n"},
    {"QuotedDollarIsAVariable", "\"$x\" = 1;",
     "ExpressionStatement\n  AssignmentExpression Assign\n    NameExpression $x\n    LiteralExpression Numeric 1\n"},
    {"PostfixAndCompound", "$i++; $j -= @5;",
     "ExpressionStatement\n  AssignmentExpression Increment\n    NameExpression $i\nExpressionStatement\n"
     "  AssignmentExpression SubtractAssign\n    NameExpression $j\n    UnaryExpression Delta\n"
     "      LiteralExpression Numeric 5\n"},
    {"Literals", "f(1.5, #FF8000, \"#s\", \"s\", null, true, \"false\", 99999999999);",
     "ExpressionStatement\n  FunctionCallExpression 'f'\n    LiteralExpression Numeric 1.5\n"
     "    LiteralExpression Numeric 16744448\n    LiteralExpression String \"s\"\n    LiteralExpression String \"s\"\n"
     "    LiteralExpression Null\n    LiteralExpression Boolean true\n    LiteralExpression Boolean false\n"
     "    LiteralExpression Numeric 0\n"},
    {"ArgumentSeparators", "f(a . b & c,,d);",
     "ExpressionStatement\n  FunctionCallExpression 'f'\n    NameExpression a\n    NameExpression b\n"
     "    NameExpression c\n    NameExpression d\n"},
    {"CallWithoutParentheses", "log \"hi\", 2 x;",
     "ExpressionStatement\n  FunctionCallExpression 'log'\n    LiteralExpression String \"hi\"\n"
     "    LiteralExpression Numeric 2\n    NameExpression x\n"},
    {"IfElseWhile", "if ($a) f(); else { while (1) { break; } return; }",
     "IfStatement\n  NameExpression $a\n  ExpressionStatement\n    FunctionCallExpression 'f'\n  Block\n"
     "    WhileStatement\n      LiteralExpression Numeric 1\n      Block\n        BreakStatement\n    ReturnStatement\n"},
    {"SelectCaseNames", "select { case \"a\": { } case b c { } }",
     "SelectStatement\n  Block\n    SelectSection 'a'\n      Block\n    SelectSection 'bc'\n      Block\n"},
    {"Calls", "call_chapter sub/mod; call_scene @-> s1; call_scene \"m\" -> s2;",
     "CallChapterStatement 'sub/mod'\nCallSceneStatement @ -> 's1'\nCallSceneStatement 'm' -> 's2'\n"},
    {"Bezier", "$b = (0, 0) {1, 2} {3, 4} (5, 6);",
     "ExpressionStatement\n  AssignmentExpression Assign\n    NameExpression $b\n    BezierExpression points=4\n"
     "      StartingPoint\n        LiteralExpression Numeric 0\n        LiteralExpression Numeric 0\n"
     "      ControlPoint\n        LiteralExpression Numeric 1\n        LiteralExpression Numeric 2\n"
     "      ControlPoint\n        LiteralExpression Numeric 3\n        LiteralExpression Numeric 4\n"
     "      StartingPoint\n        LiteralExpression Numeric 5\n        LiteralExpression Numeric 6\n"},
    {"DotSkipsLine", ". whatever ( here\nf();", "ExpressionStatement\n  FunctionCallExpression 'f'\n"},
    {"Dialogue", "<pre box01>\n[s01]\nHello\n\nWorld\n{ $a = 1; }\n</pre>",
     "DialogueBlock box='box01' name='s01'\n  MarkupNode \"Hello\"\n  MarkupBlankLine\n  MarkupNode \"World\\n\"\n"
     "  Block\n    ExpressionStatement\n      AssignmentExpression Assign\n        NameExpression $a\n"
     "        LiteralExpression Numeric 1\n"},
    {"DialogueWithoutCloseAndName", "<pre box\nx</pre>",
     "DialogueBlock box='box' name=''\n  MarkupNode \"x\"\n"},
};
INSTANTIATE_TEST_SUITE_P(Parser, ParserStatements, ::testing::ValuesIn(StatementCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DiagnosticCase {
    const char* name;
    const char* source;
    // Holds every code in reported order, repeats included, so a follow-up error that appears or
    // vanishes fails the case.
    std::vector<int> codes;
};

class ParserDiagnostics : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(ParserDiagnostics, Codes) { EXPECT_EQ(Codes(ParseText(GetParam().source)->Diagnostics()), GetParam().codes); }

// A single mistake can report several codes. In MissingBlock the absent brace gives 6, and then
// the four tokens of "f();" are each refused at file level with 7. Lexer diagnostics come before
// those of the parser: 1.2.3 gives 5 first, then the missing statement end gives 10.
const DiagnosticCase DiagnosticCases[] = {
    {"Clean", "#include \"a\"\nchapter c { f(); }\nscene s { }\nfunction g($p, q) { }", {}},
    {"NameOnly", "chapter c { foo; }", {12}},
    {"ZeroArgumentWithoutParentheses", "chapter c { Exit; }", {12}},
    {"MissingStatementEnd", "chapter c { f() g(); }", {10}},
    {"MissingParen", "chapter c { if $a) f(); }", {6}},
    {"InvalidTerm", "chapter c { $a = ); }", {11}},
    {"StrayFileLevelToken", "x chapter c { }", {7}},
    {"IncludeWithoutString", "#include chapter c { }", {6}},
    {"IncludeWithSemicolon", "#include \"a\";\nchapter c { }", {7}},
    {"BadParameter", "function f(a, 1) { }", {7}},
    {"SkippedTag", "chapter c {\n<b>\nf();\n}", {13}},
    // The '<' is skipped as a bad term; "3;" then parses as a statement that is no call.
    {"LessThanExpression", "chapter c { < 3; }", {11, 12}},
    {"MissingCallParen", "chapter c { f(1; }", {6}},
    {"MissingArrow", "chapter c { call_scene m s; }", {6}},
    {"MissingBlock", "chapter c f();", {6, 7, 7, 7, 7}},
    {"UnclosedBlock", "chapter c { f();", {6}},
    {"LexerDiagnosticsFirst", "chapter c { $a = 1.2.3 }", {5, 10}},
};
INSTANTIATE_TEST_SUITE_P(Parser, ParserDiagnostics, ::testing::ValuesIn(DiagnosticCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Parser, MissingTokenArgumentsAndSpan) {
    // A missing ';' at the end of a line is reported from the end of the previous token to the next line's start.
    auto tree = ParseText("chapter c {\n  f()\n  g();\n}");
    ASSERT_EQ(tree->Diagnostics().size(), 1u);
    const Diagnostic& d = tree->Diagnostics()[0];
    EXPECT_EQ(d.Code, 10);
    // The first line takes offsets 0 to 11 and "  f()" takes 12 to 16, so the previous token ends
    // at 17 and the span covers just the line break.
    EXPECT_EQ(d.Span, TextSpan(17, 1));

    tree = ParseText("chapter c { if (1 f(); }");
    ASSERT_EQ(tree->Diagnostics().size(), 1u);
    // The arguments are the expected token followed by the one found. On the same line the span
    // marks the found token, here the "f" at offset 18.
    EXPECT_EQ(tree->Diagnostics()[0].Arguments, (std::vector<std::u16string>{u")", u"f"}));
    EXPECT_EQ(tree->Diagnostics()[0].Span, TextSpan(18, 1));
}

TEST(Parser, RootCountsAndDialogueLists) {
    auto tree = ParseText("#include \"x/y.kvs\"\n#include \"z\"\nchapter main { <pre b>\n[one]\nHi\n{ if (1) { <pre c>\n"
                          "[two]\nYo\n</pre> } }\n</pre> }\nscene s { }\nscene t { }\nfunction f() { }");
    const SourceFileRoot& root = tree->Root();
    ASSERT_EQ(root.Includes.size(), 2u);
    EXPECT_EQ(root.Includes[0].Value, u"x/y.kvs");
    EXPECT_EQ(root.ChapterCount, 1);
    EXPECT_EQ(root.SceneCount, 2);
    EXPECT_EQ(root.FunctionCount, 1);
    ASSERT_EQ(root.Subroutines.size(), 4u);
    // The list belongs to the subroutine and is flat: the block nested inside braces and an if
    // appears beside the outer one, in source order.
    const auto& blocks = root.Subroutines[0]->DialogueBlocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->BlockName.Value, u"one");
    EXPECT_EQ(blocks[1]->BlockName.Value, u"two");
    EXPECT_EQ(blocks[1]->BoxName.Value, u"c");
    EXPECT_TRUE(tree->Diagnostics().empty()) << DumpDiagnostics(tree->Source(), tree->Diagnostics());
}

// Inside a function a quoted string that equals a parameter name is read as that name. Parameter
// values are stored without the '$', so "a" refers to $a, whereas "c" is no parameter and stays a
// literal.
TEST(Parser, ParameterNamesReadQuotedStringsAsNames) {
    auto tree = ParseText("function f($a, \"b\") { g(\"a\", \"b\", \"c\"); }");
    auto* f = tree->Root().Subroutines[0]->As<FunctionDeclaration>();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Parameters.size(), 2u);
    EXPECT_EQ(f->Parameters[0]->Name.Value, u"a");
    EXPECT_EQ(f->Parameters[1]->Name.Value, u"b");
    auto& call = *f->Body->Statements[0]->As<ExpressionStatement>()->Expr->As<FunctionCallExpression>();
    EXPECT_EQ(call.Arguments[0]->Kind(), SyntaxNodeKind::NameExpression);
    EXPECT_EQ(call.Arguments[1]->Kind(), SyntaxNodeKind::NameExpression);
    EXPECT_EQ(call.Arguments[2]->Kind(), SyntaxNodeKind::LiteralExpression);
}

TEST(Parser, LiteralValues) {
    auto tree = ParseText("chapter c { f(null, \"TRUE\", 0.5, #0000FF, \"#t\"); }");
    auto& call = *tree->Root().Subroutines[0]->Body->Statements[0]->As<ExpressionStatement>()->Expr->As<FunctionCallExpression>();
    // A quoted "TRUE" becomes a boolean, #0000FF becomes 255, and "#t" loses its '#' but remains a
    // string, which ToString puts in quotes.
    const char* expected[] = {"null", "true", "0.5", "255", "\"t\""};
    ASSERT_EQ(call.Arguments.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(call.Arguments[i]->As<LiteralExpression>()->ToConstantValue().ToString(), expected[i]) << i;
}

TEST(Parser, NamesAreInterned) {
    // Both trees intern into this table. It is declared first and so outlives them.
    StringInternTable table;
    auto a = SyntaxTree::Parse(testing::Source("chapter c { sharedName(); }"), table);
    auto b = SyntaxTree::Parse(testing::Source("scene s { sharedName(); }"), table);
    auto name = [](const SyntaxTree& t) {
        return t.Root().Subroutines[0]->Body->Statements[0]->As<ExpressionStatement>()->Expr->As<FunctionCallExpression>()->TargetName.Value;
    };
    // Compares addresses, not characters. The two names come from separate sources, so they can be
    // equal only if the table handed out the same storage twice.
    EXPECT_EQ(name(*a).data(), name(*b).data());
}

TEST(Parser, DeepNestingIsCappedWithoutOverflow) {
    // Each pair repeats a different nesting form: parentheses, prefix operators, blocks, if
    // statements, a while condition and postfix operators. A depth limit missing from just one of
    // them would let 20000 levels exhaust the stack.
    const std::pair<std::string, std::string> cases[] = {
        {"$a = ", "("}, {"$a = ", "-!"}, {"", "{"}, {"", "if(1)"}, {"while(", "!"}, {"$a", "++"}};
    for (const auto& [prefix, open] : cases) {
        std::string body = prefix;
        for (int i = 0; i < 20000; ++i) body += open;
        auto tree = ParseText("chapter c { " + body + "f(1); }");
        auto codes = Codes(tree->Diagnostics());
        // Looks for the code anywhere in the list, because the unclosed constructs may add other
        // diagnostics around it.
        EXPECT_NE(std::find(codes.begin(), codes.end(), 100), codes.end()) << prefix << open;
    }
}

TEST(Parser, RecoveryAlwaysMakesProgress) {
    // Garbage of every kind ends; each case must simply terminate.
    for (const char* text : {"chapter c { ) ) ) }", "chapter c { case", "chapter c { call_chapter", "function f(",
                             "chapter c { <pre b>[x]\n} } }", "chapter c { (1, 2", "chapter c { f(} ", "}}}}{{{"}) {
        // A recovery loop that consumes no token would hang here instead of failing. The check
        // after it makes sure that the parser also reports the broken input and does not skip it
        // silently.
        auto tree = ParseText(text);
        EXPECT_FALSE(tree->Diagnostics().empty()) << text;
    }
}

} // namespace
} // namespace kv::script
