// Access by name to the SYSTEM_* variables of the script machine, for engine code that writes them between steps.
// The virtual machine implements it over its '$' table; tests use a fake.
#pragma once

#include <string_view>

namespace kv::script {

class SystemVariableAccess {
public:
    virtual ~SystemVariableAccess() = default;
    // Whether the game's globals declare the variable.
    virtual bool IsDeclared(std::string_view name) const = 0;
    // Stores a Boolean value in a declared variable.
    virtual void SetBoolean(std::string_view name, bool value) = 0;
};

} // namespace kv::script
