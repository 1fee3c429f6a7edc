// The binder's built-in name tables: functions by exact name, constants without regard to case, both after the
// alias table of common misspellings.
#pragma once

#include "script/primitives/BuiltInConstant.h"
#include "script/format/BuiltInFunction.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv::script {

// "Waitkey" -> "WaitKey"; "Wai", "Wat", "Waite" -> "Wait"; "Reqiest" -> "Request"; any other name as it is.
std::u16string_view ApplyBuiltInAlias(std::u16string_view name) noexcept;

std::optional<BuiltInFunction> LookupBuiltInFunction(std::u16string_view name);
std::optional<BuiltInConstant> LookupBuiltInConstant(std::u16string_view name);

} // namespace kv::script
