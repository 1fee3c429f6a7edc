// Turns one built-in call into one call of a BuiltInFunctions slot: reads and converts the arguments, calls the
// slot and wraps its result; out-parameters are written into the variable table their slot names.
#pragma once

#include "script/primitives/ConstantValue.h"
#include "script/format/BuiltInFunction.h"
#include "script/vm/BuiltInFunctions.h"
#include "script/vm/VariableSlot.h"

#include <optional>
#include <span>

namespace kv::script {

class KvxModule;

class BuiltInFunctionDispatcher {
public:
    BuiltInFunctionDispatcher(std::span<ConstantValue> globals, std::span<ConstantValue> flags) noexcept
        : globals_(globals), flags_(flags) {}

    // `callingModule` resolves the subroutine names of LoadText; without it LoadText raises an argument error.
    std::optional<ConstantValue> Invoke(BuiltInFunctions& implementation, BuiltInFunction function,
                                        std::span<const ConstantValue> arguments,
                                        const KvxModule* callingModule = nullptr);

private:
    void Store(VariableSlot slot, std::int32_t value);

    std::span<ConstantValue> globals_;
    std::span<ConstantValue> flags_;
};

} // namespace kv::script
