// The content of a slot's ".sav" file: [game process record, '$' variables].
#pragma once

#include "engine/process/GameProcess.h"
#include "script/vm/SavedScriptState.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kv::engine {

struct GameSaveData {
    GameProcessSaveData ProcessData;
    script::VariableDump Globals;

    std::vector<std::uint8_t> Write() const;
    // The whole buffer must be one record: a truncated file or trailing bytes are errors.
    static GameSaveData Read(std::span<const std::uint8_t> bytes);
};

} // namespace kv::engine
