// Drawing on every backend with Mesa's software rasterisers: uploads, a textured quad into a framebuffer, read-back.
// GL runs the GLSL bodies below; Vulkan runs SPIR-V compiled from their counterparts in shaders/.
#include "platform/gpu/GlGraphicsDevice.h"

#include "common/Errors.h"
#include "support/GpuTestDevice.h"

#include <cstdint>
// clang-format off
#include "cube-columns-fragment.h"
#include "instanced-fragment.h"
#include "instanced-vertex.h"
#include "quad-fragment.h"
#include "quad-vertex.h"
// clang-format on

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kv::platform {
namespace {

// The SPIR-V counterpart of a GLSL body; the body itself (no SPIR-V) for one that has none.
std::string VulkanForm(const char* body);

// Eight packed floats: a position in pixels, a texture coordinate and a colour. The order must
// match the vertex layout in DrawQuad, which describes the same 32 bytes as Float2, Float2 and
// Float4.
struct QuadVertex {
    float X, Y, U, V, R, G, B, A;
};

// Has no version line, because Source puts the right one in front. VulkanForm recognises this body
// by its address, so pass this pointer and not a copy of the text.
const char* VertexBody = R"(
uniform ViewProjection { mat4 Matrix; };
in vec2 vs_Position;
in vec2 vs_TexCoord;
in vec4 vs_Color;
out vec2 fs_TexCoord;
out vec4 fs_Color;
void main() {
    gl_Position = Matrix * vec4(vs_Position, 0.0, 1.0);
    fs_TexCoord = vs_TexCoord;
    fs_Color = vs_Color;
}
)";

// Multiplies the texel by the vertex colour. A white vertex leaves the texel unchanged, and a
// white texel yields the vertex colour, which the blending test uses to set its source.
const char* FragmentBody = R"(
uniform sampler2D Texture;
in vec2 fs_TexCoord;
in vec4 fs_Color;
out vec4 fragColor;
void main() { fragColor = texture(Texture, fs_TexCoord) * fs_Color; }
)";

