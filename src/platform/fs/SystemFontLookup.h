// Finds the files of an installed font family through the system's font configuration (fontconfig).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv::platform {

// The files whose family is exactly `family` (any style), in fontconfig's order; empty when none is installed.
std::vector<std::filesystem::path> FindSystemFontFiles(const std::string& family);

} // namespace kv::platform
