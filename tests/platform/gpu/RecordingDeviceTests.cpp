// The device-independent rules of the GPU layer, checked on the recording device: copies and updates in main memory,
// mapped row pitches, validation of descriptions and command lists, draw range checks, logging, deferred disposal.
#include "platform/gpu/RecordingGraphicsDevice.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <thread>

namespace kv::platform {
namespace {

// Views the object's own memory without copying, so the value must outlive the span. An array
// counts as one object: six 16-bit indices give a span of 12 bytes.
std::span<const std::byte> Bytes(const auto& value) { return std::as_bytes(std::span(&value, 1)); }

// Layers come before mips here, the reverse of Texture2D's order, so that array textures can leave
// the mip count at its default.
TextureDescription Tex2D(std::uint32_t w, std::uint32_t h, PixelFormat format, TextureUsage usage,
                         std::uint32_t layers = 1, std::uint32_t mips = 1) {
    return TextureDescription::Texture2D(w, h, mips, layers, format, usage);
}

class RecordingDeviceTest : public ::testing::Test {
protected:
    // The swapchain is 8 by 4 pixels and mapped rows are padded to 256 bytes; the pitch, size and
    // pixel checks in the tests depend on these numbers.
    RecordingDeviceTest() : device({GraphicsBackend::OpenGL, 256, 8, 4}), factory(device.ResourceFactory()) {}

    // Hands ownership to the fixture and returns a reference that stays valid until the test ends:
    // when the vector grows it moves the pointers, not the resources. The name is what the
    // device's log prints for the resource.
    template <class T>
    T& Keep(std::unique_ptr<T> resource, std::string name = {}) {
        // Taken before the move below, which leaves the pointer null.
        T& ref = *resource;
        if (!name.empty()) ref.SetName(std::move(name));
        resources.push_back(std::move(resource));
        return ref;
    }

    // Records, ends and submits a fresh list in one go. Nothing is caught, so an exception from
    // the callback or from the submission reaches the caller, and tests can wrap the whole call in
    // EXPECT_THROW. The list is destroyed on return.
    void Submit(const std::function<void(CommandList&)>& record, std::string name = "List") {
        auto list = device.CreateCommandList();
        list->SetName(std::move(name));
        list->Begin();
        record(*list);
        list->End();
        device.SubmitCommands(*list);
    }

    // A minimal drawing setup: one vertex layout of 8-byte vertices, one instance layout of 4-byte instances, and one
    // resource set with a uniform buffer.
    struct DrawSetup {
        // These pointers own nothing; the objects live in the fixture's resources and are valid
        // for the length of the test.
        Framebuffer* Target;
        Pipeline* PipelineState;
        ResourceSet* Set;
        DeviceBuffer* Vertices;  // 4 vertices
        DeviceBuffer* Instances; // 2 instances
        DeviceBuffer* Indices;   // 6 indices 0..3
    };

    DrawSetup MakeDrawSetup() {
        DrawSetup s;
        Texture& target = Keep(factory.CreateTexture(Tex2D(4, 4, PixelFormat::R8G8B8A8UNorm, TextureUsage::RenderTarget)));
        s.Target = &Keep(factory.CreateFramebuffer({{{&target, 0, 0}}}), "Target");
        ResourceLayout& layout = Keep(factory.CreateResourceLayout({{{"Block", ResourceKind::UniformBuffer, ShaderStages::Vertex}}}));
        DeviceBuffer& uniforms = Keep(factory.CreateBuffer({16, BufferUsage::UniformBuffer}));
        s.Set = &Keep(factory.CreateResourceSet({&layout, {&uniforms}}), "Set");
        Shader& vs = Keep(factory.CreateShader({ShaderStages::Vertex, "v", "main"}));
        Shader& fs = Keep(factory.CreateShader({ShaderStages::Fragment, "f", "main"}));
        GraphicsPipelineDescription pd;
        // A leading 0 leaves the stride to be worked out from the elements: 8 bytes for Float2, 4
        // for Int1. The trailing 1 makes the second layout advance once per instance instead of
        // once per vertex.
        pd.ShaderSet.VertexLayouts = {{0, {{"vs_Position", VertexElementFormat::Float2}}, 0},
                                      {0, {{"vs_Instance", VertexElementFormat::Int1}}, 1}};
        pd.ShaderSet.Shaders = {&vs, &fs};
        pd.ResourceLayouts = {&layout};
        // Taking the outputs from the target keeps the pipeline's attachment count equal to the
        // framebuffer's, which a draw requires.
        pd.Outputs = s.Target->Outputs();
        s.PipelineState = &Keep(factory.CreateGraphicsPipeline(pd), "Pipeline");
        s.Vertices = &Keep(factory.CreateBuffer({32, BufferUsage::VertexBuffer}), "Vertices");
        s.Instances = &Keep(factory.CreateBuffer({8, BufferUsage::VertexBuffer}), "Instances");
        s.Indices = &Keep(factory.CreateBuffer({12, BufferUsage::IndexBuffer}), "Indices");
        // The highest index is 3, the last of the four vertices, so a vertex offset of just 1
        // already runs past the vertex buffer. The out-of-range tests rely on this.
        const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        device.UpdateBuffer(*s.Indices, 0, Bytes(indices));
        return s;
    }

