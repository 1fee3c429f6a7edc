// The syntax tree of one script source file. Nodes are plain classes owned through NodePtr by their parent; their
// memory comes from the arena of the SyntaxTree, so a node lives exactly as long as its tree. Walk them with a switch
// on Kind() and the As<T>() casts. Names are interned views (StringInternTable) and stay valid for the life of the
// process; literal texts are owned by their node.
#pragma once

#include "script/syntax/TextSpan.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::script {

class ConstantValue;

// The numbers are the values of the kind.
enum class SyntaxNodeKind : std::uint8_t {
    SourceFileRoot = 1,
    ChapterDeclaration = 2,
    SceneDeclaration = 3,
    FunctionDeclaration = 4,
    Parameter = 5,
    Block = 6,
    IfStatement = 7,
    WhileStatement = 8,
    ExpressionStatement = 9,
    ReturnStatement = 10,
    SelectStatement = 11,
    SelectSection = 12,
    CallSceneStatement = 13,
    CallChapterStatement = 14,
    BreakStatement = 15,
    NameExpression = 16,
    LiteralExpression = 17,
    UnaryExpression = 18,
    BinaryExpression = 19,
    AssignmentExpression = 20,
    FunctionCallExpression = 21,
    BezierExpression = 22,
    DialogueBlock = 23,
    MarkupNode = 24,
    MarkupBlankLine = 25,
};

enum class UnaryOperator : std::uint8_t { Not = 0, Plus = 1, Minus = 2, Delta = 3 };

enum class BinaryOperator : std::uint8_t {
    Multiply = 0, Divide = 1, Remainder = 2, Add = 3, Subtract = 4, Equals = 5, NotEquals = 6,
    LessThanOrEqual = 7, GreaterThanOrEqual = 8, LessThan = 9, GreaterThan = 10, And = 11, Or = 12,
};

enum class AssignmentOperator : std::uint8_t {
    Assign = 0, AddAssign = 1, SubtractAssign = 2, MultiplyAssign = 3, DivideAssign = 4, Increment = 5, Decrement = 6,
};

enum class Sigil : std::uint8_t { None = 0, Dollar = 1, Hash = 2 };

// A string with the span it was taken from.
struct Spanned {
    std::u16string_view Value;
    TextSpan Span;
};

class SyntaxNode {
public:
    explicit SyntaxNode(TextSpan span) : Span(span) {}
    virtual ~SyntaxNode() = default;
    SyntaxNode(const SyntaxNode&) = delete;
    SyntaxNode& operator=(const SyntaxNode&) = delete;

    virtual SyntaxNodeKind Kind() const = 0;

    // Checked downcast by kind: null when the node is not a T.
    template <typename T> const T* As() const { return Kind() == T::StaticKind ? static_cast<const T*>(this) : nullptr; }
    template <typename T> T* As() { return Kind() == T::StaticKind ? static_cast<T*>(this) : nullptr; }

    TextSpan Span;
};

template <SyntaxNodeKind K, typename Base>
class NodeOf : public Base {
public:
    static constexpr SyntaxNodeKind StaticKind = K;
    using Base::Base;
    SyntaxNodeKind Kind() const override { return K; }
};

// Runs the node's destructor; the memory belongs to the tree's arena and is released with it.
struct NodeDeleter {
    void operator()(SyntaxNode* node) const noexcept { node->~SyntaxNode(); }
};
template <typename T> using NodePtr = std::unique_ptr<T, NodeDeleter>;

class Expression : public SyntaxNode { using SyntaxNode::SyntaxNode; };
class Statement : public SyntaxNode { using SyntaxNode::SyntaxNode; };
using ExpressionPtr = NodePtr<Expression>;
using StatementPtr = NodePtr<Statement>;

// ---- Expressions ----

// A variable or bare name; Name is without its sigil or quotes.
class NameExpression final : public NodeOf<SyntaxNodeKind::NameExpression, Expression> {
public:
    NameExpression(TextSpan span, std::u16string_view name, script::Sigil sigil)
        : NodeOf(span), Name(name), Sigil(sigil) {}
    std::u16string_view Name;
    script::Sigil Sigil;
};