// Row-major, applied to row vectors: maps (0, 0)-(w, h) with y downwards to clip space.
std::array<float, 16> Orthographic(float w, float h) {
    // For a 32 by 32 target, x = 16 gives 16 * 2/32 - 1 = 0 and y = 8 gives 8 * -2/32 + 1 = 0.5,
    // in the upper half. GLSL reads the same 16 floats column by column, so the offsets in the
    // last four land in the last column, and Matrix * vector in the shader gives the same result
    // without a transpose.
    return {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
}

// A view of the object's own storage, not a copy. An array counts as one object, so all its
// elements are covered. A temporary argument lives until the end of the calling statement, which
// is long enough to pass it straight to UpdateBuffer.
std::span<const std::byte> Bytes(const auto& value) { return std::as_bytes(std::span(&value, 1)); }

// Tests fill this with positional braces, so changing the order of the fields changes what those
// calls mean.
struct QuadOptions {
    // Left, top, width and height in pixels, counted from the top-left corner. No value turns the
    // scissor test off.
    std::optional<std::array<std::uint32_t, 4>> Scissor;
    BlendAttachmentDescription Blend{};
    RgbaFloat Clear{0, 0, 0, 1};
    RgbaFloat Color{1, 1, 1, 1};
    const char* Fragment = FragmentBody;
};

// Opens a window and a device for the backend under test, and holds everything a test creates
// until TearDown. Tests share one command list, so each recording must be ended and submitted
// before the next begins.
class GlDrawingTest : public ::testing::TestWithParam<GraphicsBackend> {
protected:
    // Both the window and the render targets have this size. The 2×2 texture stretched over it
    // gives four quarters of 16 by 16 pixels, which the pixel positions in the tests rely on.
    static constexpr std::uint32_t Size = 32;

    // A failed ASSERT here skips the test body, but TearDown still runs, so the members may be
    // only partly set by then.
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("gl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Size, Size,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SwapchainDescription description{{window}, Size, Size, std::nullopt, false, false};
        device = CreateTestDevice(GraphicsDeviceOptions{}, description, GetParam());
        factory = &device->ResourceFactory();
        commands = device->CreateCommandList();
    }
    void TearDown() override {
        // The order matters: resources and the command list belong to the device and go before it,
        // and the device draws into the window, which goes last. The window is null if SetUp
        // stopped early.
        resources.clear();
        commands.reset();
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }

    template <class T>
    T& Keep(std::unique_ptr<T> resource) {
        // The reference is taken before the pointer moves into the vector. It stays valid when the
        // vector grows, since just the pointers move and not the objects. Submitted work may still
        // use a resource after the helper that made it returns, so nothing is released before
        // TearDown.
        T& ref = *resource;
        resources.push_back(std::move(resource));
        return ref;
    }

    std::string Source(const char* body) const {
        // Vulkan takes SPIR-V words in the same string type. The GL backends need the version line
        // ahead of any other code, and GLSL ES has no default float precision in fragment shaders,
        // so it is declared here.
        if (GetParam() == GraphicsBackend::Vulkan) return VulkanForm(body);
        return std::string(GetParam() == GraphicsBackend::OpenGLES ? "#version 300 es\nprecision highp float;\n"
                                                                   : "#version 330 core\n") +
               body;
    }

    // A 2×2 texture, red, green / blue, white, uploaded through a staging texture.
    Texture& CheckerTexture(PixelFormat format) {
        Texture& staging = Keep(factory->CreateTexture(
            TextureDescription::Texture2D(2, 2, 1, 1, format, TextureUsage::Staging)));
        MappedResource mapped = device->Map(staging, MapMode::Write);
        // Written in RGBA order whatever the texture's format; the loop below swaps red and blue
        // for BGRA textures, so the picture looks the same in both.
        const std::uint8_t rgba[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                std::uint8_t px[4];
                std::memcpy(px, rgba[y][x], 4);
                if (format == PixelFormat::B8G8R8A8UNorm) std::swap(px[0], px[2]);
                // Rows lie RowPitch bytes apart, which may be more than the 8 bytes of two texels.
                // Texel (1, 1) starts at RowPitch + 4.
                std::memcpy(mapped.Data + y * mapped.RowPitch + x * 4, px, 4);
            }
        // The mapping is closed before the copy that reads the staging texture is recorded.
        device->Unmap(staging);
        Texture& sampled = Keep(factory->CreateTexture(TextureDescription::Texture2D(2, 2, 1, 1, format, TextureUsage::Sampled)));
        commands->Begin();
        commands->CopyTexture(staging, sampled);
        commands->End();
        device->SubmitCommands(*commands);
        return sampled;
    }

    // Draws the texture over the whole framebuffer with the point sampler.
    void DrawQuad(Framebuffer& target, Texture& texture, const QuadOptions& options = {}) {
        // The corners are in pixels and the projection is built from the same s, so the quad fills
        // the target. Texture row 0 is at the top of the picture.
        const float s = Size;
        const RgbaFloat c = options.Color;
        QuadVertex quad[4] = {{0, 0, 0, 0, c.R, c.G, c.B, c.A}, {s, 0, 1, 0, c.R, c.G, c.B, c.A},
                              {0, s, 0, 1, c.R, c.G, c.B, c.A}, {s, s, 1, 1, c.R, c.G, c.B, c.A}};
        const auto& scissor = options.Scissor;
        // Two triangles, 0-1-2 and 2-1-3, sharing the diagonal from top right to bottom left.
        const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        DeviceBuffer& vertices = Keep(factory->CreateBuffer({sizeof quad, BufferUsage::VertexBuffer}));
        // Holds the 12 bytes of the six 16-bit indices. It is filled below, while the other two
        // buffers are written directly through the device.
        DeviceBuffer& indexBuffer = Keep(factory->CreateBuffer({16, BufferUsage::IndexBuffer}));
        // Sixteen floats of four bytes each, the size of the shader's mat4 block.
        DeviceBuffer& viewProjection = Keep(factory->CreateBuffer({64, BufferUsage::UniformBuffer}));
        device->UpdateBuffer(vertices, 0, Bytes(quad));
        device->UpdateBuffer(viewProjection, 0, Bytes(Orthographic(s, s)));

        ResourceLayout& layout0 = Keep(factory->CreateResourceLayout(
            {{{"ViewProjection", ResourceKind::UniformBuffer, ShaderStages::Vertex}}}));
        ResourceLayout& layout1 = Keep(factory->CreateResourceLayout(
            {{{"Texture", ResourceKind::TextureReadOnly, ShaderStages::Fragment},
              {"Sampler", ResourceKind::Sampler, ShaderStages::Fragment}}}));
        // The resources are listed in the order of the layout's elements. The set numbers bound
        // below, 0 and 1, follow the order in which the pipeline lists the two layouts.
        ResourceSet& set0 = Keep(factory->CreateResourceSet({&layout0, {&viewProjection}}));
        // Point sampling keeps the four texels from blending into one another, so pixels right
        // beside a quarter's edge still have that quarter's exact colour.
        ResourceSet& set1 = Keep(factory->CreateResourceSet({&layout1, {&texture, &device->PointSampler()}}));
        Shader& vs = Keep(factory->CreateShader({ShaderStages::Vertex, Source(VertexBody), "main"}));
        Shader& fs = Keep(factory->CreateShader({ShaderStages::Fragment, Source(options.Fragment), "main"}));

        GraphicsPipelineDescription pd;
        pd.RasterizerState.ScissorTestEnabled = scissor.has_value();
        pd.BlendState.AttachmentStates = {options.Blend};
        // The names are those of the inputs in VertexBody. The closing 0 makes the data advance
        // per vertex; the instanced test passes 1 there.
        pd.ShaderSet.VertexLayouts = {{0,
                                       {{"vs_Position", VertexElementFormat::Float2},
                                        {"vs_TexCoord", VertexElementFormat::Float2},
                                        {"vs_Color", VertexElementFormat::Float4}},
                                       0}};
        pd.ShaderSet.Shaders = {&vs, &fs};
        pd.ResourceLayouts = {&layout0, &layout1};
        // Taken from the target itself, so the pipeline fits both offscreen framebuffers and the
        // swapchain.
        pd.Outputs = target.Outputs();
        Pipeline& pipeline = Keep(factory->CreateGraphicsPipeline(pd));

        commands->Begin();
        // Indices go in through the command list, to cover recorded updates too.
        commands->UpdateBuffer(indexBuffer, 0, Bytes(indices));
        // The framebuffer is set first, because the clear that follows applies to whichever one is
        // bound. The scissor rectangle comes after the clear, and the tests expect the clear
        // colour everywhere outside the rectangle.
        commands->SetFramebuffer(target);
        commands->ClearColorTarget(0, options.Clear);
        commands->SetPipeline(pipeline);
        if (scissor) commands->SetScissorRect(0, (*scissor)[0], (*scissor)[1], (*scissor)[2], (*scissor)[3]);
        commands->SetVertexBuffer(0, vertices);
        commands->SetIndexBuffer(indexBuffer, IndexFormat::UInt16);
        commands->SetGraphicsResourceSet(0, set0);
        commands->SetGraphicsResourceSet(1, set1);
        commands->DrawIndexed(6);
        commands->End();
        device->SubmitCommands(*commands);
    }

    // Reads a render target's texture back through a staging texture, as 0xRRGGBBAA per pixel.
    std::vector<std::uint32_t> ReadBack(Texture& texture) {
        // A render target is not mapped directly. Its pixels go through a staging texture of the
        // same size and format, which the CPU can map.
        Texture& staging = Keep(factory->CreateTexture(TextureDescription::Texture2D(
            texture.Width(), texture.Height(), 1, 1, texture.Format(), TextureUsage::Staging)));
        // Starts unsignalled and is signalled once the submitted copy has finished. Mapping before
        // the wait below could show memory that the copy has not reached yet.
        auto fence = factory->CreateFence(false);
        commands->Begin();
        commands->CopyTexture(staging.Format() == texture.Format() ? texture : texture, staging);
        commands->End();
        device->SubmitCommands(*commands, fence.get());
        EXPECT_TRUE(device->WaitForFence(*fence));
        MappedResource mapped = device->Map(staging, MapMode::Read);
        std::vector<std::uint32_t> pixels;
        for (std::uint32_t y = 0; y < texture.Height(); ++y)
            for (std::uint32_t x = 0; x < texture.Width(); ++x) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(mapped.Data + y * mapped.RowPitch + x * 4);
                // Bytes 0 and 2 hold red and blue, or the reverse in a BGRA texture. After the
                // swap both formats give the same packed value, so opaque red is 0xFF0000FF either
                // way and the expected colours need no second version.
                std::uint8_t r = p[0], b = p[2];
                if (texture.Format() == PixelFormat::B8G8R8A8UNorm) std::swap(r, b);
                pixels.push_back((std::uint32_t{r} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{b} << 8) | p[3]);
            }
        device->Unmap(staging);
        return pixels;
    }

    // A raw pointer owned by the fixture; TearDown destroys it.
    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
    // Borrowed from the device and not valid after it.
    ResourceFactory* factory = nullptr;
    std::unique_ptr<CommandList> commands;
    // Owns what Keep was given. Declared after the device, so that even plain member destruction
    // would release the resources first.
    std::vector<std::unique_ptr<DeviceResource>> resources;
};

