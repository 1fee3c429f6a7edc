// Hand-assembled modules, an in-memory module locator and a globals file for machine tests.
#pragma once

#include "common/Errors.h"
#include "script/compiler/KvxModuleWriter.h"
#include "script/primitives/BuiltInConstant.h"
#include "script/format/BuiltInFunction.h"
#include "script/vm/KvxModuleLocator.h"
#include "script/format/Opcode.h"
#include "script/vm/SystemVariableLookup.h"

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv::script::test {

// Emits one subroutine's code.
class Asm {
public:
    Asm& Op(Opcode op) { return U8(static_cast<std::uint8_t>(op)); }
    Asm& U8(std::uint8_t v) { code_.push_back(v); return *this; }
    // Low byte first: 0x1234 is emitted as 34 12.
    Asm& U16(std::uint16_t v) { code_.push_back(static_cast<std::uint8_t>(v)); code_.push_back(static_cast<std::uint8_t>(v >> 8)); return *this; }
    // Emits the float's bit pattern, lowest byte first: 1.0f is 0x3F800000 and becomes 00 00 80
    // 3F.
    Asm& F32(float f) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        for (int i = 0; i < 4; ++i) code_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    // The byte after PushImmediate tells the kind of operand and so its length: 2 and 3 are
    // followed by a four-byte float, 5 by a two-byte index and 6 by one byte.
    Asm& Num(float f) { return Op(Opcode::PushImmediate).U8(2).F32(f); }
    Asm& Delta(float f) { return Op(Opcode::PushImmediate).U8(3).F32(f); }
    Asm& Str(std::uint16_t index) { return Op(Opcode::PushImmediate).U8(5).U16(index); }
    Asm& Const(BuiltInConstant c) { return Op(Opcode::PushImmediate).U8(6).U8(static_cast<std::uint8_t>(c)); }
    Asm& LoadG(std::uint16_t slot) { return Op(Opcode::LoadGlobal).U16(slot); }
    Asm& StoreG(std::uint16_t slot) { return Op(Opcode::StoreGlobal).U16(slot); }
    Asm& LoadF(std::uint16_t slot) { return Op(Opcode::LoadFlag).U16(slot); }
    Asm& StoreF(std::uint16_t slot) { return Op(Opcode::StoreFlag).U16(slot); }
    Asm& Bin(BinaryOperatorByte b) { return Op(Opcode::Binary).U8(static_cast<std::uint8_t>(b)); }
    // The arguments have to be pushed beforehand, and `count` has to match them, as in
    // Num(16).Builtin(BuiltInFunction::Wait, 1).
    Asm& Builtin(BuiltInFunction f, std::uint8_t count) {
        return Op(Opcode::CallBuiltIn).U8(static_cast<std::uint8_t>(f)).U8(count);
    }
    Asm& Call(std::uint16_t index, std::uint8_t count = 0) { return Op(Opcode::Call).U16(index).U8(count); }
    // The count byte is fixed at 0 here, while CallChapter has no count byte at all.
    Asm& CallFar(std::uint16_t import, std::uint16_t index) { return Op(Opcode::CallFar).U16(import).U16(index).U8(0); }
    Asm& CallChapter(std::uint16_t import, std::uint16_t index) { return Op(Opcode::CallChapter).U16(import).U16(index); }
    Asm& Ret() { return Op(Opcode::Return); }
    std::size_t Here() const { return code_.size(); }
    // A jump to a known offset.
    Asm& JumpTo(Opcode op, std::size_t target) {
        // Taken before Op appends anything, because the distance counts from the jump's own opcode
        // byte. A jump at 40 back to 10 stores -30, emitted as E2 FF. The distance has to fit in a
        // signed 16-bit number.
        const auto at = static_cast<std::int64_t>(Here());
        return Op(op).U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int64_t>(target) - at)));
    }
    // A forward jump, patched by Land.
    std::size_t JumpForward(Opcode op) {
        const auto at = Here();
        // The zero holds the place of the two operand bytes until Land fills them in; the returned
        // offset is what Land needs to find them.
        Op(op).U16(0);
        return at;
    }
    // The target is the current end of the code, so call this just before emitting the instruction
    // to land on. A jump at 10 landed at 25 stores 15 in bytes 11 and 12.
    Asm& Land(std::size_t jumpAt) {
        const auto offset = static_cast<std::uint16_t>(static_cast<std::int16_t>(Here() - jumpAt));
        code_[jumpAt + 1] = static_cast<std::uint8_t>(offset);
        code_[jumpAt + 2] = static_cast<std::uint8_t>(offset >> 8);
        return *this;
    }
    // Moves the code out, so this is the last call on an Asm.
    std::vector<std::uint8_t> Take() { return std::move(code_); }

