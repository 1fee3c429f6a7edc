#pragma once

#include <cstdint>

namespace kv::script {

class KvxModule;

// One subroutine activation of a script thread.
struct CallFrame {
    const KvxModule* Module = nullptr;
    std::uint32_t ProgramCounter = 0;
    std::uint16_t SubroutineIndex = 0;
};

} // namespace kv::script
