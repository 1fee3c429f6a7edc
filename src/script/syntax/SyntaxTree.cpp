/*
 * Turns source text into a finished tree by running the lexer over the whole text and then the
 * parser over its tokens. One diagnostics builder serves both, so it is emptied into the tree
 * after parsing.
 */
#include "script/syntax/SyntaxTree.h"

#include "script/syntax/Lexer.h"
#include "script/syntax/Parser.h"
#include "script/syntax/StringInternTable.h"

#include <algorithm>

namespace kv::script {

std::unique_ptr<SyntaxTree> SyntaxTree::Parse(SourceText source) {
    StringInternTable interner;
    return Parse(std::move(source), interner);
}

std::unique_ptr<SyntaxTree> SyntaxTree::Parse(SourceText source, StringInternTable& interner) {
    // The text moves into the tree first, so the lexer and parser read the text the tree owns, not
    // the parameter.
    std::unique_ptr<SyntaxTree> tree(new SyntaxTree(std::move(source)));
    DiagnosticBuilder diagnostics;
    Lexer lexer(tree->source_, diagnostics);
    auto tokens = lexer.LexAll();
    // Roughly one node per few characters; the arena grows when that guess is short.
    tree->arena_ = std::make_unique<std::pmr::monotonic_buffer_resource>(
        std::max<std::size_t>(4096, static_cast<std::size_t>(tree->source_.Length()) * 2));
    Parser parser(tree->source_, std::move(tokens), diagnostics, interner, *tree->arena_);
    tree->root_ = parser.ParseFile();
    tree->diagnostics_ = diagnostics.Take();
    return tree;
}

} // namespace kv::script
