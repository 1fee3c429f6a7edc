// The embedded shader sets on llvmpipe, for OpenGL and OpenGL ES: every pipeline compiles, links and draws with the
// resources its layouts name; the quad, blit and text sets also put the expected pixels in the expected places.
#include "graphics/core/GpuCache.h"
#include "graphics/core/ShaderResources.h"
#include "graphics/core/TextureCache.h"
#include "graphics/core/VertexTypes.h"

#include "platform/gpu/GlGraphicsDevice.h"
#include "support/GpuTestDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace kv::graphics {
namespace {

using namespace platform;

// Views the object's own storage without copying, so the span is valid only as long as `value`
// lives. With a built-in array as the argument it covers all the elements.
std::span<const std::byte> Bytes(const auto& value) { return std::as_bytes(std::span(&value, 1)); }

// Each test gets its own window, device and shader resources for the backend given as its
// parameter. Drawing goes to a small offscreen texture that ReadBack turns into pixels, so the
// window can stay hidden.
class ShaderSetGlTest : public ::testing::TestWithParam<GraphicsBackend> {
protected:
    static constexpr std::uint32_t Size = 16;

    void SetUp() override {
        // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown, which therefore has to cope with members that were never set.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("shaders", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Size, Size,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        device = CreateTestDevice(GraphicsDeviceOptions{}, {{window}, Size, Size, std::nullopt, false, false},
                                        GetParam());
        factory = &device->ResourceFactory();
        commands = device->CreateCommandList();
        // The format fixes the byte order R, G, B, A that ReadBack relies on.
        targetTexture = &Keep(factory->CreateTexture(TextureDescription::Texture2D(
            Size, Size, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::RenderTarget | TextureUsage::Sampled)));
        target = &Keep(factory->CreateFramebuffer({{{targetTexture, 0, 0}}}));
        viewProjectionLayout = &Keep(factory->CreateResourceLayout(
            {{{"ViewProjection", ResourceKind::UniformBuffer, ShaderStages::Vertex}}}));
        viewProjection = &Keep(factory->CreateBuffer({64, BufferUsage::UniformBuffer}));
        // Row-major, for row vectors: (0, 0)-(Size, Size) with y downwards to clip space.
        const float s = Size;
        // With row vectors, x' = 2x / 16 - 1 and y' = 1 - 2y / 16. The point (0, 0) goes to (-1,
        // 1), the top left corner, (16, 16) to (1, -1), and (8, 0) to (0, 1).
        const std::array<float, 16> ortho{2 / s, 0, 0, 0, 0, -2 / s, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        device->UpdateBuffer(*viewProjection, 0, Bytes(ortho));
        library = std::make_unique<ShaderLibrary>(*device);
        // The pipelines are built for the outputs of `target`, which is why DrawWith binds that
        // framebuffer.
        shaders = std::make_unique<ShaderResources>(*device, *library, target->Outputs(), *viewProjectionLayout);
    }
    void TearDown() override {
        // Teardown goes from dependants to what they depend on: shader resources, library, the
        // kept resources, the command list, then the device. The window goes last because the
        // device was created on it.
        if (shaders) shaders->Dispose();
        shaders.reset();
        library.reset();
        resources.clear();
        commands.reset();
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }

    template <class T>
    T& Keep(std::unique_ptr<T> resource) {
        // The reference is taken before the move. It stays valid when the vector grows, because
        // only the unique_ptr moves and not the object it owns. Everything kept lives until
        // TearDown.
        T& ref = *resource;
        resources.push_back(std::move(resource));
        return ref;
    }

