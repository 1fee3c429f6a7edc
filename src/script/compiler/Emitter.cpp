/*
 * Lowers the syntax tree of one subroutine to stack bytecode in a single walk: value expressions
 * push their results, and operators, stores, calls and conditional jumps take them off. Forward
 * jumps are written with a zero operand and patched when their target is reached. Slots, imports
 * and subroutine indices are asked of the compilation and the module builder during the walk, so
 * the visiting order decides how new names are numbered. String operands stay zero, and their
 * positions are handed back for the builder to fill in. Mistakes in the script are reported and
 * emission goes on, while exceeded size limits throw. An instance serves one EmitSubroutine call,
 * since its buffer is not reset.
 */
#include "script/compiler/Emitter.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "script/compiler/BuiltInNames.h"
#include "script/compiler/Compilation.h"
#include "script/compiler/KvxModuleBuilder.h"
#include "script/syntax/SyntaxTree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace kv::script {
namespace {

// Emitter.h does not see the enum, so codes travel as int and Report casts them back.
int Code(CompilerDiagnosticCode code) { return static_cast<int>(code); }

// std::less gives a total order over unrelated pointers, which a plain < does not promise. The
// index is ignored, so a lookup can pass any number as the second member.
bool ByBlock(const std::pair<const DialogueBlock*, std::uint16_t>& a, const std::pair<const DialogueBlock*, std::uint16_t>& b) {
    return std::less<const DialogueBlock*>()(a.first, b.first);
}

} // namespace

// The members are set before any check runs, because Fail reads the builder and the subroutine to
// word its message.
Emitter::Emitter(KvxModuleBuilder& builder, const SubroutineSymbol& subroutine)
    : builder_(&builder), compilation_(&builder.GetCompilation()), subroutine_(&subroutine), tree_(subroutine.File->Tree) {
    // Registering the parameters before the body is emitted makes IsGlobalName true for them. A
    // bare use of a parameter's name then loads the global instead of becoming a string.
    if (subroutine.Kind() == SymbolKind::Function)
        for (const auto& p : static_cast<const FunctionSymbol&>(subroutine).Parameters) GlobalSlot(p->Name);
    const auto& blocks = subroutine.Declaration->DialogueBlocks;
    blockIndices_.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Index 0xFFFF is still valid, so 65536 blocks pass and one more fails.
        if (i > 0xFFFF) Fail("the dialogue block count does not fit in 16 bits");
        blockIndices_.emplace_back(blocks[i], static_cast<std::uint16_t>(i));
    }
    // Sorting by address serves the binary search in EmitStatement. Each index still gives the
    // block's place in the declaration, which is also its place in blockOffsets.
    std::sort(blockIndices_.begin(), blockIndices_.end(), ByBlock);
}

// For limits that leave no usable bytecode: the exception abandons the subroutine, whereas Report
// records a diagnostic and lets emission continue.
void Emitter::Fail(const std::string& what) const {
    throw InvalidOperationException("Module '" + builder_->ModuleName() + "', subroutine '" + Utf16ToUtf8(subroutine_->Name) +
                                    "': " + what + ".");
}

// The span is paired with the tree of the file that declares the subroutine, which can be an
// include and not the module's root.
void Emitter::Report(int code, TextSpan span, std::vector<std::u16string> arguments) {
    compilation_->Report(*tree_, static_cast<CompilerDiagnosticCode>(code), span, std::move(arguments));
}

// Adds the module and subroutine to the error of a full table. Fail does not return, so the catch
// branch needs no value.
std::uint16_t Emitter::GlobalSlot(std::u16string_view name) {
    try {
        return compilation_->GetGlobalSlot(name);
    } catch (const InvalidOperationException& e) {
        Fail(e.what());
    }
}

std::uint16_t Emitter::FlagSlot(std::u16string_view name) {
    try {
        return compilation_->GetFlagSlot(name);
    } catch (const InvalidOperationException& e) {
        Fail(e.what());
    }
}

// Call this right after the bytes that precede the operand, because the current length is recorded
// as its position. With PushImmediate at 10 and the type byte at 11, position 12 is noted. The
// text is kept as a view, so its owner must outlive the list.
void Emitter::StringOperand(std::u16string_view text) {
    strings_.push_back({static_cast<std::uint32_t>(code_.Length()), text});
    code_.WriteU16(0);
}