// Compares the four channels one by one, so a rounding difference of 1 in red counts as 1 and not
// as 2^24. The casts to int come before the subtraction because an unsigned difference below zero
// would wrap round to a huge value. For example, 0xFE0000FF is near 0xFF0000FF, but 0xFC0000FF is
// not, as 3 exceeds the default tolerance of 2.
bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Packed as ReadBack returns them, red in the highest byte and alpha in the lowest. Black is
// opaque, which equals the default clear colour in QuadOptions.
constexpr std::uint32_t Red = 0xFF0000FF, Green = 0x00FF00FF, Blue = 0x0000FFFF, White = 0xFFFFFFFF,
                        Black = 0x000000FF;

TEST_P(GlDrawingTest, TexturedQuadKeepsTheImageUprightInEveryFormat) {
    // The checker texture and the target share the format in each pass, so a channel swap on
    // upload, drawing or read-back shows up as red and blue changing places.
    for (PixelFormat format : {PixelFormat::R8G8B8A8UNorm, PixelFormat::B8G8R8A8UNorm}) {
        SCOPED_TRACE(std::string(ToString(format)));
        Texture& texture = CheckerTexture(format);
        Texture& target = Keep(factory->CreateTexture(TextureDescription::Texture2D(
            Size, Size, 1, 1, format, TextureUsage::RenderTarget | TextureUsage::Sampled)));
        Framebuffer& framebuffer = Keep(factory->CreateFramebuffer({{{&target, 0, 0}}}));
        DrawQuad(framebuffer, texture);
        std::vector<std::uint32_t> pixels = ReadBack(target);
        struct Case { std::uint32_t X, Y, Color; };
        // A picture upside down would exchange red with blue and green with white. Pixels 15 and
        // 16 straddle the middle: their centres fall at 15.5/32 = 0.484 and 16.5/32 = 0.516, in
        // the first and second texel, so a shift by one pixel is caught too.
        for (Case c : {Case{2, 2, Red}, Case{29, 2, Green}, Case{2, 29, Blue}, Case{29, 29, White}, Case{15, 15, Red},
                       Case{16, 16, White}})
            EXPECT_TRUE(Near(pixels[c.Y * Size + c.X], c.Color))
                << c.X << "," << c.Y << ": " << std::hex << pixels[c.Y * Size + c.X];
    }
}