    // A texture filled with one RGBA colour (or zeros for other formats), uploaded through a staging texture.
    Texture& SolidTexture(std::uint32_t w, std::uint32_t h, std::uint32_t layers, PixelFormat format,
                          std::array<std::uint8_t, 4> rgba = {0, 0, 0, 0}, bool cube = false) {
        // The staging texture of a cube map is a plain array of six layers, one per face. The
        // sampled texture below is instead created with one layer and the Cubemap usage.
        Texture& staging = Keep(factory->CreateTexture(
            TextureDescription::Texture2D(w, h, 1, cube ? 6 : layers, format, TextureUsage::Staging)));
        // Raised after the staging texture is created, so the loop fills all six faces.
        if (cube) layers = 6;
        for (std::uint32_t layer = 0; layer < layers; ++layer) {
            // With a single mip level the subresource number is the layer number.
            MappedResource mapped = device->Map(staging, MapMode::Write, layer);
            // Clears the whole mapping, row padding included. For formats other than RGBA8 these
            // zeros are the final content.
            std::memset(mapped.Data, 0, mapped.SizeInBytes);
            // Texels are placed by RowPitch, since a mapped row may be longer than w * 4 bytes.
            if (format == PixelFormat::R8G8B8A8UNorm)
                for (std::uint32_t y = 0; y < h; ++y)
                    for (std::uint32_t x = 0; x < w; ++x) std::memcpy(mapped.Data + y * mapped.RowPitch + x * 4, rgba.data(), 4);
            device->Unmap(staging, layer);
        }
        Texture& sampled = Keep(factory->CreateTexture(TextureDescription::Texture2D(
            w, h, 1, cube ? 1 : layers, format, cube ? TextureUsage::Sampled | TextureUsage::Cubemap : TextureUsage::Sampled)));
        // Uses the fixture's one command list, as DrawWith and ReadBack do. None of these helpers
        // may be called while that list is recording, for example from inside a draw callback.
        commands->Begin();
        commands->CopyTexture(staging, sampled);
        commands->End();
        device->SubmitCommands(*commands);
        return sampled;
    }

    DeviceBuffer& Buffer(std::uint32_t size, BufferUsage usage) {
        DeviceBuffer& buffer = Keep(factory->CreateBuffer({size, usage}));
        // The buffer starts as zeros, so a test that never writes to it still draws from defined
        // data.
        std::vector<std::byte> zeros(size);
        device->UpdateBuffer(buffer, 0, zeros);
        return buffer;
    }

    // One draw with `sets` bound in order and `vertices` at slot 0 (when the pipeline takes vertex input).
    void DrawWith(Pipeline& pipeline, std::vector<ResourceSet*> sets, DeviceBuffer* vertices,
                  const std::function<void(CommandList&)>& draw) {
        commands->Begin();
        commands->SetFramebuffer(*target);
        // Opaque black reads back as 0x000000FF, the value expected wherever nothing was drawn.
        commands->ClearColorTarget(0, {0, 0, 0, 1});
        commands->SetPipeline(pipeline);
        // The position in `sets` is the slot number, so callers must list the sets in the order of
        // the pipeline's resource layouts.
        for (std::uint32_t i = 0; i < sets.size(); ++i) commands->SetGraphicsResourceSet(i, *sets[i]);
        if (vertices) commands->SetVertexBuffer(0, *vertices);
        // The callback issues the draw call itself and may bind more first, such as an index
        // buffer.
        draw(*commands);
        commands->End();
        device->SubmitCommands(*commands);
    }

    // `bound` must follow the order of the layout's elements. The set holds on to the resources
    // given to it, so they should come from Keep or from an owner that lives as long as the set is
    // used.
    ResourceSet& Set(ResourceLayout& layout, std::vector<BindableResource*> bound) {
        return Keep(factory->CreateResourceSet({&layout, std::move(bound)}));
    }

