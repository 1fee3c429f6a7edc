// Checks that every path through a subroutine's code keeps the operand stack balanced: no pop below empty, one depth
// at every join, and an empty stack at every Return.
#pragma once

#include "script/vm/KvxModule.h"
#include "script/format/Opcode.h"

#include <map>
#include <string>
#include <vector>

namespace kv::script::test {

// An empty string when balanced, else what went wrong and where.
inline std::string CheckStackBalance(const Subroutine& sub) {
    std::map<std::size_t, int> depthAt;
    std::vector<std::pair<std::size_t, int>> work{{0, 0}};
    for (auto offset : sub.BlockOffsets) work.emplace_back(offset, 0);
    while (!work.empty()) {
        auto [pc, depth] = work.back();
        work.pop_back();
        while (true) {
            if (pc >= sub.Code.size()) return "runs off the end";
            auto [it, fresh] = depthAt.emplace(pc, depth);
            if (!fresh) {
                if (it->second != depth)
                    return "depth " + std::to_string(depth) + " meets " + std::to_string(it->second) + " at " + std::to_string(pc);
                break;
            }
            const auto ins = DecodeInstruction(sub.Code, pc);
            if (!ins.Info) { pc += ins.Size; continue; }
            int pops = ins.Info->Pops;
            int pushes = ins.Info->Pushes;
            if (ins.Info->Op == Opcode::CallBuiltIn) {
                pops = ins.Operands[1];
                pushes = BuiltInReturnsValue(static_cast<std::uint8_t>(ins.Operands[0])) ? 1 : 0;
            }
            if (depth < pops) return "pops an empty stack at " + std::to_string(pc);
            depth += pushes - pops;
            const auto op = ins.Info->Op;
            if (op == Opcode::Return) {
                if (depth != 0) return "returns with " + std::to_string(depth) + " values left at " + std::to_string(pc);
                break;
            }
            if (op == Opcode::Jump || op == Opcode::JumpIfFalse || op == Opcode::JumpIfTrue) {
                const std::size_t target = pc + static_cast<std::size_t>(static_cast<std::int64_t>(ins.Operands[0]));
                if (op == Opcode::Jump) { pc = target; continue; }
                work.emplace_back(target, depth);
            }
            pc += ins.Size;
        }
    }
    return {};
}

} // namespace kv::script::test
