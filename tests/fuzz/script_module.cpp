// Any bytes into the module loader and the globals reader: a clean error or a loaded module, never a crash.
#include "common/Errors.h"
#include "script/vm/GlobalsLookupTable.h"
#include "script/vm/KvxDisassembler.h"
#include "script/vm/KvxModule.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    try {
        auto module = kv::script::KvxModule::Load("fuzz", bytes);
        module->VerifyAll();
        for (std::size_t i = 0; i < module->SubroutineCount(); ++i) module->FindSubroutine(module->GetRuntimeInfo(i).Name);
        (void)kv::script::Disassemble(*module);
    } catch (const kv::Exception&) {
    }
    try {
        kv::script::GlobalsLookupTable table(bytes);
        (void)table.Names(kv::script::GlobalTableKind::Flags);
    } catch (const kv::Exception&) {
    }
    return 0;
}