void Emitter::EmitSubroutine(std::vector<std::uint8_t>& code, std::vector<std::uint32_t>& blockOffsets) {
    if (subroutine_->Declaration->Body) EmitStatement(*subroutine_->Declaration->Body);
    // Emitted even when the body ends in its own return, since the dialogue blocks' code follows
    // directly and execution must not run into it.
    Op(Opcode::Return);
    blockOffsets.clear();
    // The same order as the constructor's numbering, so the operand of a DialogueBlock instruction
    // selects the matching entry in blockOffsets.
    for (const DialogueBlock* block : subroutine_->Declaration->DialogueBlocks) {
        blockOffsets.push_back(static_cast<std::uint32_t>(code_.Length()));
        EmitDialogueBlockCode(*block);
    }
    // The limit covers the body and all dialogue blocks together: 65535 bytes pass, 65536 fail.
    if (code_.Length() > 0xFFFF) Fail("the code length does not fit in 16 bits");
    code = code_.ToVector();
}

// ---- Jumps ----

Emitter::JumpPlaceholder Emitter::EmitJump(Opcode op) {
    // The opcode's position is kept, not the operand's, because the distance is counted from the
    // opcode.
    JumpPlaceholder jump{code_.Length()};
    Op(op);
    code_.WriteU16(0);
    return jump;
}

void Emitter::PatchJump(JumpPlaceholder jump, std::size_t target) {
    // A jump at 10 to target 25 stores 15 in bytes 11 and 12. A backward jump at 40 to target 12
    // stores -28, written as 0xFFE4.
    const auto offset = static_cast<std::int64_t>(target) - static_cast<std::int64_t>(jump.OpcodePosition);
    // The signed distance reaches from -32768 to 32767, so a long branch or loop can fail here
    // although the subroutine is within its 65535 bytes.
    if (offset < INT16_MIN || offset > INT16_MAX) Fail("a jump does not fit in 16 bits");
    code_.PatchU16(jump.OpcodePosition + 1, static_cast<std::uint16_t>(static_cast<std::int16_t>(offset)));
}

// For backward jumps, whose target is already known, so the placeholder is patched at once.
void Emitter::EmitJumpTo(Opcode op, std::size_t target) { PatchJump(EmitJump(op), target); }

// The count is a single byte in both built-in and script calls, so 255 is the last value accepted.
std::uint8_t Emitter::ArgumentCount(std::size_t count) {
    if (count > 0xFF) Fail("a call has more than 255 arguments");
    return static_cast<std::uint8_t>(count);
}

// ---- Expressions ----

void Emitter::EmitNumber(float value) {
    // Negative zero compares equal to 0.0f, so the sign bit is tested too; -0.0 goes out as an
    // immediate and keeps its sign. NaN fails both comparisons and also ends up as an immediate.
    if (value == 0.0f && !std::signbit(value)) {
        Op(Opcode::PushZero);
    } else if (value == 1.0f) {
        Op(Opcode::PushOne);
    } else {
        Op(Opcode::PushImmediate);
        code_.WriteU8(static_cast<std::uint8_t>(ImmediateType::Numeric));
        code_.WriteF32(value);
    }
}

void Emitter::EmitString(std::u16string_view text, bool constantStrings) {
    // The empty string has an opcode of its own and so takes no entry in the module's string table
    // here.
    if (text.empty()) {
        Op(Opcode::PushEmptyString);
        return;
    }
    // With the flag set, a string whose text names a built-in constant is emitted as that constant
    // and is not recorded as a string use.
    if (constantStrings) {
        if (auto constant = LookupBuiltInConstant(text)) {
            Op(Opcode::PushImmediate);
            code_.WriteU8(static_cast<std::uint8_t>(ImmediateType::BuiltInConstant));
            code_.WriteU8(static_cast<std::uint8_t>(*constant));
            return;
        }
    }
    Op(Opcode::PushImmediate);
    code_.WriteU8(static_cast<std::uint8_t>(ImmediateType::String));
    StringOperand(text);
}

void Emitter::EmitLiteral(const LiteralExpression& literal, bool constantStrings) {
    switch (literal.Type) {
    case LiteralKind::Null: Op(Opcode::PushNull); break;
    case LiteralKind::Boolean: Op(literal.Boolean ? Opcode::PushTrue : Opcode::PushFalse); break;
    case LiteralKind::Numeric: EmitNumber(literal.Number); break;
    case LiteralKind::String: EmitString(literal.String, constantStrings); break;
    }
}

