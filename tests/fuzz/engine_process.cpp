// Feeds arbitrary bytes to the readers of game process and wait save records.
#include "common/Errors.h"
#include "engine/process/GameProcess.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    try {
        kv::platform::MsgPackReader r(bytes);
        if (data[0] % 2 == 0) {
            (void)kv::engine::WaitOperationSaveData::Read(r);
        } else {
            auto record = kv::engine::GameProcessSaveData::Read(r, bytes);
            // What was read writes back to a record that reads the same.
            auto written = record.Write();
            kv::platform::MsgPackReader again(written);
            if (!(kv::engine::GameProcessSaveData::Read(again, written) == record)) __builtin_trap();
        }
    } catch (const kv::Exception&) {
    }
    return 0;
}