    // Binds everything a draw with this pipeline needs. Tests of a failing draw call it first and
    // then change a single thing, so the failure has one cause.
    void Bind(CommandList& list, const DrawSetup& s) {
        list.SetFramebuffer(*s.Target);
        list.SetPipeline(*s.PipelineState);
        list.SetGraphicsResourceSet(0, *s.Set);
        list.SetVertexBuffer(0, *s.Vertices);
        list.SetVertexBuffer(1, *s.Instances);
        list.SetIndexBuffer(*s.Indices, IndexFormat::UInt16);
    }

    // Declaration order matters. The factory reference is taken from the device, so the device
    // must be built first; members are destroyed in reverse, so the kept resources go before the
    // device they came from.
    RecordingGraphicsDevice device;
    ResourceFactory& factory;
    std::vector<std::unique_ptr<DeviceResource>> resources;
};

TEST_F(RecordingDeviceTest, StagingRowsFollowTheMappedPitchThroughCopies) {
    // 3 × 2 RGBA rows are 12 bytes, mapped at a 256-byte pitch.
    Texture& staging = Keep(factory.CreateTexture(Tex2D(3, 2, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging)));
    MappedResource mapped = device.Map(staging, MapMode::Write);
    EXPECT_EQ(mapped.RowPitch, 256u);
    EXPECT_EQ(mapped.SizeInBytes, 512u);
    // Steps by the mapped pitch, not by 12, and leaves the padding alone. Row 0 holds 0 to 11 and
    // row 1 holds 16 to 27, so a copy that mixed up rows would show.
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t i = 0; i < 12; ++i) mapped.Data[y * mapped.RowPitch + i] = std::byte(y * 16 + i);
    device.Unmap(staging);

