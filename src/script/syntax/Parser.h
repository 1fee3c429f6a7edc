// Builds the syntax tree of one source file from its tokens (all lexed up front). Never stops at an error: it
// reports a diagnostic, skips what it cannot use and goes on; every recovery step consumes a token.
#pragma once

#include "script/syntax/Diagnostic.h"
#include "script/syntax/SyntaxNode.h"
#include "script/syntax/SyntaxToken.h"

#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

namespace kv::script {

class SourceText;
class StringInternTable;

class Parser {
public:
    // Deeper nesting of statements and expressions than this gives diagnostic 100 instead of recursing.
    static constexpr int MaxDepth = 512;

    // Nodes are allocated from `arena`, which must outlive them.
    Parser(const SourceText& source, std::vector<SyntaxToken> tokens, DiagnosticBuilder& diagnostics,
           StringInternTable& interner, std::pmr::memory_resource& arena);

    NodePtr<SourceFileRoot> ParseFile();

private:
    struct DepthGuard;

    template <typename T, typename... Args>
    NodePtr<T> Make(Args&&... args) {
        void* memory = arena_.allocate(sizeof(T), alignof(T));
        return NodePtr<T>(new (memory) T(std::forward<Args>(args)...));
    }

    const SyntaxToken& Current() const { return At(pos_); }
    const SyntaxToken& At(std::size_t index) const { return tokens_[index < tokens_.size() ? index : tokens_.size() - 1]; }
    SyntaxTokenKind Kind(std::size_t index) const { return At(index).Kind; }
    const SyntaxToken& Advance();
    std::int32_t PreviousEnd() const;
    std::int32_t LineOf(std::int32_t position) const;

    std::u16string_view TokenText(const SyntaxToken& token) const;
    // A string token's text without its quotes; any other token's text.
    std::u16string_view TokenValue(const SyntaxToken& token) const;
    std::u16string DescribeFound(const SyntaxToken& token) const;
    std::u16string_view Intern(std::u16string_view text);

    TextSpan MissingSpan() const;
    bool Expect(SyntaxTokenKind kind);
    void ParseStatementEnd();
    bool EnterNesting(int& depth);

    NodePtr<SubroutineDeclaration> ParseSubroutine();
    NodePtr<Block> ParseBlock();
    NodePtr<Block> ParseBlockOrMissing();
    void ParseStatementList(std::vector<StatementPtr>& into, SyntaxTokenKind end);
    StatementPtr ParseStatement();
    StatementPtr ParseIf();
    StatementPtr ParseWhile();
    StatementPtr ParseCase();
    StatementPtr ParseCallChapter();
    StatementPtr ParseCallScene();
    StatementPtr ParseDialogueBlock();
    StatementPtr ParseExpressionStatement();
    StatementPtr ParseCallWithoutParentheses();
    bool IsCallWithoutParentheses();
    bool TrySkipTag();
    Spanned CollectTexts(std::initializer_list<SyntaxTokenKind> stops);

    ExpressionPtr ParseExpression(int minLevel = 1);
    ExpressionPtr ParseUnary();
    ExpressionPtr ParsePrimary();
    ExpressionPtr ParseCall();
    ExpressionPtr ParseBezier(ExpressionPtr firstX, std::int32_t start);
    ExpressionPtr MakeLiteral(const SyntaxToken& token);

    const SourceText& source_;
    std::vector<SyntaxToken> tokens_;
    std::size_t pos_ = 0;
    DiagnosticBuilder& diagnostics_;
    StringInternTable& interner_;
    std::pmr::memory_resource& arena_;
    int depth_ = 0;
    bool reportedDepth_ = false;
    SubroutineDeclaration* subroutine_ = nullptr;
    std::vector<std::u16string_view> parameters_;
    std::u16string scratch_;
    // Look-ahead scans remembered so that a long run of failing statements is not rescanned from every token.
    std::size_t callScanFrom_ = 0, callScanStop_ = 0;
    std::size_t tagScanFrom_ = 0, tagScanStop_ = 0;
};

} // namespace kv::script
