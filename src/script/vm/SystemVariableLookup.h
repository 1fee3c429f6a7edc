// The '$' slots of the SYSTEM_* variables, resolved once from the globals file when the machine is built.
#pragma once

#include "script/primitives/ConstantValue.h"
#include "script/vm/GlobalsLookupTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kv::script {

enum class SystemVariable : std::uint8_t {
    // Required.
    SavePath, PresentPreprocess, PresentText, PresentProcess, RButtonDown,
    Xbox360ButtonStartDown, Xbox360ButtonADown, Xbox360ButtonBDown, Xbox360ButtonYDown, Xbox360ButtonLeftDown,
    Xbox360ButtonUpDown, Xbox360ButtonRightDown, Xbox360ButtonDownDown, Xbox360ButtonLbDown, Xbox360ButtonRbDown,
    BacklogEnable, BacklogRowMax, BacklogPositionX, BacklogPositionY, BacklogRowInterval,
    // Optional.
    BacklogCharacterWidth, PositionXTextIcon, PositionYTextIcon, LastText, Skip, TextAuto, TextAutoLock, MenuLock,
    SkipLock, BacklogLock,
};

inline constexpr std::size_t SystemVariableCount = 30;
inline constexpr std::size_t RequiredSystemVariableCount = 20;

std::string_view SystemVariableName(SystemVariable variable) noexcept;

class SystemVariableLookup {
public:
    // A required name missing from the globals file raises a key-not-found error.
    explicit SystemVariableLookup(const GlobalsLookupTable& globals);

    // The '$' slot, or -1 for an absent optional variable.
    std::int32_t Slot(SystemVariable variable) const noexcept { return slots_[static_cast<std::size_t>(variable)]; }
    bool IsPresent(SystemVariable variable) const noexcept { return Slot(variable) >= 0; }

    // The variable in the '$' table. An absent optional variable is a private scratch value of its own (starting
    // Uninitialized), so what one of them stores never shows in another.
    ConstantValue& Get(SystemVariable variable, std::span<ConstantValue> table) {
        const auto slot = Slot(variable);
        if (slot >= 0 && static_cast<std::size_t>(slot) < table.size()) return table[static_cast<std::size_t>(slot)];
        return scratch_[static_cast<std::size_t>(variable)];
    }

private:
    std::array<std::int32_t, SystemVariableCount> slots_{};
    std::array<ConstantValue, SystemVariableCount> scratch_{};
};

} // namespace kv::script
