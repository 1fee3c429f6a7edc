/*
 * Packs the process record and the variable dump into one MessagePack array of two, and unpacks it
 * again with a check that nothing follows.
 */
#include "engine/save/GameSaveData.h"

#include "common/Errors.h"

namespace kv::engine {

std::vector<std::uint8_t> GameSaveData::Write() const {
    platform::MsgPackWriter head;
    head.WriteArrayHeader(2);
    std::vector<std::uint8_t> out = head.TakeBuffer();
    std::vector<std::uint8_t> process = ProcessData.Write();
    // The process record is already encoded. Array elements simply follow their header, so its
    // bytes can be appended as they are, before the variables.
    out.insert(out.end(), process.begin(), process.end());
    platform::MsgPackWriter globals;
    Globals.Write(globals);
    out.insert(out.end(), globals.Data().begin(), globals.Data().end());
    return out;
}

GameSaveData GameSaveData::Read(std::span<const std::uint8_t> bytes) {
    platform::MsgPackReader r(bytes);
    r.ExpectArrayHeader(2);
    GameSaveData data;
    data.ProcessData = GameProcessSaveData::Read(r, bytes);
    data.Globals = script::VariableDump::Read(r);
    if (!r.IsAtEnd())
        throw FormatException("The saved game has " + std::to_string(r.Remaining()) + " bytes after its record.");
    return data;
}

} // namespace kv::engine
