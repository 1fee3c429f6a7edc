// Access by name to the SYSTEM_* variables of the script machine, for engine code that reads and writes them between
// steps. The virtual machine implements it over its '$' table; tests use a fake.
#pragma once

#include "script/primitives/ConstantValue.h"

#include <string_view>

namespace kv::script {

class SystemVariableAccess {
public:
    virtual ~SystemVariableAccess() = default;
    // The variable's current value, or null when the game's globals do not declare it.
    virtual const ConstantValue* Find(std::string_view name) const = 0;
    // Stores a value in a declared variable.
    virtual void Set(std::string_view name, ConstantValue value) = 0;

    bool IsDeclared(std::string_view name) const { return Find(name) != nullptr; }
};

} // namespace kv::script