enum class LiteralKind : std::uint8_t { Null, Boolean, Numeric, String };

// A literal. Numbers (integer, decimal or '#RRGGBB') are all Numeric singles; String holds the text between the
// quotes without a leading sigil.
class LiteralExpression final : public NodeOf<SyntaxNodeKind::LiteralExpression, Expression> {
public:
    using NodeOf::NodeOf;
    // The script value: Null, Boolean, Numeric or String (UTF-8).
    ConstantValue ToConstantValue() const;
    LiteralKind Type = LiteralKind::Null;
    float Number = 0;
    bool Boolean = false;
    std::u16string String;
};

class UnaryExpression final : public NodeOf<SyntaxNodeKind::UnaryExpression, Expression> {
public:
    UnaryExpression(TextSpan span, ExpressionPtr operand, UnaryOperator op)
        : NodeOf(span), Operand(std::move(operand)), Operator(op) {}
    ExpressionPtr Operand;
    UnaryOperator Operator;
};

class BinaryExpression final : public NodeOf<SyntaxNodeKind::BinaryExpression, Expression> {
public:
    BinaryExpression(TextSpan span, ExpressionPtr left, ExpressionPtr right, BinaryOperator op)
        : NodeOf(span), Left(std::move(left)), Right(std::move(right)), Operator(op) {}
    ExpressionPtr Left;
    ExpressionPtr Right;
    BinaryOperator Operator;
};

// Target op Value. For Increment and Decrement (x++, x--) Value is null: the value is the target itself, which
// GetValue() returns.
class AssignmentExpression final : public NodeOf<SyntaxNodeKind::AssignmentExpression, Expression> {
public:
    AssignmentExpression(TextSpan span, ExpressionPtr target, ExpressionPtr value, AssignmentOperator op)
        : NodeOf(span), Target(std::move(target)), Value(std::move(value)), Operator(op) {}
    const Expression& GetValue() const { return Value ? *Value : *Target; }
    ExpressionPtr Target;
    ExpressionPtr Value;
    AssignmentOperator Operator;
};

// name(arguments) or a statement "name arg arg;" without parentheses.
class FunctionCallExpression final : public NodeOf<SyntaxNodeKind::FunctionCallExpression, Expression> {
public:
    using NodeOf::NodeOf;
    Spanned TargetName;
    std::vector<ExpressionPtr> Arguments;
};

// One point of a bezier literal: "(x, y)" is a starting point, "{x, y}" a control point.
struct BezierPointSyntax {
    ExpressionPtr X;
    ExpressionPtr Y;
    bool IsStartingPoint = false;
    TextSpan Span;
};

// A bezier literal: its points in source order. The binder groups them into cubic segments of four (start, two
// control points, end), the end point being the start of the next segment.
class BezierExpression final : public NodeOf<SyntaxNodeKind::BezierExpression, Expression> {
public:
    using NodeOf::NodeOf;
    std::vector<BezierPointSyntax> Points;
};

// ---- Statements ----

class Block final : public NodeOf<SyntaxNodeKind::Block, Statement> {
public:
    using NodeOf::NodeOf;
    std::vector<StatementPtr> Statements;
};

class ExpressionStatement final : public NodeOf<SyntaxNodeKind::ExpressionStatement, Statement> {
public:
    ExpressionStatement(TextSpan span, ExpressionPtr expression) : NodeOf(span), Expr(std::move(expression)) {}
    ExpressionPtr Expr; // an assignment or a call when no diagnostic was reported
};

class IfStatement final : public NodeOf<SyntaxNodeKind::IfStatement, Statement> {
public:
    using NodeOf::NodeOf;
    ExpressionPtr Condition;  // null when missing (a diagnostic was reported)
    StatementPtr Then;        // null when missing
    StatementPtr Else;        // null without else
};

