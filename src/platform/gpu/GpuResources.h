// The resources a device creates. Each belongs to the device that made it; the owner disposes it by destroying it
// (or hands it to GraphicsDevice::DisposeWhenIdle while submitted work may still use it).
#pragma once

#include "platform/gpu/GpuTypes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv::platform {

class DeviceResource {
public:
    virtual ~DeviceResource() = default;
    DeviceResource(const DeviceResource&) = delete;
    DeviceResource& operator=(const DeviceResource&) = delete;

    // A debug name; logs and error texts use it.
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // Identifies the creating device, so a device can reject resources of another.
    const void* Owner() const { return owner_; }
    // Unique among every resource made in this process, never reused (an address may be, once freed).
    std::uint64_t Serial() const { return serial_; }

protected:
    explicit DeviceResource(const void* owner) : owner_(owner), serial_(NextSerial()) {}

private:
    static std::uint64_t NextSerial();

    const void* owner_;
    std::uint64_t serial_;
    std::string name_;
};

// Anything a resource set can hold: textures, samplers and buffers.
class BindableResource : public DeviceResource {
protected:
    using DeviceResource::DeviceResource;
};

class Texture : public BindableResource {
public:
    const TextureDescription& Description() const { return description_; }
    std::uint32_t Width() const { return description_.Width; }
    std::uint32_t Height() const { return description_.Height; }
    std::uint32_t Depth() const { return description_.Depth; }
    std::uint32_t MipLevels() const { return description_.MipLevels; }
    std::uint32_t ArrayLayers() const { return description_.ArrayLayers; }
    PixelFormat Format() const { return description_.Format; }
    TextureUsage Usage() const { return description_.Usage; }
    TextureType Type() const { return description_.Type; }
    bool IsCubemap() const { return HasFlag(description_.Usage, TextureUsage::Cubemap); }
    // Addressable layers: the array layers, or the six faces of a cube map.
    std::uint32_t LayerCount() const { return kv::platform::LayerCount(description_); }

    // Subresources count mip levels fastest: mip + layer × mip levels.
    std::uint32_t CalculateSubresource(std::uint32_t mipLevel, std::uint32_t arrayLayer) const {
        return mipLevel + arrayLayer * description_.MipLevels;
    }
    std::uint32_t SubresourceCount() const { return description_.MipLevels * LayerCount(); }
    // Size of a mip level (never below 1).
    std::uint32_t MipWidth(std::uint32_t mip) const { return MipSize(description_.Width, mip); }
    std::uint32_t MipHeight(std::uint32_t mip) const { return MipSize(description_.Height, mip); }
    std::uint32_t MipDepth(std::uint32_t mip) const { return MipSize(description_.Depth, mip); }

protected:
    Texture(const void* owner, const TextureDescription& description)
        : BindableResource(owner), description_(description) {}

private:
    static std::uint32_t MipSize(std::uint32_t size, std::uint32_t mip) {
        std::uint32_t s = mip >= 32 ? 0 : size >> mip;
        return s == 0 ? 1 : s;
    }
    TextureDescription description_;
};

class DeviceBuffer : public BindableResource {
public:
    const BufferDescription& Description() const { return description_; }
    std::uint32_t SizeInBytes() const { return description_.SizeInBytes; }
    BufferUsage Usage() const { return description_.Usage; }

protected:
    DeviceBuffer(const void* owner, const BufferDescription& description)
        : BindableResource(owner), description_(description) {}

private:
    BufferDescription description_;
};

class Sampler : public BindableResource {
public:
    const SamplerDescription& Description() const { return description_; }

protected:
    Sampler(const void* owner, const SamplerDescription& description)
        : BindableResource(owner), description_(description) {}

private:
    SamplerDescription description_;
};

class Shader : public DeviceResource {
public:
    ShaderStages Stage() const { return description_.Stage; }
    const std::string& EntryPoint() const { return description_.EntryPoint; }
    const std::string& Source() const { return description_.Source; }

protected:
    Shader(const void* owner, ShaderDescription description)
        : DeviceResource(owner), description_(std::move(description)) {}

private:
    ShaderDescription description_;
};

class ResourceLayout : public DeviceResource {
public:
    const ResourceLayoutDescription& Description() const { return description_; }
    const std::vector<ResourceLayoutElementDescription>& Elements() const { return description_.Elements; }

protected:
    ResourceLayout(const void* owner, ResourceLayoutDescription description)
        : DeviceResource(owner), description_(std::move(description)) {}

private:
    ResourceLayoutDescription description_;
};

class ResourceSet : public DeviceResource {
public:
    ResourceLayout& Layout() const { return *description_.Layout; }
    const std::vector<BindableResource*>& Resources() const { return description_.BoundResources; }

protected:
    ResourceSet(const void* owner, ResourceSetDescription description)
        : DeviceResource(owner), description_(std::move(description)) {}

private:
    ResourceSetDescription description_;
};

class Pipeline : public DeviceResource {
public:
    const GraphicsPipelineDescription& Description() const { return description_; }
    const std::vector<ResourceLayout*>& ResourceLayouts() const { return description_.ResourceLayouts; }
    // Vertex layouts with strides and offsets filled in.
    const std::vector<VertexLayoutDescription>& VertexLayouts() const { return description_.ShaderSet.VertexLayouts; }

protected:
    Pipeline(const void* owner, GraphicsPipelineDescription description);

private:
    GraphicsPipelineDescription description_;
};

class Framebuffer : public DeviceResource {
public:
    const std::vector<FramebufferAttachmentDescription>& ColorTargets() const { return colorTargets_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    const OutputDescription& Outputs() const { return outputs_; }

protected:
    Framebuffer(const void* owner, const FramebufferDescription& description);

private:
    std::vector<FramebufferAttachmentDescription> colorTargets_;
    std::uint32_t width_ = 0, height_ = 0;
    OutputDescription outputs_;
};

// Signalled when the submitted work it was given to has completed.
class Fence : public DeviceResource {
public:
    bool Signaled() const { return signaled_.load(std::memory_order_acquire); }
    void Reset() { signaled_.store(false, std::memory_order_release); }
    void Signal() { signaled_.store(true, std::memory_order_release); }

protected:
    Fence(const void* owner, bool signaled) : DeviceResource(owner), signaled_(signaled) {}

private:
    std::atomic<bool> signaled_;
};

// A backend's resource that adds nothing to its base: the base keeps the description and the owner check.
template <class Base>
class PlainResource final : public Base {
public:
    template <class... Args>
    explicit PlainResource(Args&&... args) : Base(std::forward<Args>(args)...) {}
};

} // namespace kv::platform