void Emitter::EmitName(const NameExpression& name) {
    // The order of the tests is the binding rule. A '$' name takes a slot on first use, but a bare
    // name only loads a global that is already registered and otherwise becomes a constant or a
    // string. So a bare foo met before the first $foo is the text "foo", and one met after it
    // loads the variable.
    if (name.Sigil == Sigil::Dollar || (name.Sigil == Sigil::None && compilation_->IsGlobalName(name.Name))) {
        OpU16(Opcode::LoadGlobal, GlobalSlot(name.Name));
    } else if (name.Sigil == Sigil::Hash) {
        OpU16(Opcode::LoadFlag, FlagSlot(name.Name));
    } else if (auto constant = LookupBuiltInConstant(name.Name)) {
        Op(Opcode::PushImmediate);
        code_.WriteU8(static_cast<std::uint8_t>(ImmediateType::BuiltInConstant));
        code_.WriteU8(static_cast<std::uint8_t>(*constant));
    } else {
        // The constant lookup has just failed for this name, so the string is emitted without
        // trying it again.
        EmitString(name.Name, false);
    }
}

// constantStrings is handed down through unary, binary and bezier operands. Calls ignore it, since
// EmitCall decides for each argument itself.
void Emitter::EmitValue(const Expression& expression, bool constantStrings) {
    switch (expression.Kind()) {
    case SyntaxNodeKind::LiteralExpression:
        EmitLiteral(static_cast<const LiteralExpression&>(expression), constantStrings);
        return;
    case SyntaxNodeKind::NameExpression:
        EmitName(static_cast<const NameExpression&>(expression));
        return;
    case SyntaxNodeKind::UnaryExpression: {
        const auto& unary = static_cast<const UnaryExpression&>(expression);
        // A missing operand becomes null so that the operator still finds a value on the stack;
        // the binary case does the same for either side.
        if (unary.Operand) EmitValue(*unary.Operand, constantStrings);
        else Op(Opcode::PushNull);
        switch (unary.Operator) {
        case UnaryOperator::Not: Op(Opcode::Not); break;
        case UnaryOperator::Minus: Op(Opcode::Negate); break;
        case UnaryOperator::Delta: Op(Opcode::Delta); break;
        // Unary plus needs no instruction, as the operand's value is already the result.
        case UnaryOperator::Plus: break;
        }
        return;
    }
    case SyntaxNodeKind::BinaryExpression: {
        const auto& binary = static_cast<const BinaryExpression&>(expression);
        // The right operand goes first, which leaves the left one on top: a - b pushes b, then a,
        // then runs Binary. New names on the right therefore get their slots before those on the
        // left.
        if (binary.Right) EmitValue(*binary.Right, constantStrings);
        else Op(Opcode::PushNull);
        if (binary.Left) EmitValue(*binary.Left, constantStrings);
        else Op(Opcode::PushNull);
        if (binary.Operator == BinaryOperator::Equals) {
            Op(Opcode::Equal);
        } else if (binary.Operator == BinaryOperator::NotEquals) {
            Op(Opcode::NotEqual);
        } else {
            Op(Opcode::Binary);
            // The enum's numeric value is the operand byte itself, so renumbering BinaryOperator
            // changes the bytecode.
            code_.WriteU8(static_cast<std::uint8_t>(binary.Operator));
        }
        return;
    }
    case SyntaxNodeKind::BezierExpression:
        EmitBezier(static_cast<const BezierExpression&>(expression), constantStrings);
        return;
    case SyntaxNodeKind::FunctionCallExpression: {
        const auto& call = static_cast<const FunctionCallExpression&>(expression);
        // EmitCall returns false both for a call without a result and for an unknown name.
        // Comparing lengths tells them apart, so an unknown name is not reported twice.
        const std::size_t before = code_.Length();
        if (EmitCall(call)) return;
        // An unresolved call emitted nothing and has its own diagnostic.
        if (code_.Length() != before) Report(Code(CompilerDiagnosticCode::NoValue), expression.Span);
        Op(Opcode::PushNull);
        return;
    }
    case SyntaxNodeKind::AssignmentExpression:
        // The store is still carried out; only the use of the assignment as a value is reported
        // and replaced by null.
        EmitAssignment(static_cast<const AssignmentExpression&>(expression));
        Report(Code(CompilerDiagnosticCode::NoValue), expression.Span);
        Op(Opcode::PushNull);
        return;
    default:
        Report(Code(CompilerDiagnosticCode::NoValue), expression.Span);
        Op(Opcode::PushNull);
        return;
    }
}

