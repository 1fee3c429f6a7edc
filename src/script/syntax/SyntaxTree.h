// One parsed source file: its text, its tree and the diagnostics of lexing and parsing.
#pragma once

#include "script/syntax/Diagnostic.h"
#include "script/syntax/SourceText.h"
#include "script/syntax/SyntaxNode.h"

#include <memory>
#include <memory_resource>
#include <vector>

namespace kv::script {

class StringInternTable;

class SyntaxTree {
public:
    // Lexes and parses the text; names are interned through the given table (or a table of this parse).
    static std::unique_ptr<SyntaxTree> Parse(SourceText source);
    static std::unique_ptr<SyntaxTree> Parse(SourceText source, StringInternTable& interner);

    // Markup nodes view the text, so a tree stays where it was made.
    SyntaxTree(const SyntaxTree&) = delete;
    SyntaxTree& operator=(const SyntaxTree&) = delete;

    const SourceText& Source() const { return source_; }
    const SourceFileRoot& Root() const { return *root_; }
    const std::vector<Diagnostic>& Diagnostics() const { return diagnostics_; }

private:
    explicit SyntaxTree(SourceText source) : source_(std::move(source)) {}

    SourceText source_;
    // Declared before the root: the nodes are destroyed before their memory goes.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_;
    NodePtr<SourceFileRoot> root_;
    std::vector<Diagnostic> diagnostics_;
};

} // namespace kv::script
