// Value types of the GPU layer: formats, usages, states and the descriptions that resources are created from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

// The descriptions below refer to resources by pointer, so these names are enough without the full
// classes.
class Texture;
class DeviceBuffer;
class Shader;
class ResourceLayout;
class BindableResource;

// Components are not limited to 0..1 here; what happens to values outside depends on the format
// they are written to.
struct RgbaFloat {
    float R = 0, G = 0, B = 0, A = 0;
    // Compares component by component as floats, so a colour holding NaN is unequal even to
    // itself.
    bool operator==(const RgbaFloat&) const = default;
};

// The numbering is the one callers pass around (0 is 8-bit RGBA, 2 is 8-bit single channel).
enum class PixelFormat : std::uint8_t {
    R8G8B8A8UNorm = 0,
    B8G8R8A8UNorm = 1,
    R8UNorm = 2,
    // The value 3 names no format, so numbers cast to this enum need not be contiguous.
    R32G32B32A32Float = 4,
};

// Does not throw: a value that names no format gives "Unknown".
std::string_view ToString(PixelFormat format);
// Bytes per texel; throws for a value that names no format.
std::uint32_t BytesPerPixel(PixelFormat format);

// Each value is a bit of its own, so usages combine with the operator below and are tested with
// HasFlag.
enum class TextureUsage : std::uint8_t {
    None = 0,
    Sampled = 1,
    RenderTarget = 2,
    Staging = 4,
    // Six square faces (+X, -X, +Y, -Y, +Z, -Z) addressed as layers 0..5; sampled through a cube sampler.
    Cubemap = 8,
};
// A scoped enum has no built-in bit operators, hence the casts to the underlying byte and back.
constexpr TextureUsage operator|(TextureUsage a, TextureUsage b) {
    return static_cast<TextureUsage>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
// True when both share at least one bit, so a combined flag asks for either part and None is never
// found. Sampled | RenderTarget is 3: testing RenderTarget gives 3 & 2 = 2, true; testing Staging
// gives 3 & 4 = 0, false.
constexpr bool HasFlag(TextureUsage value, TextureUsage flag) {
    return (static_cast<std::uint8_t>(value) & static_cast<std::uint8_t>(flag)) != 0;
}

enum class TextureType : std::uint8_t { Texture2D = 1 };

// The defaults describe a 1x1 sampled RGBA texture with one mip level and one layer.
struct TextureDescription {
    std::uint32_t Width = 1;
    std::uint32_t Height = 1;
    std::uint32_t Depth = 1;
    std::uint32_t MipLevels = 1;
    std::uint32_t ArrayLayers = 1;
    PixelFormat Format = PixelFormat::R8G8B8A8UNorm;
    TextureUsage Usage = TextureUsage::Sampled;
    TextureType Type = TextureType::Texture2D;
    std::uint32_t SampleCount = 1;

    static TextureDescription Texture2D(std::uint32_t width, std::uint32_t height, std::uint32_t mipLevels,
                                        std::uint32_t arrayLayers, PixelFormat format, TextureUsage usage) {
        // Filled by position, so the order here must follow the field order of the struct. Depth
        // and SampleCount are fixed at 1.
        return {width, height, 1, mipLevels, arrayLayers, format, usage, TextureType::Texture2D, 1};
    }
    bool operator==(const TextureDescription&) const = default;
};

// Layers a texture's subresources span: its array layers, times six faces for a cube map.
constexpr std::uint32_t LayerCount(const TextureDescription& d) {
    // A cube map with ArrayLayers 1 gives 6 and one with 2 gives 12; the same counts without the
    // flag stay 1 and 2.
    return (static_cast<std::uint8_t>(d.Usage) & static_cast<std::uint8_t>(TextureUsage::Cubemap)) != 0
               ? d.ArrayLayers * 6
               : d.ArrayLayers;
}

// Single bits again: a buffer for both vertices and indices is 1 | 2 = 3.
enum class BufferUsage : std::uint8_t {
    None = 0,
    VertexBuffer = 1,
    IndexBuffer = 2,
    UniformBuffer = 4,
    Staging = 8,
};
constexpr BufferUsage operator|(BufferUsage a, BufferUsage b) {
    return static_cast<BufferUsage>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
// Follows the texture version: one shared bit is enough.
constexpr bool HasFlag(BufferUsage value, BufferUsage flag) {
    return (static_cast<std::uint8_t>(value) & static_cast<std::uint8_t>(flag)) != 0;
}

struct BufferDescription {
    std::uint32_t SizeInBytes = 0;
    BufferUsage Usage = BufferUsage::None;
    bool operator==(const BufferDescription&) const = default;
};

enum class MapMode : std::uint8_t { Read, Write, ReadWrite };

// Memory of one mapped subresource: rows RowPitch bytes apart, layers (depth slices) DepthPitch apart.
struct MappedResource {
    // Points into the device's memory and does not own it; use it only between Map and Unmap.
    std::byte* Data = nullptr;
    std::size_t SizeInBytes = 0;
    // Step from row to row by this value instead of width times pixel size, since rows may be
    // padded.
    std::uint32_t RowPitch = 0;
    std::uint32_t DepthPitch = 0;
    MapMode Mode = MapMode::Write;
};

// Bits, so that a resource can be visible to both stages as Vertex | Fragment = 3.
enum class ShaderStages : std::uint8_t { None = 0, Vertex = 1, Fragment = 2 };
constexpr ShaderStages operator|(ShaderStages a, ShaderStages b) {
    return static_cast<ShaderStages>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool HasFlag(ShaderStages value, ShaderStages flag) {
    return (static_cast<std::uint8_t>(value) & static_cast<std::uint8_t>(flag)) != 0;
}

// A shader stage's source (GLSL 330 text for OpenGL, GLSL ES 300 text for OpenGL ES, a SPIR-V module's bytes for
// Vulkan) and its entry point.
struct ShaderDescription {
    ShaderStages Stage = ShaderStages::Vertex;
    // Also carries binary SPIR-V, which may contain zero bytes, so its length is size() and not
    // the first terminator.
    std::string Source;
    std::string EntryPoint = "main";
};

enum class ResourceKind : std::uint8_t { UniformBuffer, TextureReadOnly, Sampler };

struct ResourceLayoutElementDescription {
    std::string Name;
    ResourceKind Kind = ResourceKind::UniformBuffer;
    // Starts as None, so an element that leaves this alone names no stage.
    ShaderStages Stages = ShaderStages::None;
};

struct ResourceLayoutDescription {
    std::vector<ResourceLayoutElementDescription> Elements;
};

// Holds plain pointers and owns neither the layout nor the bound resources.
struct ResourceSetDescription {
    ResourceLayout* Layout = nullptr;
    std::vector<BindableResource*> BoundResources;
};

enum class SamplerAddressMode : std::uint8_t { Wrap, Mirror, Clamp };
enum class SamplerFilter : std::uint8_t { MinPointMagPoint, MinLinearMagLinear };

struct SamplerDescription {
    SamplerAddressMode AddressModeU = SamplerAddressMode::Wrap;
    SamplerAddressMode AddressModeV = SamplerAddressMode::Wrap;
    SamplerAddressMode AddressModeW = SamplerAddressMode::Wrap;
    SamplerFilter Filter = SamplerFilter::MinLinearMagLinear;

    // Positional like the texture helper: three address modes in U, V, W order, then the filter.
    static constexpr SamplerDescription Point() {
        return {SamplerAddressMode::Wrap, SamplerAddressMode::Wrap, SamplerAddressMode::Wrap,
                SamplerFilter::MinPointMagPoint};
    }
    static constexpr SamplerDescription Linear() {
        return {SamplerAddressMode::Wrap, SamplerAddressMode::Wrap, SamplerAddressMode::Wrap,
                SamplerFilter::MinLinearMagLinear};
    }
};

enum class BlendFactor : std::uint8_t {
    Zero,
    One,
    SourceAlpha,
    InverseSourceAlpha,
    DestinationAlpha,
    InverseDestinationAlpha,
    SourceColor,
    InverseSourceColor,
    DestinationColor,
    InverseDestinationColor,
};
enum class BlendFunction : std::uint8_t { Add, Subtract, ReverseSubtract, Minimum, Maximum };

// The defaults amount to source * One + destination * Zero, which is the source itself, so
// enabling blending without changing the factors still overwrites.
struct BlendAttachmentDescription {
    bool BlendEnabled = false;
    BlendFactor SourceColorFactor = BlendFactor::One;
    BlendFactor DestinationColorFactor = BlendFactor::Zero;
    BlendFunction ColorFunction = BlendFunction::Add;
    BlendFactor SourceAlphaFactor = BlendFactor::One;
    BlendFactor DestinationAlphaFactor = BlendFactor::Zero;
    BlendFunction AlphaFunction = BlendFunction::Add;
    bool operator==(const BlendAttachmentDescription&) const = default;
};

struct BlendStateDescription {
    std::vector<BlendAttachmentDescription> AttachmentStates;

    // One attachment with blending off: the drawn colour replaces what was there.
    static BlendStateDescription SingleOverrideBlend() { return {{BlendAttachmentDescription{}}}; }
    // Alpha uses the same factors as colour. Drawing alpha 0.25 over a destination alpha of 1
    // gives 0.25 * 0.25 + 1 * 0.75 = 0.8125, so an opaque target does not stay fully opaque.
    static BlendStateDescription SingleAlphaBlend() {
        return {{{true, BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha, BlendFunction::Add,
                  BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha, BlendFunction::Add}}};
    }
};

enum class ComparisonKind : std::uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

struct DepthStencilStateDescription {
    bool DepthTestEnabled = false;
    bool DepthWriteEnabled = false;
    // Has an effect only once DepthTestEnabled is set.
    ComparisonKind DepthComparison = ComparisonKind::LessEqual;

    // Returns the field defaults, so changing a default above changes what this means.
    static constexpr DepthStencilStateDescription Disabled() { return {}; }
};

enum class FaceCullMode : std::uint8_t { Back, Front, None };
enum class FrontFace : std::uint8_t { Clockwise, CounterClockwise };

struct RasterizerStateDescription {
    FaceCullMode CullMode = FaceCullMode::Back;
    FrontFace Front = FrontFace::Clockwise;
    // While this is false, a scissor rectangle set on the command list does not clip.
    bool ScissorTestEnabled = false;

    // Also just the field defaults: back faces culled, clockwise triangles facing front, no
    // scissor.
    static constexpr RasterizerStateDescription Default() { return {}; }
    static constexpr RasterizerStateDescription CullNone() { return {FaceCullMode::None, FrontFace::Clockwise, false}; }
};

enum class PrimitiveTopology : std::uint8_t { TriangleList, TriangleStrip };

// A new value needs a case in SizeInBytes as well, or resolving a layout that uses it throws.
enum class VertexElementFormat : std::uint8_t { Float1, Float2, Float3, Float4, Int1 };
std::uint32_t SizeInBytes(VertexElementFormat format);

struct VertexElementDescription {
    // Has to be declared because the constructor below suppresses the implicit one.
    VertexElementDescription() = default;
    VertexElementDescription(std::string name, VertexElementFormat format,
                             std::optional<std::uint32_t> offset = std::nullopt)
        : Name(std::move(name)), Format(format), Offset(offset) {}

    std::string Name;
    VertexElementFormat Format = VertexElementFormat::Float4;
    // Byte offset in the vertex; nullopt places the element right after the previous one.
    std::optional<std::uint32_t> Offset;
};

// May be incomplete as written by the caller; Resolved returns a completed copy and leaves this
// one unchanged.
struct VertexLayoutDescription {
    std::uint32_t Stride = 0; // 0 means the sum of the element sizes
    std::vector<VertexElementDescription> Elements;
    // With a rate of N one record serves N instances: at 2, instances 0 and 1 read the first
    // record and 2 and 3 the second.
    std::uint32_t InstanceStepRate = 0; // 0 for per-vertex data

    // The stride and every element offset filled in.
    VertexLayoutDescription Resolved() const;
};

// The shaders are plain pointers that this description does not own.
struct ShaderSetDescription {
    std::vector<VertexLayoutDescription> VertexLayouts;
    std::vector<Shader*> Shaders;
};

struct OutputAttachmentDescription {
    PixelFormat Format = PixelFormat::R8G8B8A8UNorm;
    bool operator==(const OutputAttachmentDescription&) const = default;
};

// What a framebuffer writes to; pipelines are built for one.
struct OutputDescription {
    std::vector<OutputAttachmentDescription> ColorAttachments;
    std::uint32_t SampleCount = 1;
    // Attachments are compared in order, so the same formats in a different order are not equal.
    bool operator==(const OutputDescription&) const = default;
};

// Left at its defaults it draws a triangle list without blending or depth test, with back faces
// culled. The resource layouts are held by pointer and not owned.
struct GraphicsPipelineDescription {
    BlendStateDescription BlendState = BlendStateDescription::SingleOverrideBlend();
    DepthStencilStateDescription DepthStencilState = DepthStencilStateDescription::Disabled();
    RasterizerStateDescription RasterizerState = RasterizerStateDescription::Default();
    PrimitiveTopology Topology = PrimitiveTopology::TriangleList;
    ShaderSetDescription ShaderSet;
    std::vector<ResourceLayout*> ResourceLayouts;
    OutputDescription Outputs;
};

// Picks a single mip level of a single layer to draw into. For a cube map the layer is the face,
// so ArrayLayer 3 is -Y.
struct FramebufferAttachmentDescription {
    Texture* Target = nullptr;
    std::uint32_t ArrayLayer = 0;
    std::uint32_t MipLevel = 0;
};

struct FramebufferDescription {
    std::vector<FramebufferAttachmentDescription> ColorTargets;
};

// An index takes 2 or 4 bytes, which is the step used to turn an index position into a byte
// offset.
enum class IndexFormat : std::uint8_t { UInt16, UInt32 };

} // namespace kv::platform