    // Into layer 2 of an array at (1, 1), then the layer back out as a whole.
    Texture& array = Keep(factory.CreateTexture(Tex2D(5, 4, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled, 3)));
    Texture& readBack = Keep(factory.CreateTexture(Tex2D(5, 4, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging, 3)));
    Submit([&](CommandList& list) {
        // The fields are source, x, y, z, mip, layer, then the same for the destination, then
        // width, height, depth and layer count. This puts a 3 by 2 block at (1, 1) of layer 2.
        list.CopyTexture({&staging, 0, 0, 0, 0, 0, &array, 1, 1, 0, 0, 2, 3, 2, 1, 1});
        list.CopyTexture(array, readBack);
    });
    // With a single mip level the subresource index equals the layer, so this maps subresource 2.
    mapped = device.Map(readBack, MapMode::Read, readBack.CalculateSubresource(0, 2));
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            for (std::uint32_t c = 0; c < 4; ++c) {
                // The block covers x 1 to 3 and y 1 to 2. Texel (2, 1) came from staging texel (1,
                // 0), so its first byte must be 0 * 16 + 1 * 4 = 4; texels outside must still be
                // zero.
                bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                auto expected = inside ? std::byte((y - 1) * 16 + (x - 1) * 4 + c) : std::byte{0};
                EXPECT_EQ(mapped.Data[y * mapped.RowPitch + x * 4 + c], expected) << x << "," << y;
            }
    device.Unmap(readBack, readBack.CalculateSubresource(0, 2));
    // The other layers stay empty.
    auto layer0 = device.Contents(readBack, 0);
    EXPECT_TRUE(std::all_of(layer0.begin(), layer0.end(), [](std::byte b) { return b == std::byte{0}; }));
}

TEST_F(RecordingDeviceTest, SubresourcesCountMipsFastest) {
    Texture& t = Keep(factory.CreateTexture(Tex2D(8, 4, PixelFormat::R8UNorm, TextureUsage::Staging, 2, 3)));
    // Layer 1 times 3 mips plus mip 2 gives 5.
    EXPECT_EQ(t.CalculateSubresource(2, 1), 5u);
    // Each level halves the size: 8 by 4, then 4 by 2, then 2 by 1.
    EXPECT_EQ(t.MipWidth(2), 2u);
    EXPECT_EQ(t.MipHeight(2), 1u);
    MappedResource mip2 = device.Map(t, MapMode::Write, 5);
    EXPECT_EQ(mip2.SizeInBytes, 256u); // one 2-texel row, padded
    device.Unmap(t, 5);
    // Two layers of three mips give subresources 0 to 5, so 6 is the first one out of range.
    EXPECT_THROW(device.Map(t, MapMode::Write, 6), ArgumentOutOfRangeException);
}

// A cube map's six faces are its layers: each copy lands on its own face, and no seventh face exists.
TEST_F(RecordingDeviceTest, CubeMapFacesAreLayersForCopies) {
    Texture& staging = Keep(factory.CreateTexture(Tex2D(2, 2, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging, 6)));
    for (std::uint32_t f = 0; f < 6; ++f) {
        MappedResource m = device.Map(staging, MapMode::Write, f);
        // Fills the padding along with the texels, which does no harm because copies take only the
        // texel bytes of a row. Layer f holds the value 10 + f.
        std::memset(m.Data, static_cast<int>(10 + f), m.SizeInBytes);
        device.Unmap(staging, f);
    }
    // The description asks for one layer; the cube flag alone turns that into six subresources.
    Texture& cube = Keep(factory.CreateTexture(
        Tex2D(2, 2, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled | TextureUsage::Cubemap)));
    EXPECT_EQ(cube.SubresourceCount(), 6u);
    Texture& back = Keep(factory.CreateTexture(Tex2D(2, 2, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging, 6)));
    Submit([&](CommandList& list) {
        // Faces in reverse, then the whole cube out again.
        for (std::uint32_t f = 0; f < 6; ++f)
            list.CopyTexture({&staging, 0, 0, 0, 0, f, &cube, 0, 0, 0, 0, 5 - f, 2, 2, 1, 1});
        list.CopyTexture(cube, back);
        // The refusal comes while recording and is caught inside the callback. The list stays
        // usable, and the seven copies recorded before it are still submitted and checked below.
        EXPECT_THROW(list.CopyTexture({&staging, 0, 0, 0, 0, 0, &cube, 0, 0, 0, 0, 6, 2, 2, 1, 1}),
                     ArgumentOutOfRangeException);
    });
    for (std::uint32_t f = 0; f < 6; ++f) {
        MappedResource m = device.Map(back, MapMode::Read, f);
        // Source layer f went to face 5 - f, so face f holds 10 + (5 - f). Face 0, for example,
        // came from layer 5 and reads 15.
        EXPECT_EQ(static_cast<int>(m.Data[0]), static_cast<int>(15 - f)) << "face " << f;
        device.Unmap(back, f);
    }
}

TEST_F(RecordingDeviceTest, BuffersCopyAndUpdateInOrder) {
    DeviceBuffer& staging = Keep(factory.CreateBuffer({16, BufferUsage::Staging}));
    DeviceBuffer& gpu = Keep(factory.CreateBuffer({16, BufferUsage::VertexBuffer}));
    MappedResource mapped = device.Map(staging, MapMode::Write);
    for (int i = 0; i < 16; ++i) mapped.Data[i] = std::byte(i);
    device.Unmap(staging);
    const std::uint32_t patch = 0xAABBCCDD;
    // The three commands depend on each other. The first fills the buffer with 0 to 15, the second
    // replaces bytes 4 to 7, and the third must carry the replaced bytes, not the original 4 to 7,
    // back to staging bytes 12 to 15.
    Submit([&](CommandList& list) {
        list.CopyBuffer(staging, 0, gpu, 0, 16);
        list.UpdateBuffer(gpu, 4, Bytes(patch)); // after the copy, so it wins
        list.CopyBuffer(gpu, 4, staging, 12, 4);
    });
    auto contents = device.Contents(gpu);
    std::uint32_t word;
    std::memcpy(&word, &contents[4], 4);
    EXPECT_EQ(word, patch);
    // The byte just after the patch keeps the value from the first copy, which shows that the
    // update wrote four bytes and no more.
    EXPECT_EQ(contents[8], std::byte{8});
    std::memcpy(&word, &device.Contents(staging)[12], 4);
    EXPECT_EQ(word, patch);
}

// Update bytes live in the command itself up to a size, on the heap past it: every size reaches the buffer, and the
// commands keep their bytes when copied (a submission's record), moved and assigned over each other.
TEST_F(RecordingDeviceTest, UpdatesOfEverySizeReachTheBufferAndCopiesKeepTheirBytes) {
    DeviceBuffer& gpu = Keep(factory.CreateBuffer({256, BufferUsage::UniformBuffer}));
    // Steps of 7 starting at the seed, wrapped to a byte: seed 64 gives 64, 71, 78 and at index 28
    // wraps from 260 to 4. Neighbouring bytes differ, so shifted data would not compare equal.
    auto pattern = [](std::size_t n, int seed) {
        std::vector<std::byte> bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = std::byte(static_cast<unsigned>(seed + 7 * i));
        return bytes;
    };
    // Covers an empty update, both sides of the switch from inline to heap storage, and one that
    // fills the whole 256-byte buffer.
    const std::size_t sizes[] = {0, 1, 16, CommandBytes::InlineCapacity, CommandBytes::InlineCapacity + 1, 64, 256};
    for (std::size_t n : sizes) {
        SCOPED_TRACE(n);
        const std::vector<std::byte> bytes = pattern(n, static_cast<int>(n));
        Submit([&](CommandList& list) { list.UpdateBuffer(gpu, 0, bytes); });
        // Compared over the first n bytes only; what lies beyond them is left over from earlier
        // sizes.
        const auto contents = device.Contents(gpu);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), contents.begin()));
        // Kept in a variable because the reference on the next line points into it.
        const std::vector<RecordedSubmission> submissions = device.Submissions();
        const auto& update = std::get<UpdateBufferCommand>(submissions.back().Commands.at(0));
        EXPECT_TRUE(std::ranges::equal(update.Data, bytes)) << "the recorded copy";

        // Pairing each size with each other size makes the assignments go inline over heap, heap
        // over inline, and between equal forms, where an old allocation could leak or be freed
        // twice.
        for (std::size_t m : sizes) {
            SCOPED_TRACE(m);
            const CommandBytes original(bytes);
            CommandBytes copy(original);
            EXPECT_EQ(copy, original);
            CommandBytes other(pattern(m, 99));
            other = copy; // over another size, either form
            EXPECT_TRUE(std::ranges::equal(other, bytes));
            // From here on copy is left alone: its bytes now belong to moved, and later to target.
            CommandBytes moved(std::move(copy));
            EXPECT_TRUE(std::ranges::equal(moved, bytes));
            CommandBytes target(pattern(m, 5));
            target = std::move(moved);
            EXPECT_TRUE(std::ranges::equal(target, bytes));
            // Checks that equality looks at the contents as well as the size. At equal sizes the
            // seeds still differ, so 16 bytes starting with 16 do not equal 16 bytes starting with
            // 5; only two empty values match.
            EXPECT_EQ(target == CommandBytes(pattern(m, 5)), n == m && n == 0);
        }
    }
}

