// A readable listing of a compiled module: its tables and the code of every subroutine.
#pragma once

#include "script/vm/KvxModule.h"

#include <string>

namespace kv::script {

std::string Disassemble(const KvxModule& module);
// One subroutine's code, one instruction a line: "  0004: CallBuiltIn 5 1".
std::string DisassembleCode(const KvxModule& module, std::size_t subroutineIndex);

} // namespace kv::script
