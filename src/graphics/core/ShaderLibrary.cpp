/*
 * Turns a set name into device shaders: the name, stage and backend form a resource name, the
 * embedded bytes are looked up under it, and a shader is created from them. The library owns each
 * shader, and callers get bare pointers that hold until disposal. Nothing is looked up among
 * earlier loads, so loading a set twice makes two pairs.
 */
#include "graphics/core/ShaderLibrary.h"

#include "common/Errors.h"
#include "graphics/shaders/EmbeddedShaders.h"

namespace kv::graphics {

using platform::GraphicsBackend;

ShaderLibrary::ShaderLibrary(platform::GraphicsDevice& device) : device_(&device) {}

ShaderLibrary::~ShaderLibrary() { Dispose(); }

std::string_view ShaderLibrary::BackendSuffix(GraphicsBackend backend) {
    switch (backend) {
    case GraphicsBackend::Direct3D11: return ".hlsl.bytes";
    case GraphicsBackend::Vulkan: return ".450.glsl.spv";
    case GraphicsBackend::OpenGL: return ".330.glsl";
    case GraphicsBackend::Metal: return ".metallib";
    case GraphicsBackend::OpenGLES: return ".300.glsles";
    }
    // Reached only by a value outside the cases above, such as one cast from an integer.
    throw ArgumentException("Value does not fall within the expected range.", "backend");
}

// Set "blur", vertex stage, on Vulkan ends in "blur-vertex.450.glsl.spv".
std::string ShaderLibrary::ResourceName(std::string_view set, ShaderStage stage, GraphicsBackend backend) {
    std::string name = "Corvane.Graphics.Shaders.";
    name += set;
    name += stage == ShaderStage::Vertex ? "-vertex" : "-fragment";
    name += BackendSuffix(backend);
    return name;
}

std::span<const std::byte> ShaderLibrary::LoadShader(std::string_view set, ShaderStage stage) const {
    auto bytes = FindEmbeddedShader(ResourceName(set, stage, device_->BackendType()));
    if (!bytes)
        throw InvalidOperationException("Couldn't find shader set '" + std::string(set) +
                                        "'. Did you forget to run the shader compiler?");
    return *bytes;
}

std::pair<platform::Shader*, platform::Shader*> ShaderLibrary::LoadSet(std::string_view name) {
    auto create = [&](ShaderStage stage) {
        std::span<const std::byte> bytes = LoadShader(name, stage);
        platform::ShaderDescription description;
        description.Stage = stage == ShaderStage::Vertex ? platform::ShaderStages::Vertex
                                                         : platform::ShaderStages::Fragment;
        // The length is passed explicitly because SPIR-V is binary and can contain zero bytes,
        // where a terminated string would be cut short.
        description.Source.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        description.EntryPoint = "main";
        auto shader = device_->ResourceFactory().CreateShader(description);
        shader->SetName(std::string(name) + (stage == ShaderStage::Vertex ? "-vertex" : "-fragment"));
        shaders_.push_back(std::move(shader));
        // Stays valid when the vector grows for the next shader, as only the owning pointers move.
        return shaders_.back().get();
    };
    platform::Shader* vertex = create(ShaderStage::Vertex);
    // If this stage throws, the vertex shader is already in the list and is released with the
    // library.
    platform::Shader* fragment = create(ShaderStage::Fragment);
    return {vertex, fragment};
}

// Clearing the list leaves a repeated call, including the destructor's, nothing to hand over. The
// device must still exist if shaders remain.
void ShaderLibrary::Dispose() {
    for (auto& shader : shaders_) device_->DisposeWhenIdle(std::move(shader));
    shaders_.clear();
}

} // namespace kv::graphics