TEST_F(RecordingDeviceTest, ClearFillsTheTargetAndCaptureShowsIt) {
    Swapchain& swapchain = *device.MainSwapchain();
    Submit([&](CommandList& list) {
        list.SetFramebuffer(swapchain.Framebuffer());
        list.ClearColorTarget(0, {1, 0.5f, 0, 1});
    });
    // Has to come before SwapBuffers, as the capture is taken by the next present.
    swapchain.CaptureNextPresent();
    device.SwapBuffers(swapchain);
    ASSERT_TRUE(swapchain.CapturedFrame());
    EXPECT_EQ(swapchain.CapturedFrame()->Width, 8u);
    // The last pixel of the 8 by 4 frame, packed red, green, blue, alpha: 1 becomes FF, 0.5
    // becomes 80 and 0 becomes 00. The swapchain stores BGRA, so the capture has put the channels
    // in this order.
    EXPECT_EQ(swapchain.CapturedFrame()->PixelAt(7, 3), 0xFF8000FFu);

    Texture& bgra = Keep(factory.CreateTexture(Tex2D(2, 1, PixelFormat::B8G8R8A8UNorm, TextureUsage::RenderTarget)));
    Framebuffer& fb = Keep(factory.CreateFramebuffer({{{&bgra, 0, 0}}}));
    Submit([&](CommandList& list) {
        list.SetFramebuffer(fb);
        list.ClearColorTarget(0, {1, 0, 0, 1});
    });
    // Contents gives the bytes as stored. In BGRA, red is the third byte of a texel, so a red
    // clear leaves byte 0 at zero and byte 2 at 255.
    auto px = device.Contents(bgra);
    EXPECT_EQ(px[0], std::byte{0});
    EXPECT_EQ(px[2], std::byte{255});
}

TEST_F(RecordingDeviceTest, LogShowsEveryCallInOrder) {
    Texture& staging = Keep(factory.CreateTexture(Tex2D(1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging)), "White staging");
    Texture& white = Keep(factory.CreateTexture(Tex2D(1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled)), "White");
    // The comparison below is exact, so whatever was logged during setup has to go first.
    device.ClearLog();
    device.Map(staging, MapMode::Write);
    device.Unmap(staging);
    Submit([&](CommandList& list) { list.CopyTexture(staging, white); }, "Transfer commands");
    Submit([](CommandList&) {}, "Secondary");
    device.WaitForIdle();
    // Commands are listed, indented, under the submission that ran them. An empty list still gets
    // its own submission line, and the names are those given through Keep and Submit.
    EXPECT_EQ(device.Log(), (std::vector<std::string>{
                                "Map(White staging, Write, 0)",
                                "Unmap(White staging, 0)",
                                "SubmitCommands(Transfer commands)",
                                "  CopyTexture(White staging [0,0,0 mip 0 layer 0], White [0,0,0 mip 0 layer 0], 1x1x1, 1 layers)",
                                "SubmitCommands(Secondary)",
                                "WaitForIdle",
                            }));
    auto submissions = device.Submissions();
    ASSERT_EQ(submissions.size(), 2u);
    EXPECT_EQ(submissions[0].ListName, "Transfer commands");
    EXPECT_EQ(submissions[1].Commands.size(), 0u);
}

TEST_F(RecordingDeviceTest, DrawsAreRecordedWithTheirBindings) {
    DrawSetup s = MakeDrawSetup();
    Submit([&](CommandList& list) {
        Bind(list, s);
        // The first argument is the index; the rectangle is at (1, 1) and 2 by 2 in size.
        list.SetScissorRect(0, 1, 1, 2, 2);
        list.DrawIndexed(6, 2, 0, 0, 0);
        // Only the scissor is dropped: the second draw binds nothing again and still passes its
        // checks with the pipeline, resource set and vertex buffers from before.
        list.SetFramebuffer(*s.Target); // resets the scissor rectangle
        list.Draw(4, 1, 0, 1);
    });
    auto draws = device.Submissions().back().Draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_TRUE(draws[0].Indexed);
    EXPECT_EQ(draws[0].PipelineState, s.PipelineState);
    EXPECT_EQ(draws[0].ResourceSets[0], s.Set);
    EXPECT_EQ(draws[0].VertexBuffers[1].Buffer, s.Instances);
    EXPECT_EQ(draws[0].IndexedDraw.InstanceCount, 2u);
    ASSERT_TRUE(draws[0].Scissor);
    EXPECT_EQ(draws[0].Scissor->Width, 2u);
    EXPECT_FALSE(draws[1].Indexed);
    EXPECT_FALSE(draws[1].Scissor);
    // Draw takes vertex count, instance count, first vertex and first instance, so the final 1
    // above is the instance start.
    EXPECT_EQ(draws[1].Plain.InstanceStart, 1u);
}

