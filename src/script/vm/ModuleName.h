// Module names that come from files (imports, saves) become paths: only plain relative names are accepted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::script {

// The name with '\' turned into '/', or none when it is empty, absolute, has a drive prefix, a NUL, or an
// empty, "." or ".." component.
std::optional<std::string> NormalizeModuleName(std::string_view name);

} // namespace kv::script
