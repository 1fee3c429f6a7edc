/*
 * Checks resource descriptions before a backend sees them. The Create methods that have rules to
 * enforce throw on the first one broken, and otherwise hand the same description, unchanged, to
 * the matching Core hook, so a rejected description never reaches backend code. Resources that
 * refer to others, such as resource sets, pipelines and framebuffers, also have those references
 * tested for null and for belonging to this factory's device. The two Validate functions are free
 * functions that need no factory, while the ownership test is a member because it compares against
 * the stored owner.
 */
#include "platform/gpu/ResourceFactory.h"

#include "common/Errors.h"

#include <set>

namespace kv::platform {

namespace {

// Limits every backend here can meet; they also keep hostile sizes from reaching an allocation.
constexpr std::uint32_t MaxTextureDimension = 16384;
constexpr std::uint32_t MaxArrayLayers = 2048;

// Counts the levels of a full mip chain by halving, rounding down, until the size reaches 1. For
// 640 the sizes are 640, 320, 160, 80, 40, 20, 10, 5, 2 and 1, which gives 10 levels; a size of 1
// gives 1.
std::uint32_t MaxMipLevels(std::uint32_t size) {
    std::uint32_t levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace

// The order of the checks decides which error a caller sees when several rules are broken. Zero
// sizes come first, so a depth of 0 is an argument error, while a depth of 2 passes that test and
// is reported further down as not supported.
void ValidateTextureDescription(const TextureDescription& d) {
    if (d.Width == 0 || d.Height == 0 || d.Depth == 0 || d.MipLevels == 0 || d.ArrayLayers == 0)
        throw ArgumentException("Texture dimensions, mip levels and array layers must be at least 1.", "description");
    // Each side is tested alone, so 16384 by 16384 passes and 16385 by 1 does not.
    if (d.Width > MaxTextureDimension || d.Height > MaxTextureDimension)
        throw ArgumentOutOfRangeException("description", "The texture is larger than the device supports.");
    if (d.ArrayLayers > MaxArrayLayers)
        throw ArgumentOutOfRangeException("description", "The texture has more array layers than the device supports.");
    if (d.Type != TextureType::Texture2D || d.Depth != 1)
        throw NotSupportedException("Only two-dimensional textures are supported.");
    if (d.SampleCount != 1) throw NotSupportedException("Multisampled textures are not supported.");
    // The longer side sets the limit, because the shorter one stays at 1 while the longer keeps
    // halving. A 256 by 1 texture may therefore have 9 levels.
    if (d.MipLevels > MaxMipLevels(std::max(d.Width, d.Height)))
        throw ArgumentOutOfRangeException("description", "The texture has more mip levels than its size allows.");
    BytesPerPixel(d.Format); // rejects values that name no format
    if (d.Usage == TextureUsage::None) throw ArgumentException("A texture needs a usage.", "description");
    if (HasFlag(d.Usage, TextureUsage::Staging) && d.Usage != TextureUsage::Staging)
        throw ArgumentException("A staging texture cannot have another usage.", "description");
    if (HasFlag(d.Usage, TextureUsage::Cubemap)) {
        // This compares the whole usage value, so a cube map without the sampled flag is refused
        // just like one with an extra flag.
        if (d.Usage != (TextureUsage::Sampled | TextureUsage::Cubemap))
            throw ArgumentException("A cube map is sampled and has no other usage.", "description");
        if (d.Width != d.Height) throw ArgumentException("The faces of a cube map must be square.", "description");
        // A single cube map is described with one array layer; its six faces are not counted here.
        if (d.ArrayLayers != 1) throw NotSupportedException("Cube-map arrays are not supported.");
    }
}

// Throws unless every colour target exists, was created as a render target, names an existing mip
// level and layer, and has the same size as the first one. Ownership is not looked at here.
void ValidateFramebufferDescription(const FramebufferDescription& description) {
    if (description.ColorTargets.empty())
        throw ArgumentException("A framebuffer needs at least one colour target.", "description");
    // This may still be null, but the loop starts with the same target and throws on null before
    // the pointer is used.
    const Texture* first = description.ColorTargets[0].Target;
    for (const FramebufferAttachmentDescription& target : description.ColorTargets) {
        if (!target.Target) throw ArgumentNullException("description.ColorTargets");
        if (!HasFlag(target.Target->Usage(), TextureUsage::RenderTarget))
            throw ArgumentException("A colour target must be created with render target usage.", "description");
        // Both indices count from zero, so a texture with 3 mip levels accepts levels 0 to 2.
        // Testing them first means the size comparison below only asks for levels that exist.
        if (target.MipLevel >= target.Target->MipLevels() || target.ArrayLayer >= target.Target->ArrayLayers())
            throw ArgumentOutOfRangeException("description", "The colour target names a missing mip level or layer.");
        // The sizes compared are those of the chosen mip levels, not of the whole textures: level
        // 1 of a 512 by 512 texture matches level 0 of a 256 by 256 one.
        if (target.Target->MipWidth(target.MipLevel) != first->MipWidth(description.ColorTargets[0].MipLevel) ||
            target.Target->MipHeight(target.MipLevel) != first->MipHeight(description.ColorTargets[0].MipLevel))
            throw ArgumentException("All colour targets of a framebuffer must have the same size.", "description");
    }
}

// Ownership is plain pointer identity with the owner given to the constructor. The null test has
// to come first because the second test reads from the resource; the parameter name only goes into
// the exception.
void ResourceFactory::CheckOwned(const DeviceResource* resource, const char* parameter) const {
    if (!resource) throw ArgumentNullException(parameter);
    if (resource->Owner() != owner_) throw ArgumentException("The resource belongs to another device.", parameter);
}

std::unique_ptr<Texture> ResourceFactory::CreateTexture(const TextureDescription& description) {
    ValidateTextureDescription(description);
    return CreateTextureCore(description);
}

std::unique_ptr<DeviceBuffer> ResourceFactory::CreateBuffer(const BufferDescription& description) {
    if (description.SizeInBytes == 0) throw ArgumentException("A buffer must hold at least one byte.", "description");
    if (description.Usage == BufferUsage::None) throw ArgumentException("A buffer needs a usage.", "description");
    if (HasFlag(description.Usage, BufferUsage::Staging) && description.Usage != BufferUsage::Staging)
        throw ArgumentException("A staging buffer cannot have another usage.", "description");
    // A size of 64 passes, while 72 leaves a remainder of 8 and is refused. Zero would pass this
    // test, but it has already been rejected above.
    if (HasFlag(description.Usage, BufferUsage::UniformBuffer) && description.SizeInBytes % 16 != 0)
        throw ArgumentException("A uniform buffer's size must be a multiple of 16 bytes.", "description");
    return CreateBufferCore(description);
}

std::unique_ptr<Sampler> ResourceFactory::CreateSampler(const SamplerDescription& description) {
    return CreateSamplerCore(description);
}

std::unique_ptr<Shader> ResourceFactory::CreateShader(const ShaderDescription& description) {
    // Comparing for equality rather than testing flags also rejects a value that combines both
    // stages. The pipeline check relies on this when it counts every shader that is not a vertex
    // shader as a fragment shader.
    if (description.Stage != ShaderStages::Vertex && description.Stage != ShaderStages::Fragment)
        throw ArgumentException("A shader has exactly one stage, vertex or fragment.", "description");
    if (description.Source.empty()) throw ArgumentException("The shader source is empty.", "description");
    return CreateShaderCore(description);
}

std::unique_ptr<ResourceLayout> ResourceFactory::CreateResourceLayout(const ResourceLayoutDescription& description) {
    // Insertion reports whether the name was new, which finds duplicates in one pass. A layout
    // with no elements passes.
    std::set<std::string> names;
    for (const ResourceLayoutElementDescription& element : description.Elements) {
        if (element.Name.empty()) throw ArgumentException("A resource layout element needs a name.", "description");
        if (!names.insert(element.Name).second)
            throw ArgumentException("The resource layout names '" + element.Name + "' twice.", "description");
    }
    return CreateResourceLayoutCore(description);
}

std::unique_ptr<ResourceSet> ResourceFactory::CreateResourceSet(const ResourceSetDescription& description) {
    CheckOwned(description.Layout, "description.Layout");
    const auto& elements = description.Layout->Elements();
    // Resources are matched to layout elements by position, so the counts must agree before the
    // loop below indexes both lists with the same number.
    if (description.BoundResources.size() != elements.size())
        throw ArgumentException("The resource set holds " + std::to_string(description.BoundResources.size()) +
                                    " resources but its layout has " + std::to_string(elements.size()) + " elements.",
                                "description");
    for (std::size_t i = 0; i < elements.size(); ++i) {
        BindableResource* resource = description.BoundResources[i];
        CheckOwned(resource, "description.BoundResources");
        // Stays false unless a case below proves the match, so a kind without a case is refused as
        // well. Buffers and textures must have both the right type and the right usage flag; for
        // samplers the type is enough.
        bool fits = false;
        switch (elements[i].Kind) {
        case ResourceKind::UniformBuffer: {
            auto* buffer = dynamic_cast<DeviceBuffer*>(resource);
            fits = buffer && HasFlag(buffer->Usage(), BufferUsage::UniformBuffer);
            break;
        }
        case ResourceKind::TextureReadOnly: {
            auto* texture = dynamic_cast<Texture*>(resource);
            fits = texture && HasFlag(texture->Usage(), TextureUsage::Sampled);
            break;
        }
        case ResourceKind::Sampler: fits = dynamic_cast<Sampler*>(resource) != nullptr; break;
        }
        if (!fits)
            throw ArgumentException("The resource bound to '" + elements[i].Name + "' does not fit its layout element.",
                                    "description");
    }
    return CreateResourceSetCore(description);
}

std::unique_ptr<Pipeline> ResourceFactory::CreateGraphicsPipeline(const GraphicsPipelineDescription& description) {
    // Counting both stages and requiring exactly one of each rejects missing shaders as well as
    // duplicates: two vertex shaders give 2 and 0.
    int vertex = 0, fragment = 0;
    for (const Shader* shader : description.ShaderSet.Shaders) {
        CheckOwned(shader, "description.ShaderSet.Shaders");
        (shader->Stage() == ShaderStages::Vertex ? vertex : fragment)++;
    }
    if (vertex != 1 || fragment != 1)
        throw ArgumentException("A graphics pipeline needs one vertex and one fragment shader.", "description");
    if (description.ResourceLayouts.size() > CommandList::MaxResourceSets)
        throw ArgumentOutOfRangeException("description", "A pipeline takes at most four resource layouts.");
    for (const ResourceLayout* layout : description.ResourceLayouts) CheckOwned(layout, "description.ResourceLayouts");
    if (description.ShaderSet.VertexLayouts.size() > CommandList::MaxVertexBuffers)
        throw ArgumentOutOfRangeException("description", "A pipeline takes at most four vertex layouts.");
    if (description.Outputs.ColorAttachments.empty())
        throw ArgumentException("A pipeline needs at least one colour output.", "description");
    // Blend states pair up with colour outputs, so two outputs need two states even if the states
    // are identical.
    if (description.BlendState.AttachmentStates.size() != description.Outputs.ColorAttachments.size())
        throw ArgumentException("A pipeline needs one blend attachment per colour output.", "description");
    if (description.DepthStencilState.DepthTestEnabled || description.DepthStencilState.DepthWriteEnabled)
        throw NotSupportedException("Depth targets are not supported.");
    // The result is dropped, and the hook receives the layouts as the caller wrote them.
    for (const VertexLayoutDescription& layout : description.ShaderSet.VertexLayouts) layout.Resolved();
    return CreateGraphicsPipelineCore(description);
}

std::unique_ptr<Framebuffer> ResourceFactory::CreateFramebuffer(const FramebufferDescription& description) {
    ValidateFramebufferDescription(description);
    // Null targets have already thrown during validation, so this loop can only fail on a target
    // from another device. Such a target gets the size or usage error first if it also breaks one
    // of those rules.
    for (const FramebufferAttachmentDescription& target : description.ColorTargets)
        CheckOwned(target.Target, "description.ColorTargets");
    return CreateFramebufferCore(description);
}

std::unique_ptr<CommandList> ResourceFactory::CreateCommandList() { return CreateCommandListCore(); }

std::unique_ptr<Fence> ResourceFactory::CreateFence(bool signaled) { return CreateFenceCore(signaled); }

} // namespace kv::platform