void Emitter::EmitEffect(const Expression& expression) {
    switch (expression.Kind()) {
    case SyntaxNodeKind::AssignmentExpression:
        EmitAssignment(static_cast<const AssignmentExpression&>(expression));
        break;
    case SyntaxNodeKind::FunctionCallExpression:
        // A built-in with a result leaves it on the stack here: the instruction set has no Pop.
        EmitCall(static_cast<const FunctionCallExpression&>(expression));
        break;
    default:
        break; // not a statement; the parser reported it
    }
}

// For $x += 2 the code is: push 2, LoadGlobal x, Binary Add, StoreGlobal x. For $x++ it is
// LoadGlobal, Increment, StoreGlobal, with no value expression.
void Emitter::EmitAssignment(const AssignmentExpression& assignment) {
    // The target is bound first: this fixes the slot order, and whether the value's names are variables.
    const auto* target = assignment.Target ? assignment.Target->As<NameExpression>() : nullptr;
    bool isFlag = false;
    std::uint16_t slot = 0;
    if (target && target->Sigil == Sigil::Hash) {
        isFlag = true;
        slot = FlagSlot(target->Name);
    } else if (target && (target->Sigil == Sigil::Dollar || compilation_->IsGlobalName(target->Name))) {
        slot = GlobalSlot(target->Name);
    } else {
        // A bare name that is not yet a global cannot be assigned to. Nothing is emitted, so the
        // names on the value side take no slots either.
        Report(Code(CompilerDiagnosticCode::InvalidAssignmentTarget), assignment.Target ? assignment.Target->Span : assignment.Span);
        return;
    }
    const Opcode load = isFlag ? Opcode::LoadFlag : Opcode::LoadGlobal;
    switch (assignment.Operator) {
    case AssignmentOperator::Increment:
    case AssignmentOperator::Decrement:
        OpU16(load, slot);
        Op(assignment.Operator == AssignmentOperator::Increment ? Opcode::Increment : Opcode::Decrement);
        break;
    default: {
        if (assignment.Value) EmitValue(*assignment.Value, false);
        else Op(Opcode::PushNull);
        // 0xFF stands for no operator: a plain assignment goes from its value straight to the
        // store.
        std::uint8_t op = 0xFF;
        switch (assignment.Operator) {
        case AssignmentOperator::AddAssign: op = static_cast<std::uint8_t>(BinaryOperatorByte::Add); break;
        case AssignmentOperator::SubtractAssign: op = static_cast<std::uint8_t>(BinaryOperatorByte::Subtract); break;
        case AssignmentOperator::MultiplyAssign: op = static_cast<std::uint8_t>(BinaryOperatorByte::Multiply); break;
        case AssignmentOperator::DivideAssign: op = static_cast<std::uint8_t>(BinaryOperatorByte::Divide); break;
        default: break;
        }
        if (op != 0xFF) {
            // Loaded after the value so that the variable lies on top as the left operand, the
            // order EmitValue uses for binaries: $x -= 3 computes x - 3.
            OpU16(load, slot);
            Op(Opcode::Binary);
            code_.WriteU8(op);
        }
        break;
    }
    }
    OpU16(isFlag ? Opcode::StoreFlag : Opcode::StoreGlobal, slot);
}