TEST_F(RecordingDeviceTest, DrawsThatReadPastTheirBuffersFailAtSubmission) {
    DrawSetup s = MakeDrawSetup();
    struct Case {
        const char* Name;
        std::function<void(CommandList&)> Draw;
    };
    // Each draw goes over by the least amount or nearly so. Indices 1 to 6 exceed the last index,
    // 5; index 3 plus offset 1 asks for vertex 4 of 0 to 3; index 0 with offset -1 falls before
    // the buffer; vertices 2 to 4 pass vertex 3; instances 1 to 2 pass instance 1.
    const Case cases[] = {
        {"index range past the index buffer", [](CommandList& l) { l.DrawIndexed(6, 1, 1); }},
        {"index plus vertex offset past the vertices", [](CommandList& l) { l.DrawIndexed(6, 1, 0, 1); }},
        {"negative vertex offset", [](CommandList& l) { l.DrawIndexed(3, 1, 0, -1); }},
        {"vertices past the vertex buffer", [](CommandList& l) { l.Draw(3, 1, 2); }},
        {"instances past the instance buffer", [](CommandList& l) { l.Draw(4, 2, 0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new list starts with no bindings, so the full setup is bound again for each case,
        // leaving the draw as the one thing that can be refused.
        EXPECT_THROW(Submit([&](CommandList& list) {
            Bind(list, s);
            c.Draw(list);
        }),
                     InvalidOperationException);
    }
    // The largest valid draws pass.
    Submit([&](CommandList& list) {
        // These touch the very ends: all six indices with both instances, then all four vertices
        // with only the last instance.
        Bind(list, s);
        list.DrawIndexed(6, 2);
        list.Draw(4, 1, 0, 1);
    });
}

TEST_F(RecordingDeviceTest, CommandListMisuseIsReportedWhereItHappens) {
    DrawSetup s = MakeDrawSetup();
    // Identical in content to the layout in MakeDrawSetup, yet a set built from it must be refused
    // at the draw. Layouts are therefore matched by object, not by what they describe.
    ResourceLayout& other = Keep(factory.CreateResourceLayout({{{"Block", ResourceKind::UniformBuffer, ShaderStages::Vertex}}}));
    DeviceBuffer& uniforms = Keep(factory.CreateBuffer({16, BufferUsage::UniformBuffer}));
    ResourceSet& otherSet = Keep(factory.CreateResourceSet({&other, {&uniforms}}));
    Texture& rgba = Keep(factory.CreateTexture(Tex2D(4, 4, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled)));
    Texture& r8 = Keep(factory.CreateTexture(Tex2D(4, 4, PixelFormat::R8UNorm, TextureUsage::Sampled)));
    Texture& small = Keep(factory.CreateTexture(Tex2D(2, 2, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled)));
    RecordingGraphicsDevice otherDevice;
    // Declared after its device so that it is destroyed before it.
    auto foreign = otherDevice.ResourceFactory().CreateBuffer({16, BufferUsage::VertexBuffer});

    struct Case {
        const char* Name;
        std::function<void(CommandList&)> Record;
        bool ArgumentError; // else an invalid operation
    };
    const std::uint32_t word = 0;
    // The sizes behind the range cases: a 4-byte update at 29 ends at 33 in a 32-byte buffer, a
    // 17-byte copy from 16 also ends at 33, and a 2-wide copy to x 1 ends at 3 in a texture 2
    // wide. The textures have a single layer, so layer 1 does not exist.
    const Case cases[] = {
        {"clear without a framebuffer", [](CommandList& l) { l.ClearColorTarget(0, {}); }, false},
        {"clear of a missing target", [&](CommandList& l) { l.SetFramebuffer(*s.Target); l.ClearColorTarget(1, {}); }, true},
        {"draw without a pipeline", [&](CommandList& l) { l.SetFramebuffer(*s.Target); l.Draw(3); }, false},
        {"draw without its resource set",
         [&](CommandList& l) {
             // Spelled out rather than using Bind so that the resource set can be left out.
             l.SetFramebuffer(*s.Target);
             l.SetPipeline(*s.PipelineState);
             l.SetVertexBuffer(0, *s.Vertices);
             l.SetVertexBuffer(1, *s.Instances);
             l.Draw(3);
         },
         false},
        {"draw with a set of another layout", [&](CommandList& l) { Bind(l, s); l.SetGraphicsResourceSet(0, otherSet); l.Draw(3); }, false},
        {"indexed draw without indices",
         [&](CommandList& l) {
             // The same bindings as Bind makes, minus the index buffer.
             l.SetFramebuffer(*s.Target);
             l.SetPipeline(*s.PipelineState);
             l.SetGraphicsResourceSet(0, *s.Set);
             l.SetVertexBuffer(0, *s.Vertices);
             l.SetVertexBuffer(1, *s.Instances);
             l.DrawIndexed(3);
         },
         false},
        {"index buffer as vertices", [&](CommandList& l) { l.SetVertexBuffer(0, *s.Indices); }, true},
        {"vertex slot out of range", [&](CommandList& l) { l.SetVertexBuffer(4, *s.Vertices); }, true},
        {"resource set slot out of range", [&](CommandList& l) { l.SetGraphicsResourceSet(4, *s.Set); }, true},
        {"update past the end", [&](CommandList& l) { l.UpdateBuffer(*s.Vertices, 29, Bytes(word)); }, true},
        {"buffer copy past the end", [&](CommandList& l) { l.CopyBuffer(*s.Vertices, 16, *s.Indices, 0, 17); }, true},
        {"buffer of another device", [&](CommandList& l) { l.SetVertexBuffer(0, *foreign); }, true},
        {"texture copy between formats", [&](CommandList& l) { l.CopyTexture({&rgba, 0, 0, 0, 0, 0, &r8, 0, 0, 0, 0, 0, 1, 1, 1, 1}); }, true},
        {"texture copy outside the destination", [&](CommandList& l) { l.CopyTexture({&rgba, 0, 0, 0, 0, 0, &small, 1, 0, 0, 0, 0, 2, 2, 1, 1}); }, true},
        {"texture copy of a missing layer", [&](CommandList& l) { l.CopyTexture({&rgba, 0, 0, 0, 0, 1, &small, 0, 0, 0, 0, 0, 1, 1, 1, 1}); }, true},
        {"whole copy between sizes", [&](CommandList& l) { l.CopyTexture(rgba, small); }, true},
    };
    // No End or submission follows: the recording call itself has to throw. Each case gets its own
    // list so that bindings from one cannot satisfy the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto list = device.CreateCommandList();
        list->Begin();
        if (c.ArgumentError)
            EXPECT_THROW(c.Record(*list), ArgumentException);
        else
            EXPECT_THROW(c.Record(*list), InvalidOperationException);
    }
    // Walks one list through its states. By the last line it is properly ended, so the refusal
    // there comes from the list belonging to another device, not from its state.
    auto list = device.CreateCommandList();
    EXPECT_THROW(list->SetFramebuffer(*s.Target), InvalidOperationException); // not begun
    list->Begin();
    EXPECT_THROW(device.SubmitCommands(*list), InvalidOperationException);    // not ended
    list->End();
    EXPECT_THROW(otherDevice.SubmitCommands(*list), ArgumentException);
}

TEST_F(RecordingDeviceTest, PipelinesDrawIntoTargetsOfOtherFormatsButNotOtherCounts) {
    Shader& vs = Keep(factory.CreateShader({ShaderStages::Vertex, "v", "main"}));
    Shader& fs = Keep(factory.CreateShader({ShaderStages::Fragment, "f", "main"}));
    // Without vertex or resource layouts the pipeline needs nothing but a framebuffer, so Draw(3)
    // can be judged on the outputs alone. One blend state is added per output to keep the two
    // counts equal.
    auto pipelineFor = [&](std::vector<OutputAttachmentDescription> outputs) -> Pipeline& {
        GraphicsPipelineDescription pd;
        pd.ShaderSet.Shaders = {&vs, &fs};
        pd.Outputs.ColorAttachments = outputs;
        pd.BlendState.AttachmentStates.assign(outputs.size(), BlendAttachmentDescription{});
        return Keep(factory.CreateGraphicsPipeline(pd));
    };
    // Built for the swapchain, drawn into an RGBA target.
    Pipeline& single = pipelineFor({{device.MainSwapchain()->Framebuffer().Outputs().ColorAttachments[0]}});
    Pipeline& dual = pipelineFor({{PixelFormat::R8G8B8A8UNorm}, {PixelFormat::R8G8B8A8UNorm}});
    Texture& rgba = Keep(factory.CreateTexture(Tex2D(4, 4, PixelFormat::R8G8B8A8UNorm, TextureUsage::RenderTarget)));
    Framebuffer& fb = Keep(factory.CreateFramebuffer({{{&rgba, 0, 0}}}));
    // Guards the premise: if the swapchain were RGBA too, the draw below would no longer cross
    // formats.
    EXPECT_EQ(device.MainSwapchain()->Framebuffer().Outputs().ColorAttachments[0].Format, PixelFormat::B8G8R8A8UNorm);
    Submit([&](CommandList& list) {
        list.SetFramebuffer(fb);
        list.SetPipeline(single);
        list.Draw(3);
    });
    auto list = device.CreateCommandList();
    list->Begin();
    list->SetFramebuffer(fb);
    list->SetPipeline(dual);
    // The pipeline has two outputs and the framebuffer one. Setting it is accepted; the mismatch
    // is reported by the draw, where both are known.
    EXPECT_THROW(list->Draw(3), InvalidOperationException);
}

TEST_F(RecordingDeviceTest, MappingIsForStagingResourcesAndBlocksCopies) {
    Texture& sampled = Keep(factory.CreateTexture(Tex2D(1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled)));
    Texture& staging = Keep(factory.CreateTexture(Tex2D(1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging)));
    DeviceBuffer& vertices = Keep(factory.CreateBuffer({16, BufferUsage::VertexBuffer}));
    EXPECT_THROW(device.Map(sampled, MapMode::Write), InvalidOperationException);
    EXPECT_THROW(device.Map(vertices, MapMode::Write), InvalidOperationException);
    // The texture has not been mapped yet, and an Unmap without a Map is an error.
    EXPECT_THROW(device.Unmap(staging), InvalidOperationException);
    device.Map(staging, MapMode::Write);
    // The same copy succeeds after the Unmap below, so the open mapping is the only reason for
    // this failure.
    EXPECT_THROW(Submit([&](CommandList& list) { list.CopyTexture(staging, sampled); }), InvalidOperationException);
    device.Unmap(staging);
    Submit([&](CommandList& list) { list.CopyTexture(staging, sampled); });
}

TEST_F(RecordingDeviceTest, DisposalWhenIdleWaitsForTheDevice) {
    auto fence = factory.CreateFence(false);
    // The device takes ownership here and counts the texture as pending until it is known to be
    // idle.
    device.DisposeWhenIdle(factory.CreateTexture(Tex2D(1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging)));
    EXPECT_EQ(device.PendingDisposals(), 1u);
    // A submission on its own releases nothing; the count drops at SwapBuffers.
    Submit([](CommandList&) {});
    EXPECT_EQ(device.PendingDisposals(), 1u);
    device.SwapBuffers(*device.MainSwapchain());
    EXPECT_EQ(device.PendingDisposals(), 0u);
    EXPECT_THROW(device.DisposeWhenIdle(nullptr), ArgumentNullException);

    auto list = device.CreateCommandList();
    list->Begin();
    list->End();
    device.SubmitCommands(*list, fence.get());
    // The fence was created unsignalled, and a wait of 0 succeeds, so the submission has already
    // signalled it.
    EXPECT_TRUE(device.WaitForFence(*fence, 0));
}

TEST_F(RecordingDeviceTest, DescriptionsAreCheckedBeforeCreation) {
    struct Case {
        const char* Name;
        TextureDescription Description;
    };
    // Two entries need arithmetic. A 4 by 4 texture has levels of 4, 2 and 1, so a fourth mip is
    // too many. A 16384 by 16384 layer at 16 bytes a texel takes 2 to the power 32 bytes, one more
    // than 32 bits can hold.
    const Case textures[] = {
        {"zero width", Tex2D(0, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled)},
        {"no layers", Tex2D(1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled, 0)},
        {"more mips than the size allows", Tex2D(4, 4, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled, 1, 4)},
        {"staging and sampled", Tex2D(1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging | TextureUsage::Sampled)},
        {"no usage", Tex2D(1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::None)},
        {"larger than the device", Tex2D(16385, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled)},
        {"format without a value", Tex2D(1, 1, static_cast<PixelFormat>(3), TextureUsage::Sampled)},
        {"layer pitch beyond 32 bits", Tex2D(16384, 16384, PixelFormat::R32G32B32A32Float, TextureUsage::Staging)},
        {"cube map that is not square", Tex2D(4, 2, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled | TextureUsage::Cubemap)},
        {"cube map as render target", Tex2D(4, 4, PixelFormat::R8G8B8A8UNorm,
                                             TextureUsage::Sampled | TextureUsage::RenderTarget | TextureUsage::Cubemap)},
        {"cube map for staging", Tex2D(4, 4, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging | TextureUsage::Cubemap)},
    };
    for (const Case& c : textures) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(factory.CreateTexture(c.Description), ArgumentException);
    }
    // The counterpart of the mip case above: exactly three levels are accepted.
    EXPECT_NO_THROW(factory.CreateTexture(Tex2D(4, 4, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled, 1, 3)));
    // An array of cubes is a sensible request that the device does not offer, hence an exception
    // of its own kind.
    EXPECT_THROW(factory.CreateTexture(Tex2D(4, 4, PixelFormat::R8G8B8A8UNorm,
                                             TextureUsage::Sampled | TextureUsage::Cubemap, 2)),
                 NotSupportedException);

    EXPECT_THROW(factory.CreateBuffer({0, BufferUsage::VertexBuffer}), ArgumentException);
    EXPECT_THROW(factory.CreateBuffer({16, BufferUsage::Staging | BufferUsage::VertexBuffer}), ArgumentException);
    // Refused at 20 bytes, while the uniform buffers of 16 and 256 bytes in other tests are
    // accepted.
    EXPECT_THROW(factory.CreateBuffer({20, BufferUsage::UniformBuffer}), ArgumentException);

    ResourceLayout& layout = Keep(factory.CreateResourceLayout(
        {{{"Texture", ResourceKind::TextureReadOnly, ShaderStages::Fragment},
          {"Sampler", ResourceKind::Sampler, ShaderStages::Fragment}}}));
    Texture& staging = Keep(factory.CreateTexture(Tex2D(1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging)));
    Texture& sampled = Keep(factory.CreateTexture(Tex2D(1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled)));
    // The resources must match the layout in number, order and kind. Tried in turn: one too few,
    // the two swapped, a texture without sampled usage, and a null entry; then the correct set
    // passes.
    EXPECT_THROW(factory.CreateResourceSet({&layout, {&sampled}}), ArgumentException);
    EXPECT_THROW(factory.CreateResourceSet({&layout, {&device.PointSampler(), &sampled}}), ArgumentException);
    EXPECT_THROW(factory.CreateResourceSet({&layout, {&staging, &device.PointSampler()}}), ArgumentException);
    EXPECT_THROW(factory.CreateResourceSet({&layout, {&sampled, nullptr}}), ArgumentNullException);
    EXPECT_NO_THROW(factory.CreateResourceSet({&layout, {&sampled, &device.LinearSampler()}}));
    // Element names must be unique within a layout, even when kind and stage agree.
    EXPECT_THROW(factory.CreateResourceLayout({{{"A", ResourceKind::Sampler, ShaderStages::Fragment},
                                                {"A", ResourceKind::Sampler, ShaderStages::Fragment}}}),
                 ArgumentException);
    EXPECT_THROW(factory.CreateFramebuffer({{{&sampled, 0, 0}}}), ArgumentException); // not a render target
}

// Texture loads run on pool tasks, several at a time, while the game thread submits and presents.
TEST_F(RecordingDeviceTest, LoadsFromSeveralThreadsKeepTheirOwnPixels) {
    constexpr int Threads = 4, LoadsPerThread = 8;
    // Sized up front so that the vector never reallocates while workers run. Each worker writes
    // only its own slots, so no lock is needed.
    std::vector<std::unique_ptr<Texture>> loaded(Threads * LoadsPerThread);
    std::vector<std::thread> workers;
    // The thread number is captured by value because the loop changes it while the workers run.
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < LoadsPerThread; ++i) {
                // Gives each load a distinct number from 0 to 31, used both as pixel value and as
                // slot: thread 2, load 3 is 19.
                int n = t * LoadsPerThread + i;
                auto staging = factory.CreateTexture(Tex2D(2, 2, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging));
                MappedResource mapped = device.Map(*staging, MapMode::Write);
                // Writes the 8 bytes of a two-texel row at a time, since the next row starts a
                // whole pitch later.
                for (std::uint32_t y = 0; y < 2; ++y) std::memset(mapped.Data + y * mapped.RowPitch, n, 8);
                device.Unmap(*staging);
                auto sampled = factory.CreateTexture(Tex2D(2, 2, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled));
                auto list = factory.CreateCommandList();
                list->Begin();
                list->CopyTexture(*staging, *sampled);
                list->End();
                device.SubmitCommands(*list);
                // The staging texture may still be in use by the submission, so it is handed to
                // the device instead of being destroyed here. The sampled one is kept for the
                // check at the end.
                device.DisposeWhenIdle(std::move(staging));
                loaded[static_cast<std::size_t>(n)] = std::move(sampled);
            }
        });
    // SwapBuffers also releases pending disposals, so these frames do so while the workers are
    // still adding more.
    for (int frame = 0; frame < 20; ++frame) {
        Submit([&](CommandList& list) {
            list.SetFramebuffer(device.MainSwapchain()->Framebuffer());
            list.ClearColorTarget(0, {0, 0, 0, 1});
        });
        device.SwapBuffers(*device.MainSwapchain());
    }
    // The workers must have finished before their slots are read and before the idle wait, or a
    // late disposal could still be pending at the check.
    for (std::thread& worker : workers) worker.join();
    device.WaitForIdle();
    EXPECT_EQ(device.PendingDisposals(), 0u);
    for (std::size_t n = 0; n < loaded.size(); ++n) {
        auto pixels = device.Contents(*loaded[n]);
        EXPECT_EQ(pixels[0], std::byte(n));
        // The last byte of the second row. Together with the first byte of the image it shows that
        // both rows arrived and that no other load wrote into them.
        EXPECT_EQ(pixels[device.RowPitch(*loaded[n]) + 7], std::byte(n));
    }
}

