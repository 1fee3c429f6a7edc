// Feeds arbitrary bytes to the saved-game readers: a World's tables and their rebuild, and the whole ".sav" record.
#include "common/Errors.h"
#include "engine/World.h"
#include "engine/save/GameSaveData.h"
#include "engine/save/SaveContexts.h"
#include "engine/save/WorldSaveData.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    try {
        if (data[0] % 2 == 0) {
            kv::engine::EntitySaveHooks hooks;
            kv::platform::MsgPackReader r(bytes);
            kv::engine::WorldSaveData world = kv::engine::WorldSaveData::Read(r, hooks);
            // What was read writes back to the same tables.
            std::vector<std::uint8_t> written = world.Write();
            kv::platform::MsgPackReader again(written);
            if (kv::engine::WorldSaveData::Read(again, hooks).Write() != written) __builtin_trap();
            kv::engine::GameLoadingContext loading;
            loading.Hooks = &hooks;
            auto rebuilt = kv::engine::World::Load(world, loading);
            rebuilt->FlushEntityCommands();
            rebuilt->Dispose();
        } else {
            (void)kv::engine::GameSaveData::Read(bytes);
        }
    } catch (const kv::Exception&) {
    }
    return 0;
}