private:
    std::vector<std::uint8_t> code_;
};

struct TestModule {
    std::vector<KvxSubroutineImage> Subroutines;
    std::vector<std::string> Imports;
    std::vector<std::string> Strings;

    // `code` is taken by value: Take empties the copy, and an Asm passed by name can be used
    // again. Subroutines keep the order of the Sub calls.
    TestModule& Sub(std::string name, Asm code, SubroutineKind kind = SubroutineKind::Chapter) {
        KvxSubroutineImage s;
        s.Kind = kind;
        s.Name = std::move(name);
        s.Code = code.Take();
        Subroutines.push_back(std::move(s));
        return *this;
    }
    // The name is given only here, so one TestModule can be serialized under several names.
    std::vector<std::uint8_t> Bytes(const std::string& name) const {
        KvxModuleImage image;
        image.Subroutines = Subroutines;
        image.Imports = Imports;
        image.Strings = Strings;
        return SerializeKvxModule(image, name);
    }
};

class MemoryLocator final : public KvxModuleLocator {
public:
    // Serializes at once, so later changes to `image` do not reach the stored bytes. Adding a name
    // again replaces its module.
    void Add(const std::string& name, const TestModule& image) { modules_[name] = image.Bytes(name); }
    std::vector<std::uint8_t> Open(std::string_view name) override {
        auto it = modules_.find(std::string(name));
        if (it == modules_.end()) throw FileNotFoundException("Could not find module '" + std::string(name) + "'.");
        return it->second;
    }

private:
    std::map<std::string, std::vector<std::uint8_t>> modules_;
};

// '$': a, b, c, d, n at slots 0-4, then the required SYSTEM_* variables from slot 5. '#': f0, f1, f2.
inline constexpr std::uint16_t SlotA = 0, SlotB = 1, SlotC = 2, SlotD = 3, SlotN = 4;
inline std::vector<std::uint8_t> TestGlobals() {
    GlobalNameTable globals;
    globals.Names = {"a", "b", "c", "d", "n"};
    for (std::size_t i = 0; i < RequiredSystemVariableCount; ++i) {
        // Read before the name is appended, the size is the slot that name is about to take: 5 for
        // the first one. Swapping the two lines would put every index one too high.
        globals.SystemIndices.push_back(static_cast<std::uint16_t>(globals.Names.size()));
        globals.Names.emplace_back(SystemVariableName(static_cast<SystemVariable>(i)));
    }
    GlobalNameTable flags;
    flags.Names = {"f0", "f1", "f2"};
    return SerializeGlobals(globals, flags);
}

// A worker's body: for $n from 0 while below `count`, logs $n + the string at `tick`, then waits 16 ms.
inline Asm TickingWorker(float count, std::uint16_t tick) {
    Asm w;
    // The counter is the global $n, so other code that stores to SlotN while the worker waits
    // changes the loop.
    w.Num(0).StoreG(SlotN);
    const auto top = w.Here();
    w.Num(count).LoadG(SlotN).Bin(BinaryOperatorByte::LessThan);
    // The end of the loop is not known yet, so this jump stays open until Land(done) points it at
    // the Return.
    const auto done = w.JumpForward(Opcode::JumpIfFalse);
    w.LoadG(SlotN).Str(tick).Bin(BinaryOperatorByte::Add).Builtin(BuiltInFunction::log, 1);
    w.LoadG(SlotN).Op(Opcode::Increment).StoreG(SlotN);
    // A count of 2 logs with $n at 0 and 1, waits after each, and leaves at the third test. A
    // count of 0 logs nothing.
    w.Num(16).Builtin(BuiltInFunction::Wait, 1).JumpTo(Opcode::Jump, top);
    w.Land(done).Ret();
    return w;
}

} // namespace kv::script::test
