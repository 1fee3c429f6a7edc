// Small shared throw helpers used by switch statements and argument checks across the engine.
#pragma once

#include "common/Errors.h"
#include "common/TypeName.h"

#include <string>

namespace kv {

struct ThrowHelper {
    [[noreturn]] static void Unreachable() {
        throw InvalidOperationException("This program location is expected to be unreachable.");
    }

    [[noreturn]] static void ThrowArgumentOutOfRange(const std::string& parameterName) {
        throw ArgumentOutOfRangeException(parameterName);
    }

    // "Unexpected value of type <T>." for a value a switch does not handle.
    template <typename T>
    [[noreturn]] static void UnexpectedValue(const T&) {
        throw InvalidOperationException("Unexpected value of type " + std::string(TypeName<T>()) + ".");
    }
};

} // namespace kv