// Built-ins are looked up first, so they win over a script function of the same name. Built-in
// arguments stay on the stack, while script arguments are moved into the parameters' global slots
// before the call.
bool Emitter::EmitCall(const FunctionCallExpression& call) {
    const auto& name = call.TargetName.Value;
    if (auto builtIn = LookupBuiltInFunction(name)) {
        // The count includes missing arguments, which are pushed as null below, so it matches the
        // number of values on the stack.
        const auto count = ArgumentCount(call.Arguments.size());
        // Strings that name constants become constants, except in the first argument.
        for (std::size_t i = 0; i < call.Arguments.size(); ++i) {
            if (call.Arguments[i]) EmitValue(*call.Arguments[i], i > 0);
            else Op(Opcode::PushNull);
        }
        Op(Opcode::CallBuiltIn);
        code_.WriteU8(static_cast<std::uint8_t>(*builtIn));
        code_.WriteU8(count);
        return BuiltInReturnsValue(static_cast<std::uint8_t>(*builtIn));
    }
    const FunctionSymbol* function = builder_->Module().FindFunction(name);
    if (!function) {
        Report(Code(CompilerDiagnosticCode::UnknownName), call.TargetName.Span, {std::u16string(name)});
        return false;
    }
    // This counts the arguments as written, while only those with a matching parameter are
    // emitted. f(1, 2, 3) with two parameters gives two pushes, two stores and a count byte of 3.
    const auto count = ArgumentCount(call.Arguments.size());
    // Every argument is evaluated before any parameter is stored, so f($b, $a) passes the old values. Slots are
    // taken in the order argument, parameter, argument, parameter, ... as when each store followed its argument.
    const std::size_t passed = std::min(call.Arguments.size(), function->Parameters.size());
    std::vector<std::uint16_t> slots(passed);
    for (std::size_t i = 0; i < passed; ++i) {
        if (call.Arguments[i]) EmitValue(*call.Arguments[i], false);
        else Op(Opcode::PushNull);
        slots[i] = GlobalSlot(function->Parameters[i]->Name);
    }
    // The last argument is on top of the stack, so the stores run backwards. For f(1, 2) the first
    // store puts 2 in the second parameter and the next puts 1 in the first.
    for (std::size_t i = passed; i-- > 0;) OpU16(Opcode::StoreGlobal, slots[i]);
    const SourceModuleSymbol& target = *function->File->Module;
    if (&target == &builder_->Module()) {
        OpU16(Opcode::Call, builder_->GetSubroutineIndex(*function));
    } else {
        const auto import = builder_->GetImportIndex(target);
        // The index comes from the target module's own numbering. It is fixed when that module's
        // builder is constructed, so the target need not have been emitted yet.
        const auto index = compilation_->GetModuleBuilder(*function->File->Module).GetSubroutineIndex(*function);
        OpU16(Opcode::CallFar, import);
        code_.WriteU16(index);
    }
    code_.WriteU8(count);
    // Script functions leave no value, so EmitValue reports such a call in value position and
    // pushes null.
    return false;
}

void Emitter::EmitBezier(const BezierExpression& bezier, bool constantStrings) {
    Op(Opcode::BezierStart);
    const std::size_t points = bezier.Points.size();
    // Neighbouring segments share an end point: 7 points give 2 segments, 0 to 3 and 3 to 6, and
    // point 3 is emitted twice. With 8 points there are still 2 segments, and the last point is
    // reported. The guard keeps 0 - 1 from wrapping around in unsigned arithmetic.
    const std::size_t segments = points >= 1 ? (points - 1) / 3 : 0;
    if (points == 0 || (points - 1) % 3 != 0) Report(Code(CompilerDiagnosticCode::BezierPointCount), bezier.Span);
    for (std::size_t s = 0; s < segments; ++s) {
        for (std::size_t k = 0; k < 4; ++k) {
            const auto& point = bezier.Points[3 * s + k];
            if (point.X) EmitValue(*point.X, constantStrings);
            else Op(Opcode::PushNull);
            if (point.Y) EmitValue(*point.Y, constantStrings);
            else Op(Opcode::PushNull);
        }
        Op(Opcode::BezierSegment);
    }
    Op(Opcode::BezierEnd);
}

// ---- Statements ----

