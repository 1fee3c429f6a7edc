/*
 * Parses one fixture script, lexes the tree's source again to get the tokens, and checks the
 * token, tree and diagnostic dumps against expected text.
 */
#include "SyntaxTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kv::script {
namespace {

TEST(SyntaxDump, FixtureScript) {
    std::ifstream in(std::filesystem::path(KV_SOURCE_DIR) / "tests/fixtures/script/dump/sample.kvs", std::ios::binary);
    auto tree = SyntaxTree::Parse(SourceText::From(in, "sample.kvs", platform::TextEncoding::Utf8()));
    Lexer lexer(tree->Source());
    const std::string tokens = DumpTokens(tree->Source(), lexer.LexAll());
    const std::string dump = DumpTree(*tree);
    const std::string diagnostics = DumpDiagnostics(tree->Source(), tree->Diagnostics());

    // Searched for as substrings, so the dump may hold other tokens too. The positions are part of
    // each line, though: inserting a line near the top of the fixture would break the ones below
    // it.
    for (const char* line : {"1:1 IncludeDirective <#include>\n", "3:5 Identifier <$count> flags=0x04\n",
                             "7:1 Markup <Hello, <FONT size=20>world</FONT>.>\n", "7:35 MarkupBlankLine <\\n\\n>\n",
                             "12:1 EndOfFileToken <>\n"})
        EXPECT_NE(tokens.find(line), std::string::npos) << line << tokens;
    for (const char* line : {"  Include \"common.kvs\"\n", "  ChapterDeclaration 'main' dialogues=1 [22..",
                             "      DialogueBlock box='box00' name='intro' [",
                             "        MarkupNode \"Hello, <FONT size=20>world</FONT>.\" [",
                             "            AssignmentExpression Increment ["})
        EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
    // Compared whole, unlike the lines above, so one more diagnostic also fails the test.
    EXPECT_EQ(diagnostics, "12 4:5 \"foo\"\n");
}

} // namespace
} // namespace kv::script
