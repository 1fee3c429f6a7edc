#include "script/syntax/SyntaxTree.h"

#include "script/syntax/Lexer.h"
#include "script/syntax/Parser.h"
#include "script/syntax/StringInternTable.h"

namespace kv::script {

std::unique_ptr<SyntaxTree> SyntaxTree::Parse(SourceText source) {
    StringInternTable interner;
    return Parse(std::move(source), interner);
}

std::unique_ptr<SyntaxTree> SyntaxTree::Parse(SourceText source, StringInternTable& interner) {
    std::unique_ptr<SyntaxTree> tree(new SyntaxTree(std::move(source)));
    DiagnosticBuilder diagnostics;
    Lexer lexer(tree->source_, diagnostics);
    auto tokens = lexer.LexAll();
    Parser parser(tree->source_, std::move(tokens), diagnostics, interner);
    tree->root_ = parser.ParseFile();
    tree->diagnostics_ = diagnostics.Take();
    return tree;
}

} // namespace kv::script
