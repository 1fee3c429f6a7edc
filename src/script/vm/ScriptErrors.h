// Error texts shared by the interpreter and the argument readers.
#pragma once

#include "common/Errors.h"

namespace kv::script {

// A value asked for its number or truth value has none.
[[noreturn]] inline void ThrowMissingValue() { throw InvalidOperationException("Nullable object must have a value."); }

[[noreturn]] inline void ThrowStackEmpty() { throw InvalidOperationException("Stack is empty."); }

} // namespace kv::script