// A frame capture copies a rendered target into another texture on the device; here into a layer of an array.
TEST_P(GlDrawingTest, RenderedTargetsCopyOnTheDeviceIntoArrayLayers) {
    Texture& texture = CheckerTexture(PixelFormat::B8G8R8A8UNorm);
    Texture& target = Keep(factory->CreateTexture(TextureDescription::Texture2D(
        Size, Size, 1, 1, PixelFormat::B8G8R8A8UNorm, TextureUsage::RenderTarget | TextureUsage::Sampled)));
    Framebuffer& framebuffer = Keep(factory->CreateFramebuffer({{{&target, 0, 0}}}));
    DrawQuad(framebuffer, texture);
    // One mip level and two layers. The copy goes to layer 1, so a backend that ignored the target
    // layer would leave it without the expected white.
    Texture& array = Keep(factory->CreateTexture(TextureDescription::Texture2D(
        Size, Size, 1, 2, PixelFormat::B8G8R8A8UNorm, TextureUsage::Sampled)));
    Texture& staging = Keep(factory->CreateTexture(TextureDescription::Texture2D(
        Size, Size, 1, 2, PixelFormat::B8G8R8A8UNorm, TextureUsage::Staging)));
    commands->Begin();
    // The bottom-right quarter of the target (white) to the top-left of layer 1, then the whole array out.
    commands->CopyTexture({&target, 16, 16, 0, 0, 0, &array, 0, 0, 0, 0, 1, 16, 16, 1, 1});
    commands->CopyTexture(array, staging);
    commands->End();
    device->SubmitCommands(*commands);
    device->WaitForIdle();
    // Mip 0 of layer 1. A map covers one subresource, and the unmap at the end must name the same
    // one.
    std::uint32_t layer1 = staging.CalculateSubresource(0, 1);
    MappedResource mapped = device->Map(staging, MapMode::Read, layer1);
    // Packs BGRA bytes the way ReadBack does: byte 2 is red and byte 0 is blue. ReadBack itself
    // maps a texture without naming a layer, so it cannot be used here.
    auto bgraAt = [&](std::uint32_t x, std::uint32_t y) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(mapped.Data + y * mapped.RowPitch + x * 4);
        return (std::uint32_t{p[2]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[0]} << 8) | p[3];
    };
    // Points near the first corner and on the last pixel of the 16 by 16 copy, so both its origin
    // and its extent are checked. The rest of layer 1 is not written and not looked at.
    EXPECT_TRUE(Near(bgraAt(2, 2), White)) << std::hex << bgraAt(2, 2);
    EXPECT_TRUE(Near(bgraAt(15, 15), White));
    device->Unmap(staging, layer1);
}

// Six columns, each sampling the cube map towards one face: +X, -X, +Y, -Y, +Z, -Z from left to right.
const char* CubeColumnsFragment = R"(
uniform samplerCube Texture;
in vec2 fs_TexCoord;
in vec4 fs_Color;
out vec4 fragColor;
void main() {
    int f = int(fs_TexCoord.x * 6.0);
    vec3 d = f == 0 ? vec3(1.0, 0.0, 0.0) : f == 1 ? vec3(-1.0, 0.0, 0.0) : f == 2 ? vec3(0.0, 1.0, 0.0)
           : f == 3 ? vec3(0.0, -1.0, 0.0) : f == 4 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 0.0, -1.0);
    fragColor = texture(Texture, d) * fs_Color;
}
)";

// Faces are layers 0..5 of a cube map for copies in and out, and a cube sampler finds them by direction.
TEST_P(GlDrawingTest, CubeMapFacesAreCopiedAndSampledByDirection) {
    // Six different colours, so a face that is swapped with another or sampled from the wrong
    // direction is noticed. The faces are uniform, so the test says nothing about their
    // orientation.
    const std::uint32_t faces[6] = {Red, Green, Blue, White, 0xFFFF00FF, 0x00FFFFFF};
    // An ordinary array of six layers, not a cube map. Layer f is mapped as subresource f, since
    // there is a single mip level.
    Texture& staging = Keep(factory->CreateTexture(
        TextureDescription::Texture2D(2, 2, 1, 6, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging)));
    for (std::uint32_t f = 0; f < 6; ++f) {
        MappedResource mapped = device->Map(staging, MapMode::Write, f);
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x) {
                // The highest byte is red, so shifting by 24, 16, 8 and 0 yields the bytes in RGBA
                // order.
                std::uint8_t px[4] = {std::uint8_t(faces[f] >> 24), std::uint8_t(faces[f] >> 16),
                                      std::uint8_t(faces[f] >> 8), std::uint8_t(faces[f])};
                std::memcpy(mapped.Data + y * mapped.RowPitch + x * 4, px, 4);
            }
        device->Unmap(staging, f);
    }
    // Created with an array size of 1, yet LayerCount is 6: the Cubemap usage multiplies the
    // layers by the number of faces.
    Texture& cube = Keep(factory->CreateTexture(TextureDescription::Texture2D(
        2, 2, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled | TextureUsage::Cubemap)));
    EXPECT_EQ(cube.LayerCount(), 6u);
    commands->Begin();
    // One copy per face, from staging layer f to cube layer f, 2 by 2 texels each.
    for (std::uint32_t f = 0; f < 6; ++f)
        commands->CopyTexture({&staging, 0, 0, 0, 0, f, &cube, 0, 0, 0, 0, f, 2, 2, 1, 1});
    commands->End();
    device->SubmitCommands(*commands);

    Texture& target = Keep(factory->CreateTexture(TextureDescription::Texture2D(
        Size, Size, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::RenderTarget | TextureUsage::Sampled)));
    Framebuffer& framebuffer = Keep(factory->CreateFramebuffer({{{&target, 0, 0}}}));
    QuadOptions options;
    options.Fragment = CubeColumnsFragment;
    DrawQuad(framebuffer, cube, options);
    std::vector<std::uint32_t> pixels = ReadBack(target);
    // Columns are 32/6, about 5.33 pixels wide, and these pixels lie near their middles. Pixel 12,
    // for example, has its centre at 12.5/32 * 6 = 2.34, which the shader truncates to face 2.
    const std::uint32_t columns[6] = {2, 7, 12, 18, 23, 28};
    for (std::uint32_t f = 0; f < 6; ++f)
        EXPECT_TRUE(Near(pixels[16 * Size + columns[f]], faces[f]))
            << "face " << f << ": " << std::hex << pixels[16 * Size + columns[f]];

    // A 2D texture cannot stand in for a cube map, nor the other way round.
    options.Fragment = FragmentBody;
    // The resource layout calls both kinds of texture TextureReadOnly, so it cannot tell them
    // apart. The mismatch with the shader's sampler type must be caught while drawing instead, and
    // reported the same way in both directions.
    EXPECT_THROW(DrawQuad(framebuffer, cube, options), InvalidOperationException);
    options.Fragment = CubeColumnsFragment;
    EXPECT_THROW(DrawQuad(framebuffer, CheckerTexture(PixelFormat::R8G8B8A8UNorm), options), InvalidOperationException);
}

