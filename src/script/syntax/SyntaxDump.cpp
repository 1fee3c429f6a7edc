/*
 * Renders tokens, trees and diagnostics as text by appending to a string. For a tree, DumpTree
 * hands the root to a Printer, whose Node method switches on the kind, writes one heading through
 * Line and calls itself for the children one level deeper. Source text passes through Printable in
 * the three dump functions, while TokenToString leaves it raw. Positions are computed from the
 * SourceText, so it must be the one the tokens or diagnostics were made from.
 */
#include "script/syntax/SyntaxDump.h"

#include "common/Utf.h"
#include "script/syntax/SourceText.h"
#include "script/syntax/SyntaxTree.h"

#include <fmt/format.h>

namespace kv::script {

namespace {

// Line breaks, tabs and backslashes shown escaped so that one item stays on one line.
std::string Printable(std::u16string_view text) {
    std::string out;
    // Escaping byte by byte after the conversion works because every byte of a multi-byte UTF-8
    // sequence is 0x80 or above and cannot equal one of these ASCII characters. Doubling the
    // backslash keeps a real tab, shown as \t, distinct from a typed backslash and t, shown as
    // \\t. Quotes pass through unchanged.
    for (char c : Utf16ToUtf8(text)) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out.push_back(c);
    }
    return out;
}

// The switch has no default, so compilers that check enum switches can point out a kind added
// without a name. The return after it serves values outside the enumerators.
std::string_view NodeKindName(SyntaxNodeKind kind) {
    switch (kind) {
    case SyntaxNodeKind::SourceFileRoot: return "SourceFileRoot";
    case SyntaxNodeKind::ChapterDeclaration: return "ChapterDeclaration";
    case SyntaxNodeKind::SceneDeclaration: return "SceneDeclaration";
    case SyntaxNodeKind::FunctionDeclaration: return "FunctionDeclaration";
    case SyntaxNodeKind::Parameter: return "Parameter";
    case SyntaxNodeKind::Block: return "Block";
    case SyntaxNodeKind::IfStatement: return "IfStatement";
    case SyntaxNodeKind::WhileStatement: return "WhileStatement";
    case SyntaxNodeKind::ExpressionStatement: return "ExpressionStatement";
    case SyntaxNodeKind::ReturnStatement: return "ReturnStatement";
    case SyntaxNodeKind::SelectStatement: return "SelectStatement";
    case SyntaxNodeKind::SelectSection: return "SelectSection";
    case SyntaxNodeKind::CallSceneStatement: return "CallSceneStatement";
    case SyntaxNodeKind::CallChapterStatement: return "CallChapterStatement";
    case SyntaxNodeKind::BreakStatement: return "BreakStatement";
    case SyntaxNodeKind::NameExpression: return "NameExpression";
    case SyntaxNodeKind::LiteralExpression: return "LiteralExpression";
    case SyntaxNodeKind::UnaryExpression: return "UnaryExpression";
    case SyntaxNodeKind::BinaryExpression: return "BinaryExpression";
    case SyntaxNodeKind::AssignmentExpression: return "AssignmentExpression";
    case SyntaxNodeKind::FunctionCallExpression: return "FunctionCallExpression";
    case SyntaxNodeKind::BezierExpression: return "BezierExpression";
    case SyntaxNodeKind::DialogueBlock: return "DialogueBlock";
    case SyntaxNodeKind::MarkupNode: return "MarkupNode";
    case SyntaxNodeKind::MarkupBlankLine: return "MarkupBlankLine";
    }
    return "Unknown";
}

// This and the next two arrays are indexed by the operator's numeric value with no range check, so
// their order and length must follow the enums in SyntaxNode.h. BinaryOperator::LessThan is 9, for
// example, and element 9 of BinaryNames is "LessThan".
constexpr std::string_view UnaryNames[] = {"Not", "Plus", "Minus", "Delta"};
constexpr std::string_view BinaryNames[] = {"Multiply", "Divide", "Remainder", "Add", "Subtract", "Equals",
                                            "NotEquals", "LessThanOrEqual", "GreaterThanOrEqual", "LessThan",
                                            "GreaterThan", "And", "Or"};
constexpr std::string_view AssignmentNames[] = {"Assign", "AddAssign", "SubtractAssign", "MultiplyAssign",
                                                "DivideAssign", "Increment", "Decrement"};

// Collects the dump of a tree in one string. The depth travels as a parameter, not as a field, so
// returning from a child needs no indentation to be restored.
class Printer {
public:
    std::string out;

