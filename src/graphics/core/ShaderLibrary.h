// Loads the embedded shader sets in the form the device's backend takes. Only the GLSL 330 (OpenGL), GLSL ES 300
// (OpenGL ES) and SPIR-V (Vulkan) forms are built on this platform: the Direct3D 11 and Metal names exist, but no
// resource of theirs does, so asking for them fails as a missing set.
#pragma once

#include "platform/gpu/GraphicsDevice.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::graphics {

enum class ShaderStage : std::uint8_t { Vertex, Fragment };

class ShaderLibrary {
public:
    explicit ShaderLibrary(platform::GraphicsDevice& device);
    ~ShaderLibrary();
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // The vertex and fragment shader of a set, with entry point "main"; the library disposes them.
    std::pair<platform::Shader*, platform::Shader*> LoadSet(std::string_view name);
    // The bytes of one stage's resource for the device's backend.
    std::span<const std::byte> LoadShader(std::string_view set, ShaderStage stage) const;
    void Dispose();

    // "Corvane.Graphics.Shaders." + set + "-" + stage + the backend's suffix.
    static std::string ResourceName(std::string_view set, ShaderStage stage, platform::GraphicsBackend backend);
    static std::string_view BackendSuffix(platform::GraphicsBackend backend);

private:
    platform::GraphicsDevice* device_;
    std::vector<std::unique_ptr<platform::Shader>> shaders_;
};

} // namespace kv::graphics