class WhileStatement final : public NodeOf<SyntaxNodeKind::WhileStatement, Statement> {
public:
    using NodeOf::NodeOf;
    ExpressionPtr Condition;
    StatementPtr Body;
};

class BreakStatement final : public NodeOf<SyntaxNodeKind::BreakStatement, Statement> { using NodeOf::NodeOf; };
class ReturnStatement final : public NodeOf<SyntaxNodeKind::ReturnStatement, Statement> { using NodeOf::NodeOf; };

// select { case ...: { } ... }: the sections are the SelectSection statements of the body.
class SelectStatement final : public NodeOf<SyntaxNodeKind::SelectStatement, Statement> {
public:
    using NodeOf::NodeOf;
    NodePtr<Block> Body;
};

class SelectSection final : public NodeOf<SyntaxNodeKind::SelectSection, Statement> {
public:
    using NodeOf::NodeOf;
    Spanned Name;  // the texts of the tokens before '{' or ':' (strings without quotes)
    NodePtr<Block> Body;
};

class CallChapterStatement final : public NodeOf<SyntaxNodeKind::CallChapterStatement, Statement> {
public:
    using NodeOf::NodeOf;
    Spanned TargetModule;
};

// call_scene module -> scene;  or  call_scene @-> scene;  (TargetModule empty: a scene of the current module)
class CallSceneStatement final : public NodeOf<SyntaxNodeKind::CallSceneStatement, Statement> {
public:
    using NodeOf::NodeOf;
    std::optional<Spanned> TargetModule;
    Spanned SceneName;
};

// <pre box>[name] ... </pre>: markup lines, blank lines and code in source order.
class DialogueBlock final : public NodeOf<SyntaxNodeKind::DialogueBlock, Statement> {
public:
    using NodeOf::NodeOf;
    Spanned BlockName;
    Spanned BoxName;
    std::vector<StatementPtr> Statements;
};

// One markup token of a dialogue block (kind MarkupNode); Text is the markup as written.
class MarkupStatement final : public NodeOf<SyntaxNodeKind::MarkupNode, Statement> {
public:
    MarkupStatement(TextSpan span, std::u16string_view text) : NodeOf(span), Text(text) {}
    std::u16string_view Text; // a view into the tree's SourceText
};

class MarkupBlankLine final : public NodeOf<SyntaxNodeKind::MarkupBlankLine, Statement> { using NodeOf::NodeOf; };

// ---- Declarations ----

class Parameter final : public NodeOf<SyntaxNodeKind::Parameter, SyntaxNode> {
public:
    Parameter(TextSpan span, Spanned name) : NodeOf(span), Name(name) {}
    Spanned Name; // without sigil or quotes
};

class SubroutineDeclaration : public SyntaxNode {
public:
    using SyntaxNode::SyntaxNode;
    Spanned Name;
    NodePtr<Block> Body;
    // Every dialogue block of the body, nested ones included, in source order (observers into Body).
    std::vector<const DialogueBlock*> DialogueBlocks;
};

class ChapterDeclaration final : public NodeOf<SyntaxNodeKind::ChapterDeclaration, SubroutineDeclaration> {
    using NodeOf::NodeOf;
};
class SceneDeclaration final : public NodeOf<SyntaxNodeKind::SceneDeclaration, SubroutineDeclaration> {
    using NodeOf::NodeOf;
};
class FunctionDeclaration final : public NodeOf<SyntaxNodeKind::FunctionDeclaration, SubroutineDeclaration> {
public:
    using NodeOf::NodeOf;
    std::vector<NodePtr<Parameter>> Parameters;
};

class SourceFileRoot final : public NodeOf<SyntaxNodeKind::SourceFileRoot, SyntaxNode> {
public:
    using NodeOf::NodeOf;
    std::vector<Spanned> Includes; // the strings of the #include directives, without quotes
    std::vector<NodePtr<SubroutineDeclaration>> Subroutines; // in source order
    int ChapterCount = 0;
    int SceneCount = 0;
    int FunctionCount = 0;
};

} // namespace kv::script