TEST_P(GlDrawingTest, ScissorCountsFromTheTop) {
    Texture& texture = CheckerTexture(PixelFormat::R8G8B8A8UNorm);
    Texture& target = Keep(factory->CreateTexture(TextureDescription::Texture2D(
        Size, Size, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::RenderTarget | TextureUsage::Sampled)));
    Framebuffer& framebuffer = Keep(factory->CreateFramebuffer({{{&target, 0, 0}}}));
    // Columns 16 to 31 and rows 0 to 7. Counted from the bottom, as GL does natively, it would
    // cover rows 24 to 31 instead and the first check would find black.
    DrawQuad(framebuffer, texture, {std::array<std::uint32_t, 4>{16, 0, 16, 8}});
    std::vector<std::uint32_t> pixels = ReadBack(target);
    EXPECT_TRUE(Near(pixels[2 * Size + 20], Green));
    // This pixel is below the rectangle and the next one to its left. Without the scissor test
    // they would be green and red.
    EXPECT_TRUE(Near(pixels[10 * Size + 20], Black));
    EXPECT_TRUE(Near(pixels[2 * Size + 2], Black));
}

TEST_P(GlDrawingTest, PresentedSwapchainShowsTheQuadUpright) {
    Texture& texture = CheckerTexture(PixelFormat::R8G8B8A8UNorm);
    // Belongs to the device, so it is not passed to Keep.
    Swapchain& swapchain = *device->MainSwapchain();
    DrawQuad(swapchain.Framebuffer(), texture);
    // The capture must be asked for before the swap, because it takes the picture at the next
    // present. The frame can be read after SwapBuffers.
    swapchain.CaptureNextPresent();
    device->SwapBuffers(swapchain);
    const Image& frame = *swapchain.CapturedFrame();
    EXPECT_TRUE(Near(frame.PixelAt(2, 2), Red));
    EXPECT_TRUE(Near(frame.PixelAt(29, 2), Green));
    EXPECT_TRUE(Near(frame.PixelAt(2, 29), Blue));
    EXPECT_TRUE(Near(frame.PixelAt(29, 29), White));
}

TEST_P(GlDrawingTest, StagingBuffersRoundTripThroughDeviceBuffers) {
    DeviceBuffer& upload = Keep(factory->CreateBuffer({32, BufferUsage::Staging}));
    DeviceBuffer& gpu = Keep(factory->CreateBuffer({32, BufferUsage::VertexBuffer}));
    DeviceBuffer& download = Keep(factory->CreateBuffer({32, BufferUsage::Staging}));
    MappedResource mapped = device->Map(upload, MapMode::Write);
    // Stores 1 to 32, so a zero read back later can only come from memory that these copies did
    // not write.
    for (int i = 0; i < 32; ++i) mapped.Data[i] = static_cast<std::byte>(i + 1);
    device->Unmap(upload);
    commands->Begin();
    commands->CopyBuffer(upload, 0, gpu, 0, 32);
    // Reads from offset 8, where the value 9 lies, so the 16 bytes that arrive at the start of the
    // download buffer are 9 to 24.
    commands->CopyBuffer(gpu, 8, download, 0, 16);
    commands->End();
    device->SubmitCommands(*commands);
    // There is no separate wait after the submission, so Map itself has to show the finished
    // copies.
    mapped = device->Map(download, MapMode::Read);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<int>(mapped.Data[i]), i + 9);
    // The first byte past the copied range. It must still be zero, so the copy may not run over
    // and a new staging buffer must start out zeroed.
    EXPECT_EQ(static_cast<int>(mapped.Data[16]), 0);
    device->Unmap(download);
}

