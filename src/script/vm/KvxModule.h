// A compiled module read from its file: the tables are read and checked on load, each subroutine's code and each
// string on first use, then cached for the module's life.
#pragma once

#include "script/format/SubroutineKind.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv::script {

struct SubroutineRuntimeInfo {
    SubroutineKind Kind = SubroutineKind::Chapter;
    std::string Name;
    std::vector<std::pair<std::string, std::string>> DialogueBlocks; // (box name, block name)
    std::unordered_map<std::string, std::uint16_t> BlockIndexByName; // the first block of a name

    std::optional<std::uint16_t> FindBlock(std::string_view blockName) const;
};

struct Subroutine {
    std::span<const std::uint8_t> Code; // into the module's bytes, valid for the module's life
    std::vector<std::uint16_t> BlockOffsets; // relative to the start of Code
    // 1 where an instruction begins. The interpreter trusts the operands of checked code and only checks where it
    // is entered.
    std::vector<std::uint8_t> InstructionStarts;

    bool IsInstructionStart(std::size_t pc) const noexcept { return pc < InstructionStarts.size() && InstructionStarts[pc]; }
};

class KvxModule {
public:
    // Reads and checks the header and the SUB, RTI, IMP and STR sections. Truncation raises "There is no more data
    // in the buffer."; any other malformation an invalid-operation error naming the module.
    static std::unique_ptr<KvxModule> Load(std::string name, std::vector<std::uint8_t> bytes);
    // The stamp of a module file's header, in Unix seconds.
    static std::int64_t ReadSourceStamp(std::span<const std::uint8_t> header);
    static std::int64_t ReadSourceStamp(const std::string& path);

    const std::string& Name() const noexcept { return name_; }
    std::int64_t SourceStamp() const noexcept { return stamp_; }
    std::size_t SubroutineCount() const noexcept { return infos_.size(); }
    std::size_t StringCount() const noexcept { return stringOffsets_.size(); }
    const std::vector<std::string>& ImportNames() const noexcept { return imports_; }

    const SubroutineRuntimeInfo& GetRuntimeInfo(std::size_t index) const;
    // By name: a chapter or scene keeps its first index and wins over a function; among functions the last wins.
    std::optional<std::uint16_t> FindSubroutine(std::string_view name) const;
    // The code, checked on first use: every operand against its table, every jump and block offset onto an
    // instruction of the code, and no way to run off the end.
    const Subroutine& GetSubroutineCode(std::size_t index) const {
        // Inline for the interpreter, which asks on every entry; the first request reads and checks the code.
        if (index < code_.size() && code_[index]) [[likely]] return *code_[index];
        return LoadSubroutineCode(index);
    }
    const std::string& GetString(std::size_t index) const;
    // Reads and checks every subroutine and string now (tools and tests; the machine reads on demand).
    void VerifyAll() const;

private:
    KvxModule() = default;
    [[noreturn]] void Malformed(const std::string& what) const;
    const Subroutine& LoadSubroutineCode(std::size_t index) const;
    void ReadTables();
    void Verify(std::size_t index, Subroutine& sub) const;

    std::string name_;
    std::vector<std::uint8_t> bytes_;
    std::int64_t stamp_ = 0;
    std::vector<std::uint32_t> codeOffsets_;
    std::vector<SubroutineRuntimeInfo> infos_;
    std::unordered_map<std::string, std::uint16_t> byName_;
    std::vector<std::string> imports_;
    std::vector<std::uint32_t> stringOffsets_;
    mutable std::vector<std::unique_ptr<Subroutine>> code_;
    mutable std::vector<std::optional<std::string>> strings_;
    mutable std::vector<std::pair<std::size_t, std::int64_t>> verifyJumps_;
};

} // namespace kv::script
