// Lays out a compiled module and the globals file byte for byte, and writes files by rename into place.
#pragma once

#include "script/compiler/KvxModuleImage.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::script {

// The bytes of "<module>.kvx". Any count, length or offset that a reader uses and that does not fit its field
// raises an invalid-operation error naming the module (and the subroutine); nothing is wrapped silently.
std::vector<std::uint8_t> SerializeKvxModule(const KvxModuleImage& image, std::string_view moduleName);

struct GlobalNameTable {
    std::vector<std::string> Names;           // in slot order
    std::vector<std::uint16_t> SystemIndices; // ascending slots of the names that begin with "SYSTEM"
};

// The bytes of the globals file: the '$' table, the '#' table, then the string area.
std::vector<std::uint8_t> SerializeGlobals(const GlobalNameTable& globals, const GlobalNameTable& flags);

// Writes the bytes to "<path>.tmp" (created new) and renames it over `path`.
void WriteFileReplacing(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace kv::script
