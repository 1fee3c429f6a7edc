// The graphics backends the GPU layer knows by name; the numbering is the one settings and logs use.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::platform {

enum class GraphicsBackend : std::uint8_t {
    Direct3D11 = 0,
    Vulkan = 1,
    OpenGL = 2,
    Metal = 3,
    OpenGLES = 4,
};

constexpr std::string_view ToString(GraphicsBackend backend) {
    switch (backend) {
    case GraphicsBackend::Direct3D11: return "Direct3D11";
    case GraphicsBackend::Vulkan: return "Vulkan";
    case GraphicsBackend::OpenGL: return "OpenGL";
    case GraphicsBackend::Metal: return "Metal";
    case GraphicsBackend::OpenGLES: return "OpenGLES";
    }
    return "";
}

} // namespace kv::platform
