// Creates the resources of one device. The public methods check the descriptions the same way for every backend;
// backends implement the Create*Core hooks.
#pragma once

#include "platform/gpu/CommandList.h"
#include "platform/gpu/GpuResources.h"

#include <memory>

namespace kv::platform {

// Each public method is a non-virtual front for one protected hook, so a backend cannot replace
// the checks, only the creation that follows them. Results are returned as unique pointers, which
// makes the caller their owner.
class ResourceFactory {
public:
    virtual ~ResourceFactory() = default;

    std::unique_ptr<Texture> CreateTexture(const TextureDescription& description);
    std::unique_ptr<DeviceBuffer> CreateBuffer(const BufferDescription& description);
    std::unique_ptr<Sampler> CreateSampler(const SamplerDescription& description);
    // Compiles nothing yet: source errors surface when a pipeline links the shaders.
    std::unique_ptr<Shader> CreateShader(const ShaderDescription& description);
    std::unique_ptr<ResourceLayout> CreateResourceLayout(const ResourceLayoutDescription& description);
    // Needs a layout and resources from this factory's device, listed in the order of the layout's
    // elements.
    std::unique_ptr<ResourceSet> CreateResourceSet(const ResourceSetDescription& description);
    // Takes exactly one vertex and one fragment shader and refuses any depth test or depth write.
    std::unique_ptr<Pipeline> CreateGraphicsPipeline(const GraphicsPipelineDescription& description);
    std::unique_ptr<Framebuffer> CreateFramebuffer(const FramebufferDescription& description);
    std::unique_ptr<CommandList> CreateCommandList();
    std::unique_ptr<Fence> CreateFence(bool signaled);

protected:
    // The pointer is stored untyped and never dereferenced here. It must equal what the device's
    // resources return from Owner(), or every ownership check fails.
    explicit ResourceFactory(const void* owner) : owner_(owner) {}

    // When called through the public methods, the hooks may assume that the checks have passed; a
    // backend that calls one directly skips them.
    virtual std::unique_ptr<Texture> CreateTextureCore(const TextureDescription& description) = 0;
    virtual std::unique_ptr<DeviceBuffer> CreateBufferCore(const BufferDescription& description) = 0;
    virtual std::unique_ptr<Sampler> CreateSamplerCore(const SamplerDescription& description) = 0;
    virtual std::unique_ptr<Shader> CreateShaderCore(const ShaderDescription& description) = 0;
    virtual std::unique_ptr<ResourceLayout> CreateResourceLayoutCore(const ResourceLayoutDescription& description) = 0;
    virtual std::unique_ptr<ResourceSet> CreateResourceSetCore(const ResourceSetDescription& description) = 0;
    virtual std::unique_ptr<Pipeline> CreateGraphicsPipelineCore(const GraphicsPipelineDescription& description) = 0;
    virtual std::unique_ptr<Framebuffer> CreateFramebufferCore(const FramebufferDescription& description) = 0;
    virtual std::unique_ptr<CommandList> CreateCommandListCore() = 0;
    virtual std::unique_ptr<Fence> CreateFenceCore(bool signaled) = 0;

private:
    // Being private, this is not available to backends.
    void CheckOwned(const DeviceResource* resource, const char* parameter) const;
    const void* owner_;
};

// Checks shared by the factory and the backends.
void ValidateTextureDescription(const TextureDescription& description);
// Does not check which device the targets belong to; CreateFramebuffer adds that step itself.
void ValidateFramebufferDescription(const FramebufferDescription& description);

} // namespace kv::platform