    // The target's pixels as 0xRRGGBBAA, rows from the top.
    std::vector<std::uint32_t> ReadBack() {
        Texture& staging = Keep(factory->CreateTexture(
            TextureDescription::Texture2D(Size, Size, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging)));
        // The fence starts unsignalled and is signalled when the copy has finished. Mapping the
        // staging texture before the wait could read pixels that have not arrived yet.
        auto fence = factory->CreateFence(false);
        commands->Begin();
        commands->CopyTexture(*targetTexture, staging);
        commands->End();
        device->SubmitCommands(*commands, fence.get());
        EXPECT_TRUE(device->WaitForFence(*fence));
        MappedResource mapped = device->Map(staging, MapMode::Read);
        std::vector<std::uint32_t> pixels;
        for (std::uint32_t y = 0; y < Size; ++y)
            for (std::uint32_t x = 0; x < Size; ++x) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(mapped.Data + y * mapped.RowPitch + x * 4);
                // The first byte, red, goes into the top bits: the bytes 0, 255, 0, 255 become
                // 0x00FF00FF. Each is widened to 32 bits before the shift.
                pixels.push_back((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
                                 p[3]);
            }
        device->Unmap(staging);
        return pixels;
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
    // A borrowed pointer to the device's factory, valid until the device is reset.
    ResourceFactory* factory = nullptr;
    std::unique_ptr<CommandList> commands;
    // Owns everything passed through Keep, including the objects behind the raw pointers declared
    // below it.
    std::vector<std::unique_ptr<DeviceResource>> resources;
    Texture* targetTexture = nullptr;
    Framebuffer* target = nullptr;
    ResourceLayout* viewProjectionLayout = nullptr;
    DeviceBuffer* viewProjection = nullptr;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<ShaderResources> shaders;
};

TEST_P(ShaderSetGlTest, EveryPipelineCompilesLinksAndDraws) {
    Texture& plain = SolidTexture(4, 4, 1, PixelFormat::R8G8B8A8UNorm, {255, 255, 255, 255});
    Texture& layered = SolidTexture(4, 4, 2, PixelFormat::R8G8B8A8UNorm);
    // A float texture of zeros stands in for the three record textures of the text set.
    Texture& records = SolidTexture(16, 16, 1, PixelFormat::R32G32B32A32Float);
    Texture& cubeMap = SolidTexture(4, 4, 1, PixelFormat::R8G8B8A8UNorm, {255, 255, 255, 255}, true);
    Sampler& sampler = device->LinearSampler();
    DeviceBuffer& uniforms = Buffer(64, BufferUsage::UniformBuffer);
    // Room for four 32-byte vertices, more than the three that `triangle` draws. No pixels are
    // read in this test; it looks for errors from building and drawing.
    DeviceBuffer& quads = Buffer(4 * 32, BufferUsage::VertexBuffer);
    DeviceBuffer& glyphs = Buffer(24, BufferUsage::VertexBuffer);
    ResourceSet& set0 = Set(*viewProjectionLayout, {viewProjection});
    auto triangle = [](CommandList& c) { c.Draw(3); };

    // The pointers refer to kept resources or to members of `shaders`, so they stay valid while
    // `cases` grows. Vertices is null for pipelines without vertex input.
    struct Case {
        const char* Name;
        Pipeline* PipelineState;
        std::vector<ResourceSet*> Sets;
        DeviceBuffer* Vertices;
        std::function<void(CommandList&)> Draw;
    };
    std::vector<Case> cases;
    QuadShaderResources& quad = shaders->Quad();
    for (BlendMode mode : {BlendMode::Alpha, BlendMode::Additive, BlendMode::Subtractive, BlendMode::Multiplicative}) {
        // White serves as both texture and mask. The bound list follows the quad layout: texture,
        // mask, sampler, mask position.
        cases.push_back({"quad", &quad.GetPipeline(mode),
                         {&set0, &Set(quad.Layout(), {&plain, &plain, &sampler, &quad.AlphaMaskPos().Buffer()})},
                         &quads, triangle});
        cases.push_back({"quad-unmasked", &quad.GetUnmaskedPipeline(mode),
                         {&set0, &Set(quad.Layout(), {&plain, &plain, &sampler, &quad.AlphaMaskPos().Buffer()})},
                         &quads, triangle});
    }
    cases.push_back({"icon", &shaders->Icon().Pipeline(),
                     {&set0, &Set(shaders->Icon().Layout(), {&layered, &sampler})}, &quads, triangle});
    cases.push_back({"video", &shaders->Video().Pipeline(),
                     {&set0, &Set(shaders->Video().Layout(),
                                  {&plain, &layered, &sampler, &shaders->Video().EnableAlpha().Buffer()})},
                     &quads, triangle});
    cases.push_back({"transition", &shaders->Transition().Pipeline(),
                     {&set0, &Set(shaders->Transition().Layout(),
                                  {&plain, &plain, &sampler, &shaders->Transition().FadeAmount().Buffer()})},
                     &quads, triangle});
    // The text layout has the view-projection as its own first element, so these pipelines take
    // this one set and not `set0`.
    ResourceSet& textSet = Keep(factory->CreateResourceSet(
        {&shaders->Text().Layout(), {viewProjection, &records, &records, &records, &layered, &sampler}}));
    // Six vertices make the two triangles of one glyph. The single instance reads the single
    // 24-byte record in `glyphs`.
    auto glyphDraw = [](CommandList& c) { c.Draw(6, 1); };
    cases.push_back({"text", &shaders->Text().TextPipeline(), {&textSet}, &glyphs, glyphDraw});
    cases.push_back({"outline", &shaders->Text().OutlinePipeline(), {&textSet}, &glyphs, glyphDraw});
    ResourceSet& effectSet = Set(shaders->Effect().Layout(), {&plain, &sampler});
    cases.push_back({"blit", &shaders->Effect().BlitPipeline(), {&effectSet}, nullptr, triangle});
    cases.push_back({"grayscale", &shaders->Effect().GrayscalePipeline(), {&effectSet}, nullptr, triangle});
    cases.push_back({"boxblur", &shaders->Effect().BoxBlurPipeline(), {&effectSet}, nullptr, triangle});
    cases.push_back({"lens", &shaders->BarrelDistortion().Pipeline(),
                     {&set0, &Set(shaders->BarrelDistortion().Layout(), {&plain, &plain, &sampler})}, &quads, triangle});
    cases.push_back({"cube", &shaders->Cube().Pipeline(),
                     {&set0, &Set(shaders->Cube().Layout(), {&cubeMap, &sampler, &uniforms})}, &quads, triangle});

    for (const Case& c : cases) {
        // Adds the set's name to any failure in the loop body, which would otherwise point to the
        // same line for every pipeline.
        SCOPED_TRACE(c.Name);
        EXPECT_NO_THROW(DrawWith(*c.PipelineState, c.Sets, c.Vertices, c.Draw));
        // Waiting inside the loop ties an error that surfaces late to the pipeline that caused it.
        // EXPECT rather than ASSERT lets the remaining cases run.
        EXPECT_NO_THROW(device->WaitForIdle());
    }
}

TEST_P(ShaderSetGlTest, QuadDrawsPremultipliedTexelsThroughTheMaskAtItsPosition) {
    Texture& texture = SolidTexture(2, 2, 1, PixelFormat::R8G8B8A8UNorm, {255, 255, 255, 255});
    // An 8 x 8 mask, white, placed at (8, 0): only the top right quarter of the target shows the quad.
    Texture& mask = SolidTexture(8, 8, 1, PixelFormat::R8G8B8A8UNorm, {255, 255, 255, 255});
    QuadShaderResources& quad = shaders->Quad();
    const std::array<float, 4> maskPos{8, 0, 0, 0};
    quad.AlphaMaskPos().Update(maskPos);
    const float s = Size;
    // Position, texture coordinate, then colour. The corners span the whole target, so the mask
    // alone decides which part is visible.
    const QuadVertex vertices[4] = {{0, 0, 0, 0, 1, 0.5f, 0, 0.5f}, {s, 0, 1, 0, 1, 0.5f, 0, 0.5f},
                                    {0, s, 0, 1, 1, 0.5f, 0, 0.5f}, {s, s, 1, 1, 1, 0.5f, 0, 0.5f}};
    // The triangles 0-1-2 and 2-1-3 share the diagonal between the top right and bottom left
    // corners.
    const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    DeviceBuffer& vertexBuffer = Buffer(sizeof vertices, BufferUsage::VertexBuffer);
    // Six 16-bit indices take 12 bytes; the size is rounded up to 16.
    DeviceBuffer& indexBuffer = Buffer(16, BufferUsage::IndexBuffer);
    device->UpdateBuffer(vertexBuffer, 0, Bytes(vertices));
    device->UpdateBuffer(indexBuffer, 0, Bytes(indices));
    // Clamped addressing: outside the mask the point sampler would wrap around to white again.
    Sampler& clamp = Keep(factory->CreateSampler(
        {SamplerAddressMode::Clamp, SamplerAddressMode::Clamp, SamplerAddressMode::Clamp, SamplerFilter::MinPointMagPoint}));
    ResourceSet& set0 = Set(*viewProjectionLayout, {viewProjection});
    ResourceSet& set1 = Set(quad.Layout(), {&texture, &mask, &clamp, &quad.AlphaMaskPos().Buffer()});
    DrawWith(quad.GetPipeline(BlendMode::Alpha), {&set0, &set1}, &vertexBuffer, [&](CommandList& c) {
        c.SetIndexBuffer(indexBuffer, IndexFormat::UInt16);
        c.DrawIndexed(6);
    });
    std::vector<std::uint32_t> pixels = ReadBack();
    // Colour (1, 0.5, 0) at alpha 0.5, premultiplied, over opaque black: (0.5, 0.25, 0).
    auto near = [](std::uint32_t actual, std::uint32_t expected) {
        // Starts at bit 8, so red, green and blue are compared and the alpha byte is not. The
        // tolerance of 2 absorbs rounding: 0.5 * 255 = 127.5 may be stored as 127 or 128.
        for (int shift = 8; shift < 32; shift += 8)
            if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 2) return false;
        return true;
    };
    // Both samples, (12, 2) and (9, 5), lie within x 8 to 15 and y 0 to 7, where the mask lets the
    // quad through.
    EXPECT_PRED2(near, pixels[2 * Size + 12], 0x804000FFu);
    EXPECT_PRED2(near, pixels[5 * Size + 9], 0x804000FFu);
}

TEST_P(ShaderSetGlTest, BlitCopiesTheInputTheRightWayUp) {
    // Top half red, bottom half blue.
    Texture& staging = Keep(factory->CreateTexture(
        TextureDescription::Texture2D(2, 2, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging)));
    MappedResource mapped = device->Map(staging, MapMode::Write);
    const std::uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    for (int x = 0; x < 2; ++x) {
        std::memcpy(mapped.Data + x * 4, red, 4);
        // The second row starts at RowPitch, which can be more than the 8 bytes its two texels
        // take.
        std::memcpy(mapped.Data + mapped.RowPitch + x * 4, blue, 4);
    }
    device->Unmap(staging);
    Texture& input = Keep(factory->CreateTexture(
        TextureDescription::Texture2D(2, 2, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled)));
    commands->Begin();
    commands->CopyTexture(staging, input);
    commands->End();
    device->SubmitCommands(*commands);

    // Point sampling keeps red and blue from mixing at the border, so the pixels can be compared
    // exactly.
    ResourceSet& set = Set(shaders->Effect().Layout(), {&input, &device->PointSampler()});
    DrawWith(shaders->Effect().BlitPipeline(), {&set}, nullptr, [](CommandList& c) { c.Draw(3); });
    std::vector<std::uint32_t> pixels = ReadBack();
    // Pixel (3, 1) is in the top half and (12, 14) in the bottom half. An upside-down blit would
    // swap the two colours.
    EXPECT_EQ(pixels[1 * Size + 3], 0xFF0000FFu);
    EXPECT_EQ(pixels[14 * Size + 12], 0x0000FFFFu);
}

TEST_P(ShaderSetGlTest, GlyphQuadsComeFromTheRunAndLocationRecords) {
    // A 4 x 3 glyph of full coverage in the atlas, a run record (text colour, outline colour) and an identity
    // transform, all through the caches as the text renderer fills them.
    TextureCache atlas(*device, 1, 1);
    GpuCache<std::array<float, 8>> runs(*device, 2, 128);
    GpuCache<std::array<float, 16>> transforms(*device, 4, 128);
    // The atlas and both caches need their frame opened before anything is inserted.
    atlas.BeginFrame({0, 0});
    runs.BeginFrame();
    transforms.BeginFrame();
    TextureCacheHandle filler, glyph;
    std::vector<std::uint8_t> small(1, 0), coverage(4 * 3, 255);
    atlas.Upsert(filler, 1, 1, std::span<const std::uint8_t>(small), {0, 0, 0}); // so the glyph's id is not 0
    atlas.Upsert(glyph, 4, 3, std::span<const std::uint8_t>(coverage), {0, 0, 0});
    // The zero record in slot 0 also exposes a shader that ignores the run number: the glyph would
    // then get transparent black.
    runs.Insert({0, 0, 0, 0, 0, 0, 0, 0}); // the glyph's run is slot 1
    // Green is the text colour and red the outline colour, so mixing up the two halves of the
    // record would show as red pixels.
    GpuCacheHandle run = runs.Insert({0, 1, 0, 1, 1, 0, 0, 1});
    transforms.Insert({});
    // The identity goes into slot 1, the same number as the run. The glyph record has no transform
    // number of its own.
    transforms.Insert({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The atlas and cache uploads are recorded and submitted before the draw, because DrawWith
    // begins the same command list again.
    commands->Begin();
    atlas.EndFrame(*commands);
    runs.Flush(*commands);
    transforms.Flush(*commands);
    commands->End();
    device->SubmitCommands(*commands);

    // Offset (5, 6), run slot, glyph location number, outline number 0 and full opacity, in the
    // order of the text pipeline's vertex inputs.
    const GpuGlyph instance{5, 6, static_cast<std::int32_t>(runs.GetSlot(run)), static_cast<std::int32_t>(atlas.Get(glyph)),
                            0, 1.0f};
    DeviceBuffer& instances = Buffer(sizeof instance, BufferUsage::VertexBuffer);
    device->UpdateBuffer(instances, 0, Bytes(instance));
    TextShaderResources& text = shaders->Text();
    ResourceSet& set = Keep(factory->CreateResourceSet(
        {&text.Layout(),
         {viewProjection, &runs.Texture(), &transforms.Texture(), &atlas.Locations().Texture(),
          &atlas.R8Texture().SampledTexture(), &device->PointSampler()}}));
    DrawWith(text.TextPipeline(), {&set}, &instances, [](CommandList& c) { c.Draw(6, 1); });

    std::vector<std::uint32_t> pixels = ReadBack();
    for (std::uint32_t y = 0; y < Size; ++y)
        for (std::uint32_t x = 0; x < Size; ++x) {
            // The 4 x 3 glyph at (5, 6) covers x 5 to 8 and y 6 to 8, which is 12 pixels. The
            // other 244 are checked too, so a misplaced or stretched quad fails.
            bool inside = x >= 5 && x < 9 && y >= 6 && y < 9;
            // Green at full alpha inside; the clear colour outside.
            EXPECT_EQ(pixels[y * Size + x], inside ? 0x00FF00FFu : 0x000000FFu) << x << "," << y;
        }
}

// Runs every TEST_P above once for each backend in AllBackends, with BackendName supplying the
// suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Backends, ShaderSetGlTest,
                         AllBackends(), BackendName);

} // namespace
} // namespace kv::graphics
