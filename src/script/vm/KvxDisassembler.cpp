/*
 * Turns a loaded module into a text listing. Disassemble prints the header and tables, then hands
 * each subroutine to DisassembleCode, which steps through the bytes one decoded instruction at a
 * time and lets Operands render the arguments. Strings and code are fetched through the module,
 * which may decode them on first use, so listing a damaged module can throw.
 */
#include "script/vm/KvxDisassembler.h"

#include "script/format/Opcode.h"

#include <bit>
#include <cstdio>
#include <fmt/format.h>

namespace kv::script {
namespace {

// Escapes line breaks, quotes and backslashes so that a string stays on one line of the listing;
// other bytes, UTF-8 included, pass through unchanged.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') { out += "\\n"; continue; }
        if (c == '\r') { out += "\\r"; continue; }
        out += c;
    }
    return out + "\"";
}

// Each operand brings its own leading space, so an instruction without operands yields an empty
// string and no trailing blank.
std::string Operands(const KvxModule& module, std::size_t subIndex, const DecodedInstruction& ins) {
    std::string out;
    const auto& info = *ins.Info;
    for (std::size_t i = 0; i < info.OperandCount; ++i) {
        const std::int32_t v = ins.Operands[i];
        out += ' ';
        switch (info.Operands[i]) {
        case OperandKind::Immediate:
            switch (static_cast<ImmediateType>(v)) {
            // For immediates v is the type tag and the payload sits in ImmediateBits. The bits are
            // reinterpreted, not converted: 0x3F800000 is 1.0, not 1065353216.
            case ImmediateType::Numeric: out += fmt::format("{}", std::bit_cast<float>(ins.ImmediateBits)); break;
            case ImmediateType::DeltaNumeric: out += fmt::format("@{}", std::bit_cast<float>(ins.ImmediateBits)); break;
            case ImmediateType::String:
                out += fmt::format("str[{}] {}", ins.ImmediateBits, Quote(module.GetString(ins.ImmediateBits)));
                break;
            case ImmediateType::BuiltInConstant: out += fmt::format("const {}", ins.ImmediateBits); break;
            }
            break;
        case OperandKind::GlobalSlot: out += fmt::format("${}", v); break;
        case OperandKind::FlagSlot: out += fmt::format("#{}", v); break;
        case OperandKind::BinaryOperator: out += std::string(BinaryOperatorName(static_cast<std::uint8_t>(v))); break;
        // The offset counts from the first byte of the jump itself, as in KvxModule::Verify: -6 at
        // 0010 prints "-6 -> 000A".
        case OperandKind::JumpOffset: out += fmt::format("{:+} -> {:04X}", v, static_cast<std::int64_t>(ins.Offset) + v); break;
        case OperandKind::BuiltIn: out += fmt::format("builtin {}", v); break;
        case OperandKind::ArgumentCount: out += fmt::format("args {}", v); break;
        case OperandKind::SubroutineIndex:
            // Only for Call does the index refer to this module; for other opcodes, looking up a
            // name here would show the wrong subroutine or throw.
            if (info.Op == Opcode::Call) out += fmt::format("sub[{}] {}", v, module.GetRuntimeInfo(v).Name);
            else out += fmt::format("sub[{}]", v);
            break;
        case OperandKind::ImportIndex: out += fmt::format("imp[{}] {}", v, module.ImportNames()[v]); break;
        case OperandKind::StringIndex: out += fmt::format("str[{}] {}", v, Quote(module.GetString(v))); break;
        case OperandKind::BlockIndex: {
            // Block indexes are local to the subroutine, hence the subIndex parameter. The
            // unchecked lookup relies on Verify having refused indexes past DialogueBlocks.
            const auto& block = module.GetRuntimeInfo(subIndex).DialogueBlocks[v];
            out += fmt::format("block[{}] {} {}", v, Quote(block.first), Quote(block.second));
            break;
        }
        }
    }
    return out;
}

} // namespace

std::string DisassembleCode(const KvxModule& module, std::size_t subroutineIndex) {
    const auto& sub = module.GetSubroutineCode(subroutineIndex);
    std::string out;
    for (std::size_t b = 0; b < sub.BlockOffsets.size(); ++b) out += fmt::format("  block {} at {:04X}\n", b, sub.BlockOffsets[b]);
    std::size_t pc = 0;
    while (pc < sub.Code.size()) {
        const auto ins = DecodeInstruction(sub.Code, pc);
        // A byte that is no known opcode is listed by its value, and the walk goes on after it.
        if (ins.Info) out += fmt::format("  {:04X}: {}{}\n", pc, ins.Info->Name, Operands(module, subroutineIndex, ins));
        else out += fmt::format("  {:04X}: (byte {})\n", pc, ins.Byte);
        pc += ins.Size;
    }
    return out;
}

std::string Disassemble(const KvxModule& module) {
    std::string out = fmt::format("module {}\nstamp {}\n", module.Name(), module.SourceStamp());
    out += fmt::format("imports {}\n", module.ImportNames().size());
    for (std::size_t i = 0; i < module.ImportNames().size(); ++i) out += fmt::format("  [{}] {}\n", i, module.ImportNames()[i]);
    out += fmt::format("strings {}\n", module.StringCount());
    for (std::size_t i = 0; i < module.StringCount(); ++i) out += fmt::format("  [{}] {}\n", i, Quote(module.GetString(i)));
    out += fmt::format("subroutines {}\n", module.SubroutineCount());
    for (std::size_t i = 0; i < module.SubroutineCount(); ++i) {
        const auto& info = module.GetRuntimeInfo(i);
        out += fmt::format("[{}] {} {}\n", i, SubroutineKindName(info.Kind), info.Name);
        for (std::size_t b = 0; b < info.DialogueBlocks.size(); ++b)
            out += fmt::format("  dialogue {} box {} name {}\n", b, Quote(info.DialogueBlocks[b].first), Quote(info.DialogueBlocks[b].second));
        out += DisassembleCode(module, i);
    }
    return out;
}

} // namespace kv::script