void Emitter::EmitStatement(const Statement& statement) {
    switch (statement.Kind()) {
    case SyntaxNodeKind::Block:
        for (const auto& s : static_cast<const Block&>(statement).Statements)
            if (s) EmitStatement(*s);
        break;
    case SyntaxNodeKind::ExpressionStatement:
        if (const auto& e = static_cast<const ExpressionStatement&>(statement).Expr) EmitEffect(*e);
        break;
    case SyntaxNodeKind::IfStatement:
        EmitIf(static_cast<const IfStatement&>(statement));
        break;
    case SyntaxNodeKind::WhileStatement:
        EmitWhile(static_cast<const WhileStatement&>(statement));
        break;
    case SyntaxNodeKind::ReturnStatement:
        Op(Opcode::Return);
        break;
    case SyntaxNodeKind::BreakStatement:
        if (breakScopes_.empty()) {
            Report(Code(CompilerDiagnosticCode::BreakOutsideLoop), statement.Span);
            break;
        }
        // The jump belongs to the innermost open loop or select, which patches it when its end is
        // known.
        breakScopes_.back().Jumps.push_back(EmitJump(Opcode::Jump));
        break;
    case SyntaxNodeKind::SelectStatement:
        EmitSelect(static_cast<const SelectStatement&>(statement));
        break;
    case SyntaxNodeKind::SelectSection:
        EmitSection(static_cast<const SelectSection&>(statement));
        break;
    case SyntaxNodeKind::CallChapterStatement:
        EmitCallChapter(static_cast<const CallChapterStatement&>(statement));
        break;
    case SyntaxNodeKind::CallSceneStatement:
        EmitCallScene(static_cast<const CallSceneStatement&>(statement));
        break;
    case SyntaxNodeKind::DialogueBlock: {
        const auto& block = static_cast<const DialogueBlock&>(statement);
        // Only the block's index is emitted here; its code follows the body's Return. The 0 in the
        // search key is a filler that ByBlock ignores.
        auto it = std::lower_bound(blockIndices_.begin(), blockIndices_.end(), std::pair<const DialogueBlock*, std::uint16_t>(&block, 0), ByBlock);
        if (it != blockIndices_.end() && it->first == &block) OpU16(Opcode::DialogueBlock, it->second);
        break;
    }
    case SyntaxNodeKind::MarkupNode:
        Op(Opcode::DisplayMarkup);
        StringOperand(static_cast<const MarkupStatement&>(statement).Text);
        break;
    case SyntaxNodeKind::MarkupBlankLine:
        Op(Opcode::AwaitLine);
        break;
    default:
        break;
    }
}

// With JumpIfFalse at 5 and a 10-byte then branch at 8 to 17, the Jump sits at 18 and the else
// branch starts at 21, so the first jump stores 16.
void Emitter::EmitIf(const IfStatement& statement) {
    if (!statement.Condition) return; // reported by the parser
    EmitValue(*statement.Condition, false);
    const auto toElse = EmitJump(Opcode::JumpIfFalse);
    if (statement.Then) EmitStatement(*statement.Then);
    if (statement.Else) {
        const auto toEnd = EmitJump(Opcode::Jump);
        // Patched after the Jump is written, so that a false condition lands behind it, on the
        // first byte of the else branch.
        PatchJump(toElse, code_.Length());
        EmitStatement(*statement.Else);
        PatchJump(toEnd, code_.Length());
    } else {
        PatchJump(toElse, code_.Length());
    }
}

void Emitter::EmitWhile(const WhileStatement& statement) {
    if (!statement.Condition) return; // reported by the parser
    // Taken before the condition, because the backward jump must evaluate it again on each round.
    const std::size_t start = code_.Length();
    EmitValue(*statement.Condition, false);
    const auto toExit = EmitJump(Opcode::JumpIfFalse);
    breakScopes_.emplace_back();
    if (statement.Body) EmitStatement(*statement.Body);
    EmitJumpTo(Opcode::Jump, start);
    const std::size_t exit = code_.Length();
    PatchJump(toExit, exit);
    // The breaks leave by the same exit as a false condition. They must be patched before the
    // scope is popped, which discards the list.
    for (auto jump : breakScopes_.back().Jumps) PatchJump(jump, exit);
    breakScopes_.pop_back();
}

// Opens no break scope, so a break in a section leaves the select around it. After its body a
// section falls through to whatever follows, so several can run in one round.
void Emitter::EmitSection(const SelectSection& section) {
    Op(Opcode::IsPressed);
    StringOperand(section.Name.Value);
    const auto over = EmitJump(Opcode::JumpIfFalse);
    if (section.Body) EmitStatement(*section.Body);
    PatchJump(over, code_.Length());
}

