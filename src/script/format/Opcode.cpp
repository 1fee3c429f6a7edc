/*
 * Describes the bytecode instructions in one table and decodes raw bytes against it. Two 256-entry
 * arrays, filled at compile time, turn an opcode byte into its table row and a built-in code into
 * whether it returns a value, so neither lookup needs a search or a range check. The decoder finds
 * the row for the first byte, then reads the operands the row lists, taking their widths from the
 * size functions here. A wrong operand list or width therefore shifts the decoding of everything
 * that follows.
 */
#include "script/format/Opcode.h"

#include "common/Errors.h"
#include "script/format/ByteReader.h"

namespace kv::script {
namespace {

using K = OperandKind;
// Short name for the marker so that it fits the table; a pop count of -1 is not a number of values
// and must be replaced by the argument count before any stack arithmetic.
constexpr std::int8_t N = StackArgumentCount;

// Columns are opcode, name, operand count, operand kinds, pops, pushes and yields. The operand
// count must match the kinds listed: unused places are zero, which is the value of Immediate, so a
// count that is too high would make the decoder read an immediate that is not there.
constexpr OpcodeInfo Table[] = {
    {Opcode::PushZero, "PushZero", 0, {}, 0, 1, false},
    {Opcode::PushOne, "PushOne", 0, {}, 0, 1, false},
    {Opcode::PushTrue, "PushTrue", 0, {}, 0, 1, false},
    {Opcode::PushFalse, "PushFalse", 0, {}, 0, 1, false},
    {Opcode::PushNull, "PushNull", 0, {}, 0, 1, false},
    {Opcode::PushEmptyString, "PushEmptyString", 0, {}, 0, 1, false},
    {Opcode::PushImmediate, "PushImmediate", 1, {K::Immediate}, 0, 1, false},
    {Opcode::LoadGlobal, "LoadGlobal", 1, {K::GlobalSlot}, 0, 1, false},
    {Opcode::StoreGlobal, "StoreGlobal", 1, {K::GlobalSlot}, 1, 0, false},
    {Opcode::LoadFlag, "LoadFlag", 1, {K::FlagSlot}, 0, 1, false},
    {Opcode::StoreFlag, "StoreFlag", 1, {K::FlagSlot}, 1, 0, false},
    {Opcode::Increment, "Increment", 0, {}, 1, 1, false},
    {Opcode::Decrement, "Decrement", 0, {}, 1, 1, false},
    {Opcode::Negate, "Negate", 0, {}, 1, 1, false},
    {Opcode::Not, "Not", 0, {}, 1, 1, false},
    {Opcode::Delta, "Delta", 0, {}, 1, 1, false},
    {Opcode::Equal, "Equal", 0, {}, 2, 1, false},
    {Opcode::NotEqual, "NotEqual", 0, {}, 2, 1, false},
    {Opcode::Binary, "Binary", 1, {K::BinaryOperator}, 2, 1, false},
    {Opcode::Jump, "Jump", 1, {K::JumpOffset}, 0, 0, false},
    {Opcode::JumpIfTrue, "JumpIfTrue", 1, {K::JumpOffset}, 1, 0, false},
    {Opcode::JumpIfFalse, "JumpIfFalse", 1, {K::JumpOffset}, 1, 0, false},
    {Opcode::CallBuiltIn, "CallBuiltIn", 2, {K::BuiltIn, K::ArgumentCount}, N, 0, true},
    {Opcode::Call, "Call", 2, {K::SubroutineIndex, K::ArgumentCount}, 0, 0, true},
    {Opcode::CallFar, "CallFar", 3, {K::ImportIndex, K::SubroutineIndex, K::ArgumentCount}, 0, 0, true},
    {Opcode::CallChapter, "CallChapter", 2, {K::ImportIndex, K::SubroutineIndex}, 0, 0, true},
    {Opcode::Return, "Return", 0, {}, 0, 0, true},
    {Opcode::SelectStart, "SelectStart", 0, {}, 0, 0, false},
    {Opcode::IsPressed, "IsPressed", 1, {K::StringIndex}, 0, 1, false},
    {Opcode::SelectLoop, "SelectLoop", 0, {}, 0, 1, true},
    {Opcode::SelectEnd, "SelectEnd", 0, {}, 0, 0, false},
    {Opcode::BezierStart, "BezierStart", 0, {}, 0, 0, false},
    {Opcode::BezierSegment, "BezierSegment", 0, {}, 8, 0, false},
    {Opcode::BezierEnd, "BezierEnd", 0, {}, 0, 1, false},
    {Opcode::DialogueBlock, "DialogueBlock", 1, {K::BlockIndex}, 0, 0, false},
    {Opcode::BeginLine, "BeginLine", 0, {}, 0, 0, false},
    {Opcode::DisplayMarkup, "DisplayMarkup", 1, {K::StringIndex}, 0, 0, false},
    {Opcode::AwaitLine, "AwaitLine", 0, {}, 0, 0, true},
};

// Maps each opcode byte to its row, leaving null for bytes without one. Rows are placed by their
// opcode value, so the order of the table does not matter here, but two rows with the same opcode
// would leave only the later one reachable.
struct ByteIndex {
    std::array<const OpcodeInfo*, 256> Entries{};
    constexpr ByteIndex() {
        for (const auto& info : Table) Entries[static_cast<std::uint8_t>(info.Op)] = &info;
    }
};
constexpr ByteIndex Index;

// Built-ins with a result (an int, float, bool or text slot, or one handled by the dispatcher that returns).
constexpr std::uint8_t ReturningBuiltIns[] = {
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 65, 69, 70, 74, 78, 88, 90, 91, 92, 93, 94, 95, 96, 97,
};

// Spreads the short list into one flag per possible byte; codes not listed, including those beyond
// the last built-in, stay false.
struct ReturnIndex {
    std::array<bool, 256> Entries{};
    constexpr ReturnIndex() {
        for (auto code : ReturningBuiltIns) Entries[code] = true;
    }
};
constexpr ReturnIndex Returns;

// Indexed by the operator byte. The two empty entries hold places 5 and 6, so that LessThanOrEqual
// lands on 7; removing them would shift every comparison and logical operator.
constexpr std::string_view BinaryNames[] = {
    "Multiply", "Divide", "Remainder", "Add", "Subtract", {}, {},
    "LessThanOrEqual", "GreaterThanOrEqual", "LessThan", "GreaterThan", "And", "Or",
};

} // namespace

const OpcodeInfo* FindOpcode(std::uint8_t byte) noexcept { return Index.Entries[byte]; }

// Needs an opcode that has a table row, because the pointer is dereferenced without a check; a raw
// byte from a module belongs in FindOpcode, which can answer null.
const OpcodeInfo& GetOpcodeInfo(Opcode op) noexcept { return *Index.Entries[static_cast<std::uint8_t>(op)]; }

std::span<const OpcodeInfo> AllOpcodes() noexcept { return Table; }

std::size_t OperandSize(OperandKind kind) noexcept {
    switch (kind) {
    case K::Immediate:
    case K::BinaryOperator:
    case K::BuiltIn:
    case K::ArgumentCount:
        return 1;
    // The remaining kinds are slots, indexes and jump offsets, all 16 bits wide. A new one-byte
    // kind must join the cases above, or it would be read as two bytes.
    default:
        return 2;
    }
}

std::size_t ImmediatePayloadSize(std::uint8_t type) noexcept {
    switch (static_cast<ImmediateType>(type)) {
    case ImmediateType::Numeric:
    case ImmediateType::DeltaNumeric:
        return 4;
    case ImmediateType::String:
        return 2;
    case ImmediateType::BuiltInConstant:
        return 1;
    }
    // Reached by any type byte without a case, such as 4; the decoder treats 0 as an invalid type.
    return 0;
}

// The range test comes first so that the index stays inside the table: 12 is valid, 13 fails the
// range test, and 5 fails on its empty name.
bool IsValidBinaryOperator(std::uint8_t op) noexcept { return op < std::size(BinaryNames) && !BinaryNames[op].empty(); }

std::string_view BinaryOperatorName(std::uint8_t op) noexcept {
    return op < std::size(BinaryNames) ? BinaryNames[op] : std::string_view{};
}

DecodedInstruction DecodeInstruction(std::span<const std::uint8_t> code, std::size_t offset) {
    ByteReader r(code, offset);
    DecodedInstruction ins;
    ins.Offset = offset;
    ins.Byte = r.ReadU8();
    ins.Info = FindOpcode(ins.Byte);
    // An unassigned byte skips the operands and ends with a size of 1, so a caller can step past
    // it.
    if (ins.Info) {
        for (std::size_t i = 0; i < ins.Info->OperandCount; ++i) {
            switch (ins.Info->Operands[i]) {
            case K::Immediate: {
                const std::uint8_t type = r.ReadU8();
                ins.Operands[i] = type;
                // Types with the same payload width share a case; the bits are stored unconverted,
                // so a numeric payload still has to be reinterpreted as a float.
                switch (ImmediatePayloadSize(type)) {
                case 4: ins.ImmediateBits = r.ReadU32(); break;
                case 2: ins.ImmediateBits = r.ReadU16(); break;
                case 1: ins.ImmediateBits = r.ReadU8(); break;
                default: throw InvalidOperationException("Unexpected immediate value type.");
                }
                break;
            }
            // Read as signed so that backward jumps survive: with -20 stored at offset 100 the
            // target is 80, whereas an unsigned read would give 65516.
            case K::JumpOffset: ins.Operands[i] = r.ReadI16(); break;
            default:
                ins.Operands[i] = OperandSize(ins.Info->Operands[i]) == 1 ? r.ReadU8() : r.ReadU16();
                break;
            }
        }
    }
    // Counts the opcode byte and all operands: a numeric PushImmediate takes 1 + 1 + 4 = 6 bytes,
    // and CallFar 1 + 2 + 2 + 1 = 6.
    ins.Size = r.Position() - offset;
    return ins;
}

bool BuiltInReturnsValue(std::uint8_t code) noexcept { return Returns.Entries[code]; }

} // namespace kv::script
