/*
 * Builds the syntax tree of one script source from its token vector by recursive descent, going
 * from ParseFile through subroutines and statements to expressions. The methods share one
 * position, which moves forward over a vector that ends with EndOfFileToken. Problems go to the
 * diagnostics and parsing goes on: Expect reports a missing token without consuming anything, and
 * a null node tells the caller that there is nothing to add to the tree. Loops that receive null
 * check whether the position moved and step over a token if not, which keeps them from hanging.
 * Node spans are widened to PreviousEnd once their last part is read.
 */
#include "script/syntax/Parser.h"

#include "script/syntax/Lexer.h"
#include "script/syntax/SourceText.h"
#include "script/syntax/StringInternTable.h"

#include <algorithm>
#include <optional>

namespace kv::script {

namespace {

using K = SyntaxTokenKind;

// A quoted string counts both as a name and as a literal; the place where it stands, its sigil and
// the current parameters decide which one it becomes.
bool IsName(K k) { return k == K::Identifier || k == K::StringLiteralOrQuotedIdentifier; }
bool IsLiteral(K k) {
    return k == K::NumericLiteral || k == K::StringLiteralOrQuotedIdentifier || k == K::NullKeyword ||
           k == K::TrueKeyword || k == K::FalseKeyword;
}

// Op holds a BinaryOperator or an AssignmentOperator as an int, and Assignment tells which one to
// cast back to. A higher Level binds tighter, with assignments lowest at 1.
struct OperatorInfo {
    int Level;
    bool Assignment;
    int Op;
};

std::optional<OperatorInfo> BinaryOperatorOf(K k) {
    using B = BinaryOperator;
    using A = AssignmentOperator;
    auto bin = [](int level, B op) { return OperatorInfo{level, false, static_cast<int>(op)}; };
    auto asg = [](A op) { return OperatorInfo{1, true, static_cast<int>(op)}; };
    switch (k) {
    case K::Asterisk: return bin(6, B::Multiply);
    case K::Slash: return bin(6, B::Divide);
    case K::Percent: return bin(6, B::Remainder);
    case K::Plus: return bin(5, B::Add);
    case K::Minus: return bin(5, B::Subtract);
    case K::LessThan: return bin(4, B::LessThan);
    case K::GreaterThan: return bin(4, B::GreaterThan);
    case K::LessThanEquals: return bin(4, B::LessThanOrEqual);
    case K::GreaterThanEquals: return bin(4, B::GreaterThanOrEqual);
    case K::EqualsEquals: return bin(3, B::Equals);
    case K::ExclamationEquals: return bin(3, B::NotEquals);
    case K::AmpersandAmpersand: return bin(2, B::And);
    case K::BarBar: return bin(2, B::Or);
    case K::Equals: return asg(A::Assign);
    case K::PlusEquals: return asg(A::AddAssign);
    case K::MinusEquals: return asg(A::SubtractAssign);
    case K::AsteriskEquals: return asg(A::MultiplyAssign);
    case K::SlashEquals: return asg(A::DivideAssign);
    default: return std::nullopt;
    }
}

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

} // namespace

// Counts nesting across statements and expressions; past MaxDepth the construct is refused.
struct Parser::DepthGuard {
    // EnterNesting raises the count even when it refuses, so the destructor lowers it in both
    // cases. Whoever creates the guard must check ok and return before recursing.
    explicit DepthGuard(Parser& p) : parser(p) { ok = parser.EnterNesting(parser.depth_); }
    ~DepthGuard() { --parser.depth_; }
    Parser& parser;
    bool ok;
};

Parser::Parser(const SourceText& source, std::vector<SyntaxToken> tokens, DiagnosticBuilder& diagnostics,
               StringInternTable& interner, std::pmr::memory_resource& arena)
    : source_(source), tokens_(std::move(tokens)), diagnostics_(diagnostics), interner_(interner), arena_(arena) {
    // The end token is what stops the scans and loops. Advance also relies on a vector that is not
    // empty, since size() - 1 would wrap for an empty one.
    if (tokens_.empty() || tokens_.back().Kind != K::EndOfFileToken)
        tokens_.push_back(SyntaxToken{TextSpan(source_.Length(), 0), K::EndOfFileToken, 0});
}

// The depth is a parameter because ParseExpression passes a local count, while the guard passes
// depth_. The diagnostic is issued once per parser, as a single deep construct would otherwise
// report at many tokens.
bool Parser::EnterNesting(int& depth) {
    if (++depth <= MaxDepth) return true;
    if (!reportedDepth_) {
        reportedDepth_ = true;
        diagnostics_.Add(DiagnosticCode::NestingTooDeep, Current().Span);
    }
    return false;
}

const SyntaxToken& Parser::Advance() {
    const SyntaxToken& t = Current();
    // The last token is never passed, so at the end of the file further calls keep returning
    // EndOfFileToken.
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
}

std::int32_t Parser::PreviousEnd() const { return pos_ == 0 ? 0 : At(pos_ - 1).Span.End(); }

std::int32_t Parser::LineOf(std::int32_t position) const { return source_.GetLineIndex(position); }

std::u16string_view Parser::TokenText(const SyntaxToken& token) const { return source_.GetCharacters(token.Span); }

// Strips the opening quote, and the closing one if it is there: "abc" gives abc, and a string left
// open gives the rest of its text. A sigil inside the quotes stays, so callers remove it
// themselves.
std::u16string_view Parser::TokenValue(const SyntaxToken& token) const {
    std::u16string_view text = TokenText(token);
    if (!token.Has(TokenFlags::Quoted) || text.empty()) return text;
    text.remove_prefix(1);
    if (!text.empty() && text.back() == u'"' && token.Span.Length >= 2) text.remove_suffix(1);
    return text;
}

std::u16string Parser::DescribeFound(const SyntaxToken& token) const {
    std::u16string_view text = TokenText(token);
    if (text.empty()) return Ascii(ToString(token.Kind));
    return std::u16string(text);
}

std::u16string_view Parser::Intern(std::u16string_view text) { return interner_.Intern(text); }

TextSpan Parser::MissingSpan() const {
    const SyntaxToken& current = Current();
    const std::int32_t prevEnd = PreviousEnd();
    if (pos_ > 0 && LineOf(current.Span.Start) > LineOf(prevEnd)) {
        // The thing is missing at the end of the previous line, not at the next token.
        std::int32_t lineStart = source_.GetLineSpan(current.Span.Start).Start;
        // If the previous token ends at 10 and the current line starts at 12, the span runs from
        // 10 to 12, so the message points at the line break.
        return TextSpan::FromBounds(prevEnd, std::max(prevEnd, lineStart));
    }
    return current.Span;
}

// On a mismatch nothing is consumed and most callers go on as if the token had been there. After a
// missing ')', for example, the token found in its place is still there to be parsed.
bool Parser::Expect(SyntaxTokenKind kind) {
    if (Current().Kind == kind) {
        Advance();
        return true;
    }
    std::u16string_view fixed = FixedText(kind);
    std::u16string expected = fixed.empty() ? Ascii(ToString(kind)) : std::u16string(fixed);
    diagnostics_.Add(DiagnosticCode::MissingToken, MissingSpan(), {expected, DescribeFound(Current())});
    return false;
}

// Takes a whole run of ';' and ':', so "a();;" is one statement with no empty one after it.
void Parser::ParseStatementEnd() {
    if (Current().Kind != K::Semicolon && Current().Kind != K::Colon) {
        diagnostics_.Add(DiagnosticCode::MissingStatementEnd, MissingSpan());
        return;
    }
    while (Current().Kind == K::Semicolon || Current().Kind == K::Colon) Advance();
}

// ---- File level ----

NodePtr<SourceFileRoot> Parser::ParseFile() {
    auto root = Make<SourceFileRoot>(TextSpan(0, source_.Length()));
    // Includes count only before the first subroutine; a later directive falls into the loop below
    // and is reported as an unexpected token. A ';' after an include is reported too but consumed,
    // so the next include is still found here.
    while (Current().Kind == K::IncludeDirective) {
        Advance();
        if (Current().Kind == K::StringLiteralOrQuotedIdentifier) {
            const SyntaxToken& t = Advance();
            root->Includes.push_back({Intern(TokenValue(t)), t.Span});
        } else {
            Expect(K::StringLiteralOrQuotedIdentifier);
        }
        if (Current().Kind == K::Semicolon) {
            diagnostics_.Add(DiagnosticCode::UnexpectedToken, Current().Span, {u";"});
            Advance();
        }
    }
    while (Current().Kind != K::EndOfFileToken) {
        K k = Current().Kind;
        if (k == K::ChapterKeyword || k == K::SceneKeyword || k == K::FunctionKeyword) {
            auto sub = ParseSubroutine();
            if (k == K::ChapterKeyword) ++root->ChapterCount;
            else if (k == K::SceneKeyword) ++root->SceneCount;
            else ++root->FunctionCount;
            root->Subroutines.push_back(std::move(sub));
        } else {
            diagnostics_.Add(DiagnosticCode::UnexpectedToken, Current().Span, {DescribeFound(Current())});
            Advance();
        }
    }
    return root;
}

NodePtr<SubroutineDeclaration> Parser::ParseSubroutine() {
    const SyntaxToken& keyword = Advance();
    NodePtr<SubroutineDeclaration> sub;
    FunctionDeclaration* function = nullptr;
    switch (keyword.Kind) {
    case K::ChapterKeyword: sub = Make<ChapterDeclaration>(keyword.Span); break;
    case K::SceneKeyword: sub = Make<SceneDeclaration>(keyword.Span); break;
    default: {
        auto f = Make<FunctionDeclaration>(keyword.Span);
        // Ownership moves to the base-class pointer, so this raw pointer keeps access to
        // Parameters. It stays null for chapters and scenes, which therefore read no parameter
        // list.
        function = f.get();
        sub = std::move(f);
        break;
    }
    }

    if (IsName(Current().Kind)) {
        const SyntaxToken& t = Advance();
        sub->Name = {Intern(TokenValue(t)), t.Span};
    } else {
        sub->Name = {Intern(u""), TextSpan(Current().Span.Start, 0)};
        Expect(K::Identifier);
    }

    parameters_.clear();
    if (function) {
        Expect(K::OpenParen);
        for (;;) {
            K k = Current().Kind;
            if (k == K::CloseParen) {
                Advance();
                break;
            }
            // A missing ')' ends the list here without consuming '{', so the body still parses.
            if (k == K::EndOfFileToken || k == K::OpenBrace) {
                Expect(K::CloseParen);
                break;
            }
            if (IsName(k)) {
                const SyntaxToken& t = Advance();
                std::u16string_view name = TokenValue(t);
                // The sigil is part of the token text. It is cut off so that $a declares a, the
                // form in which ParsePrimary looks up quoted strings.
                if (!t.Has(TokenFlags::Quoted) && (t.Has(TokenFlags::DollarSigil) || t.Has(TokenFlags::HashSigil)))
                    name.remove_prefix(1);
                Spanned spanned{Intern(name), t.Span};
                function->Parameters.push_back(Make<Parameter>(t.Span, spanned));
                parameters_.push_back(spanned.Value);
            } else if (k == K::Comma) {
                Advance();
            } else {
                diagnostics_.Add(DiagnosticCode::UnexpectedToken, Current().Span, {DescribeFound(Current())});
                Advance();
            }
        }
    }

    // ParseDialogueBlock registers its blocks with subroutine_, and ParsePrimary looks up strings
    // in parameters_. Both are reset after the body, so nothing of one subroutine leaks into the
    // next.
    subroutine_ = sub.get();
    sub->Body = ParseBlockOrMissing();
    subroutine_ = nullptr;
    parameters_.clear();
    sub->Span = TextSpan::FromBounds(keyword.Span.Start, PreviousEnd());
    return sub;
}

// ---- Statements ----

NodePtr<Block> Parser::ParseBlockOrMissing() {
    if (Current().Kind == K::OpenBrace) return ParseBlock();
    Expect(K::OpenBrace);
    return Make<Block>(TextSpan(Current().Span.Start, 0));
}

NodePtr<Block> Parser::ParseBlock() {
    const std::int32_t start = Advance().Span.Start; // '{'
    auto block = Make<Block>(TextSpan(start, 0));
    ParseStatementList(block->Statements, K::CloseBrace);
    Expect(K::CloseBrace);
    block->Span = TextSpan::FromBounds(start, PreviousEnd());
    return block;
}

void Parser::ParseStatementList(std::vector<StatementPtr>& into, SyntaxTokenKind end) {
    while (Current().Kind != end && Current().Kind != K::EndOfFileToken) {
        // ParseStatement returns null also for comments and skipped tags, which have already moved
        // the position. Only when nothing was consumed, as at a refused nesting or a stray block
        // end, must this loop step on by itself, or it would never end.
        const std::size_t before = pos_;
        if (auto statement = ParseStatement()) into.push_back(std::move(statement));
        else if (pos_ == before) Advance(); // skip until a statement parses
    }
}

StatementPtr Parser::ParseStatement() {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    const SyntaxToken& t = Current();
    switch (t.Kind) {
    case K::OpenBrace: return ParseBlock();
    case K::IfKeyword: return ParseIf();
    case K::WhileKeyword: return ParseWhile();
    case K::SelectKeyword: {
        auto select = Make<SelectStatement>(Advance().Span);
        select->Body = ParseBlockOrMissing();
        select->Span = TextSpan::FromBounds(select->Span.Start, PreviousEnd());
        return select;
    }
    case K::CaseKeyword: return ParseCase();
    case K::BreakKeyword:
    case K::ReturnKeyword: {
        const SyntaxToken& keyword = Advance();
        StatementPtr s;
        if (keyword.Kind == K::BreakKeyword) s = Make<BreakStatement>(keyword.Span);
        else s = Make<ReturnStatement>(keyword.Span);
        ParseStatementEnd();
        return s;
    }
    case K::CallChapterKeyword: return ParseCallChapter();
    case K::CallSceneKeyword: return ParseCallScene();
    case K::DialogueBlockStartTag: return ParseDialogueBlock();
    case K::Markup: {
        const SyntaxToken& m = Advance();
        return Make<MarkupStatement>(m.Span, TokenText(m));
    }
    case K::MarkupBlankLine: return Make<MarkupBlankLine>(Advance().Span);
    case K::Dot: {
        // The rest of the line is a comment.
        const std::int32_t line = LineOf(t.Span.Start);
        while (Current().Kind != K::EndOfFileToken && LineOf(Current().Span.Start) == line) Advance();
        return nullptr;
    }
    case K::LessThan:
        if (TrySkipTag()) return nullptr;
        return ParseExpressionStatement();
    default:
        if (IsName(t.Kind) && IsCallWithoutParentheses()) return ParseCallWithoutParentheses();
        return ParseExpressionStatement();
    }
}

// Skips a tag that ends its line, such as "<b>" followed by a line break: the first '>' must be
// followed by a token on a later line. "< a > b" on one line fails, consumes nothing and is left
// to be parsed as an expression.
bool Parser::TrySkipTag() {
    // A later '<' before the stop of a failed scan would find the same '>' (or none) and fail the same way.
    if (pos_ > tagScanFrom_ && pos_ < tagScanStop_) return false;
    const SyntaxToken& open = Current();
    const std::int32_t line = LineOf(open.Span.Start);
    std::size_t i = pos_ + 1;
    for (; Kind(i) != K::EndOfFileToken && LineOf(At(i).Span.Start) == line; ++i) {
        if (Kind(i) != K::GreaterThan) continue;
        const SyntaxToken& close = At(i);
        const SyntaxToken& next = At(i + 1);
        if (LineOf(next.Span.Start) <= LineOf(close.Span.End())) break;
        diagnostics_.Add(DiagnosticCode::SkippedTag, TextSpan::FromBounds(open.Span.Start, close.Span.End()));
        pos_ = i + 1;
        return true;
    }
    tagScanFrom_ = pos_;
    tagScanStop_ = i;
    return false;
}

StatementPtr Parser::ParseIf() {
    auto s = Make<IfStatement>(Advance().Span);
    Expect(K::OpenParen);
    s->Condition = ParseExpression();
    Expect(K::CloseParen);
    s->Then = ParseStatement();
    // The nested ParseStatement sees an 'else' first, so it belongs to the nearest 'if'. Then and
    // Else stay null when their statement was refused, failed to parse or was only a skipped line.
    if (Current().Kind == K::ElseKeyword) {
        Advance();
        s->Else = ParseStatement();
    }
    s->Span = TextSpan::FromBounds(s->Span.Start, PreviousEnd());
    return s;
}

StatementPtr Parser::ParseWhile() {
    auto s = Make<WhileStatement>(Advance().Span);
    Expect(K::OpenParen);
    s->Condition = ParseExpression();
    Expect(K::CloseParen);
    s->Body = ParseStatement();
    s->Span = TextSpan::FromBounds(s->Span.Start, PreviousEnd());
    return s;
}

// Joins the values of the tokens up to a stop with nothing between them, so "case a b:" gives "ab"
// with a span over both. '}' and the end of the file stop it as well, which keeps a missing ';'
// from swallowing what follows the block. The stop token is left for the caller.
Spanned Parser::CollectTexts(std::initializer_list<SyntaxTokenKind> stops) {
    scratch_.clear();
    const std::int32_t start = Current().Span.Start;
    std::int32_t end = start;
    for (;;) {
        K k = Current().Kind;
        if (k == K::EndOfFileToken || k == K::CloseBrace || std::find(stops.begin(), stops.end(), k) != stops.end())
            break;
        const SyntaxToken& t = Advance();
        scratch_ += TokenValue(t);
        end = t.Span.End();
    }
    // scratch_ is overwritten by the next call, so the view handed out has to come from the intern
    // table.
    return {Intern(scratch_), TextSpan::FromBounds(start, end)};
}

StatementPtr Parser::ParseCase() {
    auto s = Make<SelectSection>(Advance().Span);
    s->Name = CollectTexts({K::OpenBrace, K::Colon});
    if (Current().Kind == K::Colon) Advance();
    s->Body = ParseBlockOrMissing();
    s->Span = TextSpan::FromBounds(s->Span.Start, PreviousEnd());
    return s;
}

StatementPtr Parser::ParseCallChapter() {
    auto s = Make<CallChapterStatement>(Advance().Span);
    s->TargetModule = CollectTexts({K::Semicolon});
    ParseStatementEnd();
    s->Span = TextSpan::FromBounds(s->Span.Start, PreviousEnd());
    return s;
}

StatementPtr Parser::ParseCallScene() {
    auto s = Make<CallSceneStatement>(Advance().Span);
    // After AtArrow the scene name follows at once and no module is read. Without any arrow, the
    // text before ';' lands in TargetModule, the arrow is reported and the scene name is empty.
    if (Current().Kind == K::AtArrow) {
        Advance();
    } else {
        s->TargetModule = CollectTexts({K::Arrow, K::Semicolon});
        Expect(K::Arrow);
    }
    s->SceneName = CollectTexts({K::Arrow, K::Semicolon});
    ParseStatementEnd();
    s->Span = TextSpan::FromBounds(s->Span.Start, PreviousEnd());
    return s;
}

StatementPtr Parser::ParseDialogueBlock() {
    const SyntaxToken& tag = Advance();
    auto block = Make<DialogueBlock>(tag.Span);
    // "<pre box>": the box name follows "<pre " and ends before a '>' that is really there.
    std::u16string_view box = TokenText(tag);
    // The first five characters are "<pre" and a blank: "<pre box>" has 9, which leaves "box>" and
    // then "box". The min keeps remove_prefix within a shorter token.
    box.remove_prefix(std::min<std::size_t>(5, box.size()));
    if (!box.empty() && box.back() == u'>') box.remove_suffix(1);
    block->BoxName = {Intern(box), tag.Span};

    if (Current().Kind == K::DialogueBlockIdentifier) {
        const SyntaxToken& id = Advance();
        std::u16string_view name = TokenText(id);
        if (!name.empty() && name.front() == u'[') name.remove_prefix(1);
        if (!name.empty() && name.back() == u']') name.remove_suffix(1);
        block->BlockName = {Intern(name), id.Span};
    } else {
        block->BlockName = {Intern(u""), TextSpan(Current().Span.Start, 0)};
        Expect(K::DialogueBlockIdentifier);
    }

    // A plain pointer beside the owning one: the block itself goes into the statement tree, and
    // its address does not change when the NodePtr is returned. Registering it before its
    // statements are read puts an outer block ahead of nested ones.
    if (subroutine_) subroutine_->DialogueBlocks.push_back(block.get());
    ParseStatementList(block->Statements, K::DialogueBlockEndTag);
    Expect(K::DialogueBlockEndTag);
    block->Span = TextSpan::FromBounds(tag.Span.Start, PreviousEnd());
    return block;
}

// Looks ahead for a name followed by names, literals, ',' or '.' up to a ';' or '}', as in "wait
// 100;". Any other token on the way, such as '(' or '=', leaves the statement to
// ParseExpressionStatement. Nothing is consumed.
bool Parser::IsCallWithoutParentheses() {
    std::size_t i;
    if (pos_ > callScanFrom_ && pos_ < callScanStop_) {
        i = callScanStop_; // every token up to the earlier stop qualifies, so the scan would stop there again
    } else {
        i = pos_ + 1;
        for (;; ++i) {
            K k = Kind(i);
            if (!(IsName(k) || IsLiteral(k) || k == K::Comma || k == K::Dot) || k == K::EndOfFileToken) break;
        }
        callScanFrom_ = pos_;
        callScanStop_ = i;
    }
    // The first half demands at least one token after the name: "f;" stops at pos_ + 1 and is not
    // such a call.
    return i > pos_ + 1 && (Kind(i) == K::Semicolon || Kind(i) == K::CloseBrace);
}

StatementPtr Parser::ParseCallWithoutParentheses() {
    const SyntaxToken& name = Advance();
    auto call = Make<FunctionCallExpression>(name.Span);
    call->TargetName = {Intern(TokenValue(name)), name.Span};
    while (Current().Kind != K::Semicolon && Current().Kind != K::CloseBrace &&
           Current().Kind != K::EndOfFileToken) {
        if (Current().Kind == K::Comma || Current().Kind == K::Dot) {
            Advance();
            continue;
        }
        const std::size_t before = pos_;
        if (auto arg = ParsePrimary()) call->Arguments.push_back(std::move(arg));
        else if (pos_ == before) Advance();
    }
    call->Span = TextSpan::FromBounds(name.Span.Start, PreviousEnd());
    auto s = Make<ExpressionStatement>(call->Span, std::move(call));
    ParseStatementEnd();
    return s;
}

StatementPtr Parser::ParseExpressionStatement() {
    auto expr = ParseExpression();
    if (!expr) {
        // The failed statement takes its own end with it.
        while (Current().Kind == K::Semicolon || Current().Kind == K::Colon) Advance();
        return nullptr;
    }
    // An expression of another kind, such as "a + b;", is reported and yet kept in the tree.
    if (expr->Kind() != SyntaxNodeKind::AssignmentExpression && expr->Kind() != SyntaxNodeKind::FunctionCallExpression)
        diagnostics_.Add(DiagnosticCode::InvalidExpressionStatement, expr->Span);
    auto s = Make<ExpressionStatement>(expr->Span, std::move(expr));
    ParseStatementEnd();
    return s;
}

// ---- Expressions ----

ExpressionPtr Parser::ParseExpression(int minLevel) {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    auto left = ParseUnary();
    if (!left) return nullptr;
    int chained = 0;
    for (;;) {
        const SyntaxToken& op = Current();
        const bool postfix = (op.Kind == K::PlusPlus || op.Kind == K::MinusMinus) && minLevel <= 1;
        auto info = BinaryOperatorOf(op.Kind);
        // Operators below minLevel end the loop and are left to the caller. In "a = b * c + 1" the
        // right side of '*' is read at level 6 and stops at '+' (5), so b * c is complete before 1
        // is added, and the assignment at level 1 takes the whole sum.
        if (!postfix && (!info || info->Level < minLevel)) break;
        // Each operator taken here nests the left operand one level deeper without recursing.
        int nested = depth_ + ++chained;
        // `nested` is a local copy, so depth_ stays as it was and there is nothing to undo. In "a
        // * b + c" the '+' is the second operator of the chain and is checked at depth_ + 3: two
        // for the chain and one added by EnterNesting.
        if (!EnterNesting(nested)) return nullptr;
        if (postfix) {
            Advance();
            auto kind = op.Kind == K::PlusPlus ? AssignmentOperator::Increment : AssignmentOperator::Decrement;
            TextSpan span = TextSpan::FromBounds(left->Span.Start, op.Span.End());
            left = Make<AssignmentExpression>(span, std::move(left), nullptr, kind);
            continue;
        }
        Advance();
        // The right operand at the operator's own level: equal levels group to the right.
        auto right = ParseExpression(info->Level);
        if (!right) return nullptr;
        TextSpan span = TextSpan::FromBounds(left->Span.Start, right->Span.End());
        if (info->Assignment)
            left = Make<AssignmentExpression>(span, std::move(left), std::move(right),
                                              static_cast<AssignmentOperator>(info->Op));
        else
            left = Make<BinaryExpression>(span, std::move(left), std::move(right), static_cast<BinaryOperator>(info->Op));
    }
    return left;
}

ExpressionPtr Parser::ParseUnary() {
    DepthGuard guard(*this);
    if (!guard.ok) return nullptr;
    const SyntaxToken& t = Current();
    UnaryOperator op;
    switch (t.Kind) {
    case K::Exclamation: op = UnaryOperator::Not; break;
    case K::Plus: op = UnaryOperator::Plus; break;
    case K::Minus: op = UnaryOperator::Minus; break;
    case K::At: op = UnaryOperator::Delta; break;
    default: return ParsePrimary();
    }
    const std::int32_t start = Advance().Span.Start;
    // The operand is another unary expression, not a full one, so a prefix binds tighter than the
    // binary operators: "-a * b" negates only a, and "!-a" nests.
    auto operand = ParseUnary();
    if (!operand) return nullptr;
    TextSpan span = TextSpan::FromBounds(start, operand->Span.End());
    return Make<UnaryExpression>(span, std::move(operand), op);
}

ExpressionPtr Parser::MakeLiteral(const SyntaxToken& t) {
    auto lit = Make<LiteralExpression>(t.Span);
    switch (t.Kind) {
    case K::NullKeyword: lit->Type = LiteralKind::Null; break;
    case K::TrueKeyword: lit->Type = LiteralKind::Boolean; lit->Boolean = true; break;
    case K::FalseKeyword: lit->Type = LiteralKind::Boolean; lit->Boolean = false; break;
    case K::NumericLiteral: {
        lit->Type = LiteralKind::Numeric;
        std::u16string_view text = TokenText(t);
        if (t.Has(TokenFlags::HexColor)) {
            std::uint32_t v = 0;
            // The first character is the '#'. For letters, c | 0x20 folds upper case to lower: 'F'
            // becomes 'f' and gives 15, so the digits "1F" make 1 * 16 + 15 = 31. Six digits fit
            // in 24 bits, which a float holds exactly.
            for (char16_t c : text.substr(1)) {
                int d = c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
                v = v * 16 + static_cast<std::uint32_t>(d);
            }
            lit->Number = static_cast<float>(v);
        } else {
            // A malformed number (diagnostic 5 from the lexer) reads as 0.
            lit->Number = Lexer::ParseNumber(text, t.Has(TokenFlags::DecimalPoint)).value_or(0.0f);
        }
        break;
    }
    default: {
        lit->Type = LiteralKind::String;
        std::u16string_view value = TokenValue(t);
        if (t.Has(TokenFlags::DollarSigil) || t.Has(TokenFlags::HashSigil)) value.remove_prefix(1);
        lit->String = std::u16string(value);
        break;
    }
    }
    return lit;
}

ExpressionPtr Parser::ParsePrimary() {
    const SyntaxToken& t = Current();
    switch (t.Kind) {
    case K::Identifier: {
        if (Kind(pos_ + 1) == K::OpenParen) return ParseCall();
        Advance();
        std::u16string_view name = TokenText(t);
        Sigil sigil = Sigil::None;
        if (t.Has(TokenFlags::DollarSigil)) sigil = Sigil::Dollar;
        else if (t.Has(TokenFlags::HashSigil)) sigil = Sigil::Hash;
        if (sigil != Sigil::None) name.remove_prefix(1);
        return Make<NameExpression>(t.Span, Intern(name), sigil);
    }
    case K::StringLiteralOrQuotedIdentifier: {
        Advance();
        std::u16string_view value = TokenValue(t);
        if (t.Has(TokenFlags::DollarSigil))
            return Make<NameExpression>(t.Span, Intern(value.substr(1)), Sigil::Dollar);
        // Quoted text that equals a parameter of the current function refers to that parameter;
        // elsewhere the same text is a string literal. The sigil test comes first, so "$a" is a
        // name whatever the parameters are.
        if (std::find(parameters_.begin(), parameters_.end(), value) != parameters_.end())
            return Make<NameExpression>(t.Span, Intern(value), Sigil::None);
        return MakeLiteral(t);
    }
    case K::NumericLiteral:
    case K::NullKeyword:
    case K::TrueKeyword:
    case K::FalseKeyword:
        Advance();
        return MakeLiteral(t);
    case K::OpenParen: {
        const std::int32_t start = Advance().Span.Start;
        auto first = ParseExpression();
        if (!first) return nullptr;
        // A comma after the first expression turns the bracket into a curve point whose x is
        // already read. A plain bracket makes no node: "(a)" returns a itself, with the span of a
        // alone.
        if (Current().Kind == K::Comma) return ParseBezier(std::move(first), start);
        Expect(K::CloseParen);
        return first;
    }
    default:
        diagnostics_.Add(DiagnosticCode::InvalidExpressionTerm, t.Span, {DescribeFound(t)});
        // Block ends stay for the enclosing statement list.
        if (t.Kind != K::CloseBrace && t.Kind != K::DialogueBlockEndTag) Advance();
        return nullptr;
    }
}

ExpressionPtr Parser::ParseCall() {
    const SyntaxToken& name = Advance();
    auto call = Make<FunctionCallExpression>(name.Span);
    call->TargetName = {Intern(TokenText(name)), name.Span};
    Advance(); // '('
    for (;;) {
        K k = Current().Kind;
        // Separators are skipped wherever they stand, so "f(a,,b)" gets two arguments and no empty
        // one.
        if (k == K::Comma || k == K::Dot || k == K::Ampersand) {
            Advance();
        } else if (k == K::CloseParen) {
            Advance();
            break;
        } else if (k == K::Semicolon || k == K::EndOfFileToken || k == K::CloseBrace ||
                   k == K::DialogueBlockEndTag) {
            // The list ends here without ')'. The token found is not consumed, so it can still
            // close the statement or block around the call.
            Expect(K::CloseParen);
            break;
        } else {
            const std::size_t before = pos_;
            if (auto arg = ParseExpression()) call->Arguments.push_back(std::move(arg));
            else if (pos_ == before) Advance();
        }
    }
    call->Span = TextSpan::FromBounds(name.Span.Start, PreviousEnd());
    return call;
}

// The caller has consumed '(' and x, and passes the position of '(' for the span. The first point
// is a bracketed one; each further one is "(x,y)" or "{x,y}", and the flag records which. So
// "(0,0){5,9}(10,10)" gives three points flagged true, false, true. An expression that fails
// discards the whole curve.
ExpressionPtr Parser::ParseBezier(ExpressionPtr firstX, std::int32_t start) {
    auto bezier = Make<BezierExpression>(TextSpan(start, 0));
    Advance(); // ','
    auto firstY = ParseExpression();
    if (!firstY) return nullptr;
    Expect(K::CloseParen);
    bezier->Points.push_back({std::move(firstX), std::move(firstY), true, TextSpan::FromBounds(start, PreviousEnd())});
    while (Current().Kind == K::OpenParen || Current().Kind == K::OpenBrace) {
        const SyntaxToken& open = Advance();
        const bool starting = open.Kind == K::OpenParen;
        auto x = ParseExpression();
        if (!x) return nullptr;
        Expect(K::Comma);
        auto y = ParseExpression();
        if (!y) return nullptr;
        Expect(starting ? K::CloseParen : K::CloseBrace);
        bezier->Points.push_back({std::move(x), std::move(y), starting, TextSpan::FromBounds(open.Span.Start, PreviousEnd())});
    }
    bezier->Span = TextSpan::FromBounds(start, PreviousEnd());
    return bezier;
}

} // namespace kv::script