TEST_P(GlDrawingTest, ShaderErrorsSurfaceWhenThePipelineIsCreated) {
    Shader& vs = Keep(factory->CreateShader({ShaderStages::Vertex, Source(VertexBody), "main"}));
    // CreateShader accepts the broken text and the failure comes with the pipeline. VulkanForm
    // does not know this body and hands it on as it is, so the Vulkan backend gets text instead of
    // SPIR-V and must report the same message.
    Shader& fs = Keep(factory->CreateShader({ShaderStages::Fragment, Source("void main() { undefined_call(); }"), "main"}));
    GraphicsPipelineDescription pd;
    pd.ShaderSet.Shaders = {&vs, &fs};
    pd.Outputs = device->MainSwapchain()->Framebuffer().Outputs();
    // A try block rather than EXPECT_THROW, since the message is checked as well: it has to say
    // which shader stage failed.
    try {
        factory->CreateGraphicsPipeline(pd);
        FAIL() << "a broken fragment shader linked";
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(std::string(e.what()).find("The fragment shader did not compile"), std::string::npos) << e.what();
    }
    // An entry point other than "main" is refused at once, without waiting for a pipeline.
    EXPECT_THROW(factory->CreateShader({ShaderStages::Vertex, Source(VertexBody), "vsMain"}), ArgumentException);
}

TEST_P(GlDrawingTest, WorkSubmittedOnAnotherThreadRunsAtTheNextDeviceCall) {
    // As the texture loader does on pool tasks: create, upload through staging, submit, hand the staging copy over.
    std::unique_ptr<Texture> sampled;
    // The thread records into its own command list, because the fixture's list is not meant to be
    // shared. Its staging texture is a local and not given to Keep, which would change the
    // fixture's vector from a second thread.
    std::thread loader([&] {
        auto staging = factory->CreateTexture(
            TextureDescription::Texture2D(1, 1, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging));
        MappedResource mapped = device->Map(*staging, MapMode::Write);
        const std::uint8_t px[4] = {10, 20, 30, 255};
        std::memcpy(mapped.Data, px, 4);
        device->Unmap(*staging);
        sampled = factory->CreateTexture(TextureDescription::Texture2D(
            1, 1, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled | TextureUsage::RenderTarget));
        auto list = factory->CreateCommandList();
        list->Begin();
        list->CopyTexture(*staging, *sampled);
        list->End();
        device->SubmitCommands(*list);
        // The copy may not have run yet, so the staging texture cannot simply be destroyed when
        // the lambda ends. The device takes it over and releases it once the work is done.
        device->DisposeWhenIdle(std::move(staging));
    });
    // After the join nothing runs in parallel, so the test covers handing work over between
    // threads, not simultaneous use of the device.
    loader.join();
    std::vector<std::uint32_t> pixels = ReadBack(*sampled);
    // The bytes 10, 20, 30 and 255 are 0A, 14, 1E and FF in hexadecimal.
    EXPECT_EQ(pixels[0], 0x0A141EFFu);
    // This texture is not in Keep's vector, so it is released here by hand, after the device has
    // finished with it.
    device->WaitForIdle();
    sampled.reset();
}

// The four quad blend modes over a known destination: factors and functions must reach GL as described.
TEST_P(GlDrawingTest, BlendModesCombineSourceAndDestination) {
    using F = BlendFactor;
    using Op = BlendFunction;
    // R to A hold the expected result from 0 to 1. For "alpha", red is 0.3 + 0.2 * (1 - 0.5) = 0.4
    // and alpha is 0.5 * 0.5 + 0.4 * 0.4 = 0.41. "subtractive" takes the source from the
    // destination, so red 0.2 - 0.3 is held at 0, while its alpha is taken the other way round,
    // 0.5 - 0.4 = 0.1. For "multiplicative", red is 0.3 * 0.2 + 0.2 * 0.5 = 0.16.
    struct Case {
        const char* Name;
        BlendAttachmentDescription Blend;
        float R, G, B, A;
    };
    // Source (premultiplied) 0.3, 0.2, 0.1, 0.5 over destination 0.2, 0.4, 0.6, 0.4.
    const Case cases[] = {
        {"alpha", {true, F::One, F::InverseSourceAlpha, Op::Add, F::SourceAlpha, F::DestinationAlpha, Op::Add}, 0.4f, 0.4f, 0.4f, 0.41f},
        {"additive", {true, F::One, F::One, Op::Add, F::SourceAlpha, F::DestinationAlpha, Op::Add}, 0.5f, 0.6f, 0.7f, 0.41f},
        {"subtractive", {true, F::One, F::One, Op::ReverseSubtract, F::One, F::One, Op::Subtract}, 0.0f, 0.2f, 0.5f, 0.1f},
        {"multiplicative", {true, F::DestinationColor, F::InverseSourceAlpha, Op::Add, F::SourceAlpha, F::DestinationAlpha, Op::Add}, 0.16f, 0.28f, 0.36f, 0.41f},
    };
    Texture& white = CheckerTexture(PixelFormat::R8G8B8A8UNorm); // its top-left quarter is red: use the white one
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Texture& target = Keep(factory->CreateTexture(TextureDescription::Texture2D(
            Size, Size, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::RenderTarget | TextureUsage::Sampled)));
        Framebuffer& framebuffer = Keep(factory->CreateFramebuffer({{{&target, 0, 0}}}));
        // The clear colour serves as the destination and the vertex colour as the source. In the
        // white quarter the texel is 1 in all channels, so the source reaches the blender
        // unchanged.
        DrawQuad(framebuffer, white, {std::nullopt, c.Blend, {0.2f, 0.4f, 0.6f, 0.4f}, {0.3f, 0.2f, 0.1f, 0.5f}});
        std::uint32_t px = ReadBack(target)[29 * Size + 29]; // the white quarter
        // Adding 0.5 rounds to the nearest step: 0.41 * 255 = 104.55 becomes 105.
        auto channel = [](float v) { return static_cast<std::uint32_t>(v * 255 + 0.5f); };
        std::uint32_t expected = channel(c.R) << 24 | channel(c.G) << 16 | channel(c.B) << 8 | channel(c.A);
        // A tolerance of 3 rather than 2, because rounding happens twice: when the destination is
        // stored in 8 bits and again when the blended result is.
        EXPECT_TRUE(Near(px, expected, 3)) << std::hex << px << " != " << expected;
    }
}

