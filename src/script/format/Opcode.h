// The bytecode instruction set: one table of opcodes, operands and stack effects that the emitter, the module
// loader's checks and the disassembler all read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kv::script {

enum class Opcode : std::uint8_t {
    PushZero = 16,
    PushOne = 17,
    PushTrue = 18,
    PushFalse = 19,
    PushNull = 20,
    PushEmptyString = 21,
    PushImmediate = 22,
    LoadGlobal = 23,
    StoreGlobal = 24,
    LoadFlag = 25,
    StoreFlag = 26,
    Increment = 27,
    Decrement = 28,
    Negate = 29,
    Not = 30,
    Delta = 31,
    Equal = 32,
    NotEqual = 33,
    Binary = 34,
    Jump = 48,
    JumpIfTrue = 49,
    JumpIfFalse = 50,
    CallBuiltIn = 51,
    Call = 52,
    CallFar = 53,
    CallChapter = 54,
    Return = 55,
    SelectStart = 64,
    IsPressed = 65,
    SelectLoop = 66,
    SelectEnd = 67,
    BezierStart = 68,
    BezierSegment = 69,
    BezierEnd = 70,
    DialogueBlock = 80,
    BeginLine = 81,
    DisplayMarkup = 82,
    AwaitLine = 83,
};

// What an operand indexes or means; the width follows from the kind.
enum class OperandKind : std::uint8_t {
    Immediate,       // u8 type, then f32 (types 2, 3), u16 string index (5) or u8 constant code (6)
    GlobalSlot,      // u16 '$' slot
    FlagSlot,        // u16 '#' slot
    BinaryOperator,  // u8
    JumpOffset,      // i16, relative to the jump's opcode byte
    BuiltIn,         // u8 built-in function code
    ArgumentCount,   // u8
    SubroutineIndex, // u16, in the module that the instruction targets
    ImportIndex,     // u16
    StringIndex,     // u16
    BlockIndex,      // u16, a dialogue block of the executing subroutine
};

// Immediate type bytes of PushImmediate.
enum class ImmediateType : std::uint8_t { Numeric = 2, DeltaNumeric = 3, String = 5, BuiltInConstant = 6 };

// Binary operator bytes; 5 and 6 are unused because Equal and NotEqual have their own opcodes.
enum class BinaryOperatorByte : std::uint8_t {
    Multiply = 0, Divide = 1, Remainder = 2, Add = 3, Subtract = 4,
    LessThanOrEqual = 7, GreaterThanOrEqual = 8, LessThan = 9, GreaterThan = 10, And = 11, Or = 12,
};

bool IsValidBinaryOperator(std::uint8_t op) noexcept;
std::string_view BinaryOperatorName(std::uint8_t op) noexcept; // "Multiply", ...; empty when invalid

// Stack effect marker: the count comes from the instruction's argument-count operand.
inline constexpr std::int8_t StackArgumentCount = -1;

struct OpcodeInfo {
    Opcode Op;
    std::string_view Name;
    std::uint8_t OperandCount;
    std::array<OperandKind, 3> Operands;
    std::int8_t Pops;   // StackArgumentCount for CallBuiltIn
    std::int8_t Pushes; // CallBuiltIn pushes one only for built-ins that return a value
    bool Yields;

    std::span<const OperandKind> OperandKinds() const noexcept { return {Operands.data(), OperandCount}; }
};

// The entry of an assigned opcode byte, or null: unassigned bytes are skipped as one byte without operands.
const OpcodeInfo* FindOpcode(std::uint8_t byte) noexcept;
const OpcodeInfo& GetOpcodeInfo(Opcode op) noexcept;
std::span<const OpcodeInfo> AllOpcodes() noexcept;

// Fixed operand width in bytes; Immediate reports its type byte only (see ImmediatePayloadSize).
std::size_t OperandSize(OperandKind kind) noexcept;
// Payload bytes after the immediate type byte, or 0 for an invalid type.
std::size_t ImmediatePayloadSize(std::uint8_t type) noexcept;

// Whether a built-in function leaves a result on the operand stack.
bool BuiltInReturnsValue(std::uint8_t code) noexcept;
inline constexpr std::uint8_t BuiltInFunctionCount = 103;

// One decoded instruction. Operands hold the operand values in table order; for PushImmediate operand 0 is the
// type byte and ImmediateBits the payload (f32 bits, string index or constant code).
struct DecodedInstruction {
    std::size_t Offset = 0;
    std::size_t Size = 1;
    std::uint8_t Byte = 0;
    const OpcodeInfo* Info = nullptr; // null for an unassigned byte
    std::array<std::int32_t, 3> Operands{};
    std::uint32_t ImmediateBits = 0;
};

// Decodes the instruction at `offset`; truncated operands raise "There is no more data in the buffer." and an
// unknown immediate type "Unexpected immediate value type.".
DecodedInstruction DecodeInstruction(std::span<const std::uint8_t> code, std::size_t offset);

// Variable table sizes of the virtual machine.
inline constexpr std::size_t GlobalTableSize = 5000;
inline constexpr std::size_t FlagTableSize = 2000;

} // namespace kv::script