    // Writes two spaces per level, the kind name, the detail if there is one, the span and a line
    // break. The depth must not be negative, as the cast to an unsigned size would turn it into a
    // huge count.
    void Line(int depth, const SyntaxNode& node, const std::string& detail) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += NodeKindName(node.Kind());
        if (!detail.empty()) out += " " + detail;
        out += " " + node.Span.ToString() + "\n";
    }

    // Adds no level of its own: the caller passes the depth the statements should have. Null
    // elements appear as missing.
    void Statements(int depth, const std::vector<StatementPtr>& list) {
        for (const auto& s : list) Node(depth, s.get());
    }

    // Keeps a visible place for an absent child, so that the remaining children of the node can
    // still be told apart by position.
    void Null(int depth) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += "(missing)\n";
    }

    // Visits the tree depth first, parent before children, with the children in the order the
    // cases name them. Recursion goes as deep as the tree is nested. Each static_cast relies on
    // the kind matching the class, so a new kind needs a case that casts to the class declared
    // with it.
    void Node(int depth, const SyntaxNode* node) {
        if (!node) return Null(depth);
        switch (node->Kind()) {
        case SyntaxNodeKind::SourceFileRoot: {
            auto& n = static_cast<const SourceFileRoot&>(*node);
            Line(depth, n, fmt::format("chapters={} scenes={} functions={}", n.ChapterCount, n.SceneCount, n.FunctionCount));
            // Includes are plain strings with spans, not nodes, so they cannot go through Node and
            // their line is built here. They come before all subroutines, whatever their place in
            // the source.
            for (const auto& inc : n.Includes)
                out += std::string(static_cast<std::size_t>(depth + 1) * 2, ' ') + "Include \"" + Printable(inc.Value) + "\"\n";
            for (const auto& s : n.Subroutines) Node(depth + 1, s.get());
            break;
        }
        case SyntaxNodeKind::ChapterDeclaration:
        case SyntaxNodeKind::SceneDeclaration:
        case SyntaxNodeKind::FunctionDeclaration: {
            // The three declaration classes share this base, so one cast serves them all. Only the
            // number of dialogue blocks is printed here, because the blocks themselves appear when
            // the body is walked.
            auto& n = static_cast<const SubroutineDeclaration&>(*node);
            Line(depth, n, "'" + Printable(n.Name.Value) + "'" + fmt::format(" dialogues={}", n.DialogueBlocks.size()));
            // As returns null for chapters and scenes, which leaves them without parameter lines.
            // Parameters are written through Line directly so that their names appear.
            if (auto* f = n.As<FunctionDeclaration>())
                for (const auto& p : f->Parameters) Line(depth + 1, *p, "'" + Printable(p->Name.Value) + "'");
            Node(depth + 1, n.Body.get());
            break;
        }
        // Function parameters do not come this way; a parameter passed straight to Node gets its
        // kind and span without a name.
        case SyntaxNodeKind::Parameter: Line(depth, *node, ""); break;
        case SyntaxNodeKind::Block:
            Line(depth, *node, "");
            Statements(depth + 1, static_cast<const Block&>(*node).Statements);
            break;
        case SyntaxNodeKind::IfStatement: {
            auto& n = static_cast<const IfStatement&>(*node);
            Line(depth, n, "");
            Node(depth + 1, n.Condition.get());
            Node(depth + 1, n.Then.get());
            // An absent else is normal and prints nothing, whereas a null condition or then branch
            // goes to Node and shows up as missing.
            if (n.Else) Node(depth + 1, n.Else.get());
            break;
        }
        case SyntaxNodeKind::WhileStatement: {
            auto& n = static_cast<const WhileStatement&>(*node);
            Line(depth, n, "");
            Node(depth + 1, n.Condition.get());
            Node(depth + 1, n.Body.get());
            break;
        }
        case SyntaxNodeKind::ExpressionStatement:
            Line(depth, *node, "");
            Node(depth + 1, static_cast<const ExpressionStatement&>(*node).Expr.get());
            break;
        case SyntaxNodeKind::ReturnStatement:
        case SyntaxNodeKind::BreakStatement:
        case SyntaxNodeKind::MarkupBlankLine: Line(depth, *node, ""); break;
        case SyntaxNodeKind::SelectStatement:
            Line(depth, *node, "");
            Node(depth + 1, static_cast<const SelectStatement&>(*node).Body.get());
            break;
        case SyntaxNodeKind::SelectSection: {
            auto& n = static_cast<const SelectSection&>(*node);
            Line(depth, n, "'" + Printable(n.Name.Value) + "'");
            Node(depth + 1, n.Body.get());
            break;
        }
        case SyntaxNodeKind::CallChapterStatement: {
            auto& n = static_cast<const CallChapterStatement&>(*node);
            Line(depth, n, "'" + Printable(n.TargetModule.Value) + "'");
            break;
        }
        case SyntaxNodeKind::CallSceneStatement: {
            auto& n = static_cast<const CallSceneStatement&>(*node);
            // An absent module means the current one and prints as a bare @, so scene s gives @ ->
            // 's', and with module m it gives 'm' -> 's'. The quotes keep a module's name apart
            // from the marker.
            std::string module = n.TargetModule ? "'" + Printable(n.TargetModule->Value) + "'" : "@";
            Line(depth, n, module + " -> '" + Printable(n.SceneName.Value) + "'");
            break;
        }
        case SyntaxNodeKind::DialogueBlock: {
            auto& n = static_cast<const DialogueBlock&>(*node);
            Line(depth, n, "box='" + Printable(n.BoxName.Value) + "' name='" + Printable(n.BlockName.Value) + "'");
            Statements(depth + 1, n.Statements);
            break;
        }
        case SyntaxNodeKind::MarkupNode:
            // The class behind the kind MarkupNode is called MarkupStatement, so the cast does not
            // follow the kind's name as it does in the other cases.
            Line(depth, *node, "\"" + Printable(static_cast<const MarkupStatement&>(*node).Text) + "\"");
            break;
        case SyntaxNodeKind::NameExpression: {
            auto& n = static_cast<const NameExpression&>(*node);
            // The name is stored without its sigil, so it is put back here: x with Sigil::Dollar
            // prints as $x, and with Sigil::None as x.
            std::string sigil = n.Sigil == Sigil::Dollar ? "$" : n.Sigil == Sigil::Hash ? "#" : "";
            Line(depth, n, sigil + Printable(n.Name));
            break;
        }
        case SyntaxNodeKind::LiteralExpression: {
            auto& n = static_cast<const LiteralExpression&>(*node);
            switch (n.Type) {
            case LiteralKind::Null: Line(depth, n, "Null"); break;
            case LiteralKind::Boolean: Line(depth, n, n.Boolean ? "Boolean true" : "Boolean false"); break;
            // The field is a float, and fmt writes the shortest digits that read back as the same
            // float, so 0.1 prints as 0.1 and not as its longer double expansion.
            case LiteralKind::Numeric: Line(depth, n, fmt::format("Numeric {}", n.Number)); break;
            case LiteralKind::String: Line(depth, n, "String \"" + Printable(n.String) + "\""); break;
            }
            // The breaks above leave only the inner switch. Without this one a literal would fall
            // into the next case and be cast to UnaryExpression.
            break;
        }
        case SyntaxNodeKind::UnaryExpression: {
            auto& n = static_cast<const UnaryExpression&>(*node);
            Line(depth, n, std::string(UnaryNames[static_cast<int>(n.Operator)]));
            Node(depth + 1, n.Operand.get());
            break;
        }
        case SyntaxNodeKind::BinaryExpression: {
            auto& n = static_cast<const BinaryExpression&>(*node);
            Line(depth, n, std::string(BinaryNames[static_cast<int>(n.Operator)]));
            Node(depth + 1, n.Left.get());
            Node(depth + 1, n.Right.get());
            break;
        }
        case SyntaxNodeKind::AssignmentExpression: {
            auto& n = static_cast<const AssignmentExpression&>(*node);
            Line(depth, n, std::string(AssignmentNames[static_cast<int>(n.Operator)]));
            Node(depth + 1, n.Target.get());
            // Tests Value itself and not GetValue(), which falls back to the target: x++ would
            // then show its target twice. A null value is normal for increment and decrement, so
            // it is not reported as missing.
            if (n.Value) Node(depth + 1, n.Value.get());
            break;
        }
        case SyntaxNodeKind::FunctionCallExpression: {
            auto& n = static_cast<const FunctionCallExpression&>(*node);
            Line(depth, n, "'" + Printable(n.TargetName.Value) + "'");
            for (const auto& a : n.Arguments) Node(depth + 1, a.get());
            break;
        }
        case SyntaxNodeKind::BezierExpression: {
            auto& n = static_cast<const BezierExpression&>(*node);
            Line(depth, n, fmt::format("points={}", n.Points.size()));
            // Points are structs and not nodes, so their heading is written by hand and the
            // coordinates go two levels down. For a bezier at depth 1, the point lines get four
            // spaces and the X and Y expressions six.
            for (const auto& p : n.Points) {
                out += std::string(static_cast<std::size_t>(depth + 1) * 2, ' ') +
                       (p.IsStartingPoint ? "StartingPoint " : "ControlPoint ") + p.Span.ToString() + "\n";
                Node(depth + 2, p.X.get());
                Node(depth + 2, p.Y.get());
            }
            break;
        }
        }
    }
};

} // namespace