// Draws an 8 by 8 pixel square without any per-vertex data: the vertex number picks a corner
// through the table, so vertex 4 becomes corner 1 at (8, 0). The buffer supplies just the offset
// and layer of each instance. An integer passed to the fragment shader has to be flat, as GLSL
// does not interpolate integers.
const char* InstancedVertexBody = R"(
uniform ViewProjection { mat4 Matrix; };
in vec2 vs_Offset;
in int vs_Layer;
flat out int fs_Layer;
void main() {
    const vec2 corners[4] = vec2[4](vec2(0.0, 0.0), vec2(8.0, 0.0), vec2(0.0, 8.0), vec2(8.0, 8.0));
    const int table[6] = int[6](0, 1, 2, 2, 1, 3);
    gl_Position = Matrix * vec4(vs_Offset + corners[table[gl_VertexID]], 0.0, 1.0);
    fs_Layer = vs_Layer;
}
)";

// The samplers state a precision because GLSL ES has no default for sampler2DArray. texelFetch
// reads one exact record and ignores filtering, so the linear sampler bound by this test cannot
// mix two neighbouring colours.
const char* InstancedFragmentBody = R"(
uniform highp sampler2DArray Layers;
uniform highp sampler2D Colors;
flat in int fs_Layer;
out vec4 fragColor;
void main() {
    vec4 color = texelFetch(Colors, ivec2(fs_Layer, 0), 0);
    fragColor = color * texture(Layers, vec3(0.5, 0.5, float(fs_Layer))).r;
}
)";