TEST(VertexLayouts, OffsetsAndStridesFollowTheElements) {
    // Offsets are running sums of the element sizes: the colour follows two Float2 elements at 8 +
    // 8 = 16 and ends at 32, which becomes the stride because 0 was given.
    VertexLayoutDescription quad{0,
                                 {{"vs_Position", VertexElementFormat::Float2},
                                  {"vs_TexCoord", VertexElementFormat::Float2},
                                  {"vs_Color", VertexElementFormat::Float4}},
                                 0};
    // Mixed element sizes: 8 + 4 + 4 + 4 puts the opacity at 20, and its own 4 bytes bring the
    // stride to 24.
    VertexLayoutDescription glyph{0,
                                  {{"vs_Offset", VertexElementFormat::Float2},
                                   {"vs_GlyphRunID", VertexElementFormat::Int1},
                                   {"vs_GlyphID", VertexElementFormat::Int1},
                                   {"vs_OutlineID", VertexElementFormat::Int1},
                                   {"vs_Opacity", VertexElementFormat::Float1}},
                                  1};
    EXPECT_EQ(quad.Resolved().Stride, 32u);
    EXPECT_EQ(*quad.Resolved().Elements[2].Offset, 16u);
    EXPECT_EQ(glyph.Resolved().Stride, 24u);
    EXPECT_EQ(*glyph.Resolved().Elements[4].Offset, 20u);
    // A stride given explicitly is kept to: 8 bytes cannot hold a 16-byte Float4, so resolving
    // fails instead of widening it.
    VertexLayoutDescription tooShort{8, {{"a", VertexElementFormat::Float4}}, 0};
    EXPECT_THROW(tooShort.Resolved(), ArgumentException);
    VertexLayoutDescription empty{0, {}, 0}; // a zero stride would divide by zero in range checks
    EXPECT_THROW(empty.Resolved(), ArgumentException);
}

} // namespace
} // namespace kv::platform
