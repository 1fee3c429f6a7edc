// The slot a loaded value carries names its table too: '#' slots have the top bit set, so an out-parameter
// never writes into the wrong table. Both tables are far smaller than 0x8000, and slots are never saved.
#pragma once

#include "script/vm/GlobalsLookupTable.h"

#include <cstdint>

namespace kv::script {

inline constexpr std::uint16_t FlagSlotBit = 0x8000;

struct VariableSlot {
    GlobalTableKind Table = GlobalTableKind::Globals;
    std::uint16_t Index = 0;

    static constexpr std::uint16_t Encode(GlobalTableKind table, std::uint16_t index) noexcept {
        return table == GlobalTableKind::Flags ? static_cast<std::uint16_t>(index | FlagSlotBit) : index;
    }
    static constexpr VariableSlot Decode(std::uint16_t slot) noexcept {
        if (slot & FlagSlotBit) return {GlobalTableKind::Flags, static_cast<std::uint16_t>(slot & ~FlagSlotBit)};
        return {GlobalTableKind::Globals, slot};
    }

    friend constexpr bool operator==(VariableSlot, VariableSlot) = default;
};

} // namespace kv::script