// Instances built from ids alone, as glyphs are: float lookups by texel, array layers, a first instance above 0, and
// a single-layer texture read through an array sampler.
TEST_P(GlDrawingTest, InstancedDrawsReadArrayLayersAndFloatRecords) {
    // Writes a single row of w texels into one layer of the target. No row pitch is needed as
    // there is no second row. Staging textures go to Keep, since the copy may still be pending
    // when the lambda returns.
    auto upload = [&](Texture& target, std::uint32_t layer, const void* data, std::uint32_t rowBytes, std::uint32_t w) {
        Texture& staging = Keep(factory->CreateTexture(
            TextureDescription::Texture2D(w, 1, 1, 1, target.Format(), TextureUsage::Staging)));
        MappedResource mapped = device->Map(staging, MapMode::Write);
        std::memcpy(mapped.Data, data, rowBytes);
        device->Unmap(staging);
        commands->Begin();
        commands->CopyTexture({&staging, 0, 0, 0, 0, 0, &target, 0, 0, 0, 0, layer, w, 1, 1, 1});
        commands->End();
        device->SubmitCommands(*commands);
    };
    Texture& layers = Keep(factory->CreateTexture(
        TextureDescription::Texture2D(1, 1, 1, 2, PixelFormat::R8UNorm, TextureUsage::Sampled)));
    // Layer 0 is half bright and layer 1 full. If the array lookup ignored the layer, the green
    // squares would come out at 0x80 instead of 0xFF.
    const std::uint8_t half = 128, full = 255;
    upload(layers, 0, &half, 1, 1);
    upload(layers, 1, &full, 1, 1);
    Texture& single = Keep(factory->CreateTexture(
        TextureDescription::Texture2D(1, 1, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled)));
    const std::uint8_t white[4] = {255, 255, 255, 255};
    upload(single, 0, white, 4, 1);
    Texture& colors = Keep(factory->CreateTexture(
        TextureDescription::Texture2D(2, 1, 1, 1, PixelFormat::R32G32B32A32Float, TextureUsage::Sampled)));
    // Two texels of four floats: red for layer 0 and green for layer 1.
    const float records[8] = {1, 0, 0, 1, 0, 1, 0, 1};
    upload(colors, 0, records, sizeof records, 2);

    // Matches the Float2 and Int1 elements of the vertex layout below, 12 bytes per instance.
    struct Instance {
        float X, Y;
        std::int32_t Layer;
    };
    // Squares at x = 0, 8 and 16, all in the top row. The first uses layer 0 and the others layer
    // 1.
    const Instance instances[3] = {{0, 0, 0}, {8, 0, 1}, {16, 0, 1}};
    DeviceBuffer& instanceBuffer = Keep(factory->CreateBuffer({sizeof instances, BufferUsage::VertexBuffer}));
    device->UpdateBuffer(instanceBuffer, 0, Bytes(instances));
    DeviceBuffer& viewProjection = Keep(factory->CreateBuffer({64, BufferUsage::UniformBuffer}));
    device->UpdateBuffer(viewProjection, 0, Bytes(Orthographic(Size, Size)));

    ResourceLayout& layout = Keep(factory->CreateResourceLayout(
        {{{"ViewProjection", ResourceKind::UniformBuffer, ShaderStages::Vertex},
          {"Layers", ResourceKind::TextureReadOnly, ShaderStages::Fragment},
          {"Colors", ResourceKind::TextureReadOnly, ShaderStages::Fragment},
          {"Sampler", ResourceKind::Sampler, ShaderStages::Fragment}}}));
    // Both sets share one layout and differ in the texture bound to "Layers", so the pipeline
    // stays the same when the draw switches between them.
    ResourceSet& arraySet = Keep(factory->CreateResourceSet(
        {&layout, {&viewProjection, &layers, &colors, &device->LinearSampler()}}));
    ResourceSet& singleSet = Keep(factory->CreateResourceSet(
        {&layout, {&viewProjection, &single, &colors, &device->LinearSampler()}}));
    Shader& vs = Keep(factory->CreateShader({ShaderStages::Vertex, Source(InstancedVertexBody), "main"}));
    Shader& fs = Keep(factory->CreateShader({ShaderStages::Fragment, Source(InstancedFragmentBody), "main"}));
    Texture& target = Keep(factory->CreateTexture(TextureDescription::Texture2D(
        Size, Size, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::RenderTarget | TextureUsage::Sampled)));
    Framebuffer& framebuffer = Keep(factory->CreateFramebuffer({{{&target, 0, 0}}}));
    GraphicsPipelineDescription pd;
    pd.RasterizerState = RasterizerStateDescription::CullNone();
    // The closing 1 advances the data once per instance, so the six vertices of a square all see
    // the same offset and layer.
    pd.ShaderSet.VertexLayouts = {{0, {{"vs_Offset", VertexElementFormat::Float2}, {"vs_Layer", VertexElementFormat::Int1}}, 1}};
    pd.ShaderSet.Shaders = {&vs, &fs};
    pd.ResourceLayouts = {&layout};
    pd.Outputs = framebuffer.Outputs();
    Pipeline& pipeline = Keep(factory->CreateGraphicsPipeline(pd));

    auto draw = [&] {
        commands->Begin();
        commands->SetFramebuffer(framebuffer);
        commands->ClearColorTarget(0, {0, 0, 0, 1});
        commands->SetPipeline(pipeline);
        commands->SetVertexBuffer(0, instanceBuffer);
        commands->SetGraphicsResourceSet(0, arraySet);
        // Starting at instance 1 must skip the first record. If the start were ignored, these
        // squares would land at x = 0 and 8, and the one expected at 16 would be missing.
        commands->Draw(6, 2, 0, 1); // instances 1 and 2
        // Changing the set between two draws of one recording must affect just the later draw.
        commands->SetGraphicsResourceSet(0, singleSet);
        commands->Draw(6, 1, 0, 0); // instance 0 through the single-layer texture
        commands->End();
        device->SubmitCommands(*commands);
        return ReadBack(target);
    };
    std::vector<std::uint32_t> pixels = draw();
    // Pixels 4, 12 and 20 are the middles of the three squares. Pixel 28 lies to the right of the
    // last one and row 12 below them all, so both must show the clear colour.
    EXPECT_TRUE(Near(pixels[4 * Size + 4], Red)) << std::hex << pixels[4 * Size + 4];
    EXPECT_TRUE(Near(pixels[4 * Size + 12], Green)) << std::hex << pixels[4 * Size + 12];
    EXPECT_TRUE(Near(pixels[4 * Size + 20], Green)) << std::hex << pixels[4 * Size + 20];
    EXPECT_TRUE(Near(pixels[4 * Size + 28], Black)) << std::hex << pixels[4 * Size + 28];
    EXPECT_TRUE(Near(pixels[12 * Size + 4], Black)) << std::hex << pixels[12 * Size + 4];

    // A later upload to the single-layer texture shows through the array sampler too.
    const std::uint8_t dim[4] = {64, 64, 64, 255};
    // Uploads into a texture that has already been sampled, so a backend that keeps a separate
    // array form of it must refresh that form.
    upload(single, 0, dim, 4, 1);
    pixels = draw();
    // The shader scales all of (1, 0, 0, 1) by 64/255, alpha included, which gives 0x40 in red and
    // in alpha.
    EXPECT_TRUE(Near(pixels[4 * Size + 4], 0x40000040)) << std::hex << pixels[4 * Size + 4];
}

// Packs the words into the string that shader descriptions take. The length is given explicitly
// because SPIR-V contains zero bytes, at which a plain C string would end. N is deduced, so sizeof
// covers the whole array and not a pointer.
template <std::size_t N>
std::string Words(const std::uint32_t (&words)[N]) {
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

// Compares addresses, not text. A new shader body needs a line here and a compiled counterpart;
// without them the GLSL text itself goes to Vulkan, which the shader error test relies on.
std::string VulkanForm(const char* body) {
    if (body == VertexBody) return Words(Spirv_quad_vertex);
    if (body == FragmentBody) return Words(Spirv_quad_fragment);
    if (body == CubeColumnsFragment) return Words(Spirv_cube_columns_fragment);
    if (body == InstancedVertexBody) return Words(Spirv_instanced_vertex);
    if (body == InstancedFragmentBody) return Words(Spirv_instanced_fragment);
    return body;
}

// Runs each test of the fixture once per backend that AllBackends yields, with BackendName
// supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, GlDrawingTest, AllBackends(), BackendName);

} // namespace
} // namespace kv::platform
