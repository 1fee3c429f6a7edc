// The compiled shader forms built into the program, by resource name ("Corvane.Graphics.Shaders.quad-vertex.330.glsl").
// Only the forms the Linux backends load exist: GLSL 330, GLSL ES 300 and SPIR-V; no HLSL or Metal form is built.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace kv::graphics {

struct EmbeddedShader {
    std::string_view Name;
    const unsigned char* Data;
    std::size_t Size;
};

std::span<const EmbeddedShader> EmbeddedShaders();
// The resource's bytes, or nothing when no resource has that name.
std::optional<std::span<const std::byte>> FindEmbeddedShader(std::string_view name);

} // namespace kv::graphics
