#pragma once

#include <cstdint>
#include <string_view>

namespace kv::script {

// Subroutine kinds as compiled modules store them.
enum class SubroutineKind : std::uint8_t { Chapter = 0, Scene = 1, Function = 2 };

constexpr std::string_view SubroutineKindName(SubroutineKind kind) {
    switch (kind) {
    case SubroutineKind::Chapter: return "chapter";
    case SubroutineKind::Scene: return "scene";
    case SubroutineKind::Function: return "function";
    }
    return "?";
}

} // namespace kv::script
