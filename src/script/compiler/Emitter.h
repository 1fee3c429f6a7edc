// Turns the body of one subroutine into bytecode for the module being built.
#pragma once

#include "script/compiler/ByteWriter.h"
#include "script/compiler/Symbols.h"
#include "script/format/Opcode.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv::script {

class Compilation;
class KvxModuleBuilder;
class SyntaxTree;

class Emitter {
public:
    // For a function, registers every parameter name as a '$' global, in parameter order.
    Emitter(KvxModuleBuilder& builder, const SubroutineSymbol& subroutine);

    // Emits the body, then Return, then each dialogue block's code (its offset recorded relative to the start).
    // String operands are left at zero; StringUses lists them in the order the code names them.
    void EmitSubroutine(std::vector<std::uint8_t>& code, std::vector<std::uint32_t>& blockOffsets);

    struct StringUse {
        std::uint32_t Position; // of the 16-bit operand, from the start of the code
        std::u16string_view Text;
    };
    std::vector<StringUse>& StringUses() { return strings_; }

private:
    struct JumpPlaceholder {
        std::size_t OpcodePosition;
    };
    // The jumps that `break`s of one loop or select left to be patched to its end.
    struct BreakScope {
        std::vector<JumpPlaceholder> Jumps;
    };

    // Expressions in value position leave exactly one value; one that produces none reports 102 and pushes null.
    void EmitValue(const Expression& expression, bool constantStrings);
    // An expression statement: an assignment or a call, leaving nothing of its own.
    void EmitEffect(const Expression& expression);
    // Returns whether the call left a value.
    bool EmitCall(const FunctionCallExpression& call);
    void EmitAssignment(const AssignmentExpression& assignment);
    void EmitName(const NameExpression& name);
    void EmitLiteral(const LiteralExpression& literal, bool constantStrings);
    void EmitString(std::u16string_view text, bool constantStrings);
    void EmitNumber(float value);
    void EmitBezier(const BezierExpression& bezier, bool constantStrings);

    void EmitStatement(const Statement& statement);
    void EmitIf(const IfStatement& statement);
    void EmitWhile(const WhileStatement& statement);
    void EmitSelect(const SelectStatement& statement);
    void EmitSection(const SelectSection& section);
    void EmitCallChapter(const CallChapterStatement& statement);
    void EmitCallScene(const CallSceneStatement& statement);
    void EmitDialogueBlockCode(const DialogueBlock& block);

    void Op(Opcode op) { code_.WriteU8(static_cast<std::uint8_t>(op)); }
    void OpU16(Opcode op, std::uint16_t operand) {
        Op(op);
        code_.WriteU16(operand);
    }
    JumpPlaceholder EmitJump(Opcode op);
    void PatchJump(JumpPlaceholder jump, std::size_t target);
    void EmitJumpTo(Opcode op, std::size_t target);
    std::uint8_t ArgumentCount(std::size_t count);

    // Writes a placeholder for the string's index in the module's table and notes the use.
    void StringOperand(std::u16string_view text);
    std::uint16_t GlobalSlot(std::u16string_view name);
    std::uint16_t FlagSlot(std::u16string_view name);
    void Report(int code, TextSpan span, std::vector<std::u16string> arguments = {});
    [[noreturn]] void Fail(const std::string& what) const;

    KvxModuleBuilder* builder_;
    Compilation* compilation_;
    const SubroutineSymbol* subroutine_;
    const SyntaxTree* tree_;
    ByteWriter code_{8192};
    std::vector<BreakScope> breakScopes_;
    std::vector<std::pair<const DialogueBlock*, std::uint16_t>> blockIndices_; // sorted by block
    std::vector<StringUse> strings_;
};

} // namespace kv::script