void Emitter::EmitSelect(const SelectStatement& statement) {
    Op(Opcode::SelectStart);
    // The loop head lies behind SelectStart, which therefore runs once while the sections are
    // polled again each round.
    const std::size_t sections = code_.Length();
    breakScopes_.emplace_back();
    if (statement.Body)
        for (const auto& s : statement.Body->Statements)
            if (s) EmitStatement(*s);
    Op(Opcode::SelectLoop);
    // A false result from SelectLoop goes back to the sections; a true one falls through to
    // SelectEnd.
    EmitJumpTo(Opcode::JumpIfFalse, sections);
    // A break lands on SelectEnd, so the select's cleanup still runs.
    const std::size_t end = code_.Length();
    Op(Opcode::SelectEnd);
    for (auto jump : breakScopes_.back().Jumps) PatchJump(jump, end);
    breakScopes_.pop_back();
}

void Emitter::EmitCallChapter(const CallChapterStatement& statement) {
    const auto path = Utf16ToUtf8(statement.TargetModule.Value);
    const SyntaxTree* tree = nullptr;
    try {
        tree = &compilation_->GetSyntaxTree(path);
    } catch (const FileNotFoundException&) {
        Report(Code(CompilerDiagnosticCode::ModuleNotFound), statement.TargetModule.Span, {std::u16string(statement.TargetModule.Value)});
        return;
    }
    // Only a missing module is this call's fault; a missing include inside it fails as it would for a root.
    SourceModuleSymbol* target = &compilation_->GetSourceModule(*tree);
    const ChapterSymbol* main = target->FindChapter(u"main");
    if (!main) {
        Report(Code(CompilerDiagnosticCode::ModuleWithoutMain), statement.TargetModule.Span);
        return;
    }
    // The import is taken only after main was found, so a failed call adds no entry to the import
    // table.
    const auto import = builder_->GetImportIndex(*target);
    const auto index = compilation_->GetModuleBuilder(*target).GetSubroutineIndex(*main);
    OpU16(Opcode::CallChapter, import);
    code_.WriteU16(index);
}

void Emitter::EmitCallScene(const CallSceneStatement& statement) {
    // Without a module name the scene is looked up in the module being built.
    SourceModuleSymbol* target = &builder_->Module();
    if (statement.TargetModule) {
        const SyntaxTree* tree = nullptr;
        try {
            tree = &compilation_->GetSyntaxTree(Utf16ToUtf8(statement.TargetModule->Value));
        } catch (const FileNotFoundException&) {
            Report(Code(CompilerDiagnosticCode::ModuleNotFound), statement.TargetModule->Span,
                   {std::u16string(statement.TargetModule->Value)});
            return;
        }
        target = &compilation_->GetSourceModule(*tree);
    }
    const SceneSymbol* scene = target->FindScene(statement.SceneName.Value);
    if (!scene) {
        Report(Code(CompilerDiagnosticCode::UnknownName), statement.SceneName.Span, {std::u16string(statement.SceneName.Value)});
        return;
    }
    // A scene of this same module is also called through the import table, so the module can
    // appear among its own imports.
    const auto import = builder_->GetImportIndex(*target);
    const auto index = compilation_->GetModuleBuilder(*target).GetSubroutineIndex(*scene);
    OpU16(Opcode::CallChapter, import);
    code_.WriteU16(index);
}

void Emitter::EmitDialogueBlockCode(const DialogueBlock& block) {
    // One BeginLine at the start, then one before the first markup after each AwaitLine.
    Op(Opcode::BeginLine);
    // Markup A, two blank lines, then markup B give BeginLine, DisplayMarkup A, AwaitLine,
    // AwaitLine, BeginLine, DisplayMarkup B. Blank lines at the end open no further line.
    bool lineOpen = true;
    for (const auto& s : block.Statements) {
        if (!s) continue;
        if (s->Kind() == SyntaxNodeKind::MarkupNode) {
            if (!lineOpen) Op(Opcode::BeginLine);
            lineOpen = true;
            Op(Opcode::DisplayMarkup);
            StringOperand(static_cast<const MarkupStatement&>(*s).Text);
        } else if (s->Kind() == SyntaxNodeKind::MarkupBlankLine) {
            Op(Opcode::AwaitLine);
            lineOpen = false;
        } else {
            EmitStatement(*s);
        }
    }
    // Blocks lie one after another in the code, so each needs its own Return to keep from running
    // into the next.
    Op(Opcode::Return);
}

} // namespace kv::script