// Both numbers are made 1-based by adding one: position 47 on line index 2, which starts at 40,
// gives "3:8". The line index is used without a range check, so the position has to belong to this
// source.
std::string PositionToString(const SourceText& source, std::int32_t position) {
    std::int32_t line = source.GetLineIndex(position);
    return fmt::format("{}:{}", line + 1, position - source.Lines()[static_cast<std::size_t>(line)].Start + 1);
}

// Line breaks in the token stay as they are, so the result can span several lines, unlike a line
// of DumpTokens.
std::string TokenToString(const SourceText& source, const SyntaxToken& token) {
    return std::string(ToString(token.Kind)) + " <" + Utf16ToUtf8(source.GetCharacters(token.Span)) + ">";
}

std::string DumpTokens(const SourceText& source, const std::vector<SyntaxToken>& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        out += PositionToString(source, t.Span.Start) + " " + std::string(ToString(t.Kind)) + " <" +
               Printable(source.GetCharacters(t.Span)) + ">";
        // Flags of zero are left out to keep ordinary tokens short. Others print as at least two
        // hex digits, so 5 becomes 0x05.
        if (t.Flags) out += fmt::format(" flags=0x{:02X}", t.Flags);
        out += "\n";
    }
    return out;
}

std::string DumpTree(const SyntaxTree& tree) {
    Printer p;
    // The root is the only node at depth 0 and comes as a reference, so the missing marker can
    // appear only below it.
    p.Node(0, &tree.Root());
    return p.out;
}

// Only the start of the span becomes a position; its extent shows through the quoted text.
// Arguments follow in their stored order, each in single quotes and escaped. An empty list gives
// an empty string.
std::string DumpDiagnostics(const SourceText& source, const std::vector<Diagnostic>& diagnostics) {
    std::string out;
    for (const auto& d : diagnostics) {
        out += fmt::format("{} {} \"{}\"", d.Code, PositionToString(source, d.Span.Start),
                           Printable(source.GetCharacters(d.Span)));
        for (const auto& a : d.Arguments) out += " '" + Printable(a) + "'";
        out += "\n";
    }
    return out;
}

} // namespace kv::script
