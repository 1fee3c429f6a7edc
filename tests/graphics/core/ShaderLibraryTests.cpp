// The embedded shader sets and the resources built from them, on the recording device: which form each backend
// loads, the errors for missing forms and unknown backends, and the layouts, blend states and inputs of the pipelines.
#include "graphics/core/ShaderLibrary.h"
#include "graphics/core/ShaderResources.h"

#include "common/Errors.h"
#include "graphics/shaders/EmbeddedShaders.h"
#include "platform/gpu/RecordingGraphicsDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kv::graphics {
namespace {

using namespace platform;

// The sets the first test loads one by one. A set added to the embedded shaders needs an entry
// here and a new count in that test.
const char* const SetNames[] = {"quad", "quad-unmasked", "icon", "video", "transition", "text", "outline",
                                "blit", "grayscale", "boxblur", "lens", "cube"};

// Uses the span's own length, so the bytes need no terminating zero and may contain zeros. The
// result is a copy.
std::string Text(std::span<const std::byte> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(ShaderLibrary, EveryBackendOfThisPlatformFindsEverySet) {
    // A null Prefix marks a backend whose shaders are binary; the loop then checks the module's
    // first word instead of its text.
    struct Case {
        GraphicsBackend Backend;
        const char* Prefix;
    };
    // 12 sets, 2 stages and 3 forms make 72 entries. An extra form, or a set missing one of its
    // stages, changes the total even if every load below succeeds.
    EXPECT_EQ(EmbeddedShaders().size(), 12u * 2 * 3);
    for (Case c : {Case{GraphicsBackend::OpenGL, "#version 330\n"}, Case{GraphicsBackend::OpenGLES, "#version 300 es\n"},
                   Case{GraphicsBackend::Vulkan, nullptr}}) {
        RecordingGraphicsDevice device({c.Backend});
        ShaderLibrary library(device);
        for (const char* set : SetNames) {
            for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment}) {
                std::span<const std::byte> bytes = library.LoadShader(set, stage);
                if (c.Prefix) {
                    // The version directive has to open a GLSL source, and the two text forms
                    // differ in it, so this also catches one backend being given the other's form.
                    EXPECT_TRUE(Text(bytes).starts_with(c.Prefix)) << set;
                    // SPIRV-Cross builds names with this prefix for a texture merged with its
                    // sampler when nobody renames it. Finding it would mean the uniform lacks the
                    // resource's own name.
                    EXPECT_EQ(Text(bytes).find("SPIRV_Cross_Combined"), std::string::npos) << set;
                } else {
                    std::uint32_t magic = 0;
                    // The size is asserted first because the memcpy below reads four bytes.
                    ASSERT_GE(bytes.size(), 4u);
                    std::memcpy(&magic, bytes.data(), 4);
                    // Each SPIR-V module begins with this word. The copy keeps the machine's byte
                    // order, so the comparison also requires the module to be stored in that
                    // order.
                    EXPECT_EQ(magic, 0x07230203u) << set;
                }
            }
            // The pair comes as vertex, then fragment. Swapping the two would show up in the stage
            // checks that follow.
            auto [vertex, fragment] = library.LoadSet(set);
            EXPECT_EQ(vertex->Stage(), ShaderStages::Vertex);
            EXPECT_EQ(fragment->Stage(), ShaderStages::Fragment);
            EXPECT_EQ(vertex->EntryPoint(), "main");
        }
    }
}

TEST(ShaderLibrary, ResourceNamesFollowSetStageAndBackend) {
    // A name is a common prefix, then the set, a dash and the stage, then the backend's suffix:
    // "quad", Vertex and OpenGL end in `quad-vertex.330.glsl`.
    EXPECT_EQ(ShaderLibrary::ResourceName("quad", ShaderStage::Vertex, GraphicsBackend::OpenGL),
              "Corvane.Graphics.Shaders.quad-vertex.330.glsl");
    EXPECT_EQ(ShaderLibrary::ResourceName("text", ShaderStage::Fragment, GraphicsBackend::OpenGLES),
              "Corvane.Graphics.Shaders.text-fragment.300.glsles");
    EXPECT_EQ(ShaderLibrary::ResourceName("cube", ShaderStage::Vertex, GraphicsBackend::Vulkan),
              "Corvane.Graphics.Shaders.cube-vertex.450.glsl.spv");
    // Direct3D 11 and Metal have suffixes although loading a set for them fails, as the next test
    // shows. Working out a name says nothing about whether the resource exists.
    EXPECT_EQ(ShaderLibrary::BackendSuffix(GraphicsBackend::Direct3D11), ".hlsl.bytes");
    EXPECT_EQ(ShaderLibrary::BackendSuffix(GraphicsBackend::Metal), ".metallib");
    try {
        // 9 matches no backend, so the lookup must refuse it and name the offending parameter
        // instead of returning some default suffix.
        ShaderLibrary::BackendSuffix(static_cast<GraphicsBackend>(9));
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), "backend");
    }
}

TEST(ShaderLibrary, FormsThatAreNotBuiltHereAreMissingSets) {
    // Building the library for these backends succeeds; the error comes with the first LoadSet and
    // carries the name of the set.
    for (GraphicsBackend backend : {GraphicsBackend::Direct3D11, GraphicsBackend::Metal}) {
        RecordingGraphicsDevice device({backend});
        ShaderLibrary library(device);
        try {
            library.LoadSet("quad");
            FAIL();
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "Couldn't find shader set 'quad'. Did you forget to run the shader compiler?");
        }
    }
    RecordingGraphicsDevice device;
    ShaderLibrary library(device);
    // An unknown set name ends in the same exception type as a form that is not embedded. The
    // default device does have its forms, since the next test loads "quad" on one.
    EXPECT_THROW(library.LoadSet("sepia"), InvalidOperationException);
}

TEST(ShaderLibrary, DisposesEveryShaderItLoaded) {
    RecordingGraphicsDevice device;
    ShaderLibrary library(device);
    library.LoadSet("quad");
    // Loading the same set again is deliberate: the library must account for the shaders of both
    // calls.
    library.LoadSet("quad");
    library.LoadSet("cube");
    // Read after the loads, so the difference shows the effect of Dispose alone: three LoadSet
    // calls with two shaders each make 6.
    std::size_t before = device.PendingDisposals();
    library.Dispose();
    EXPECT_EQ(device.PendingDisposals(), before + 6);
}

class ShaderResourcesTest : public ::testing::Test {
protected:
    ShaderResourcesTest()
        : device(), library(device),
          viewProjection(device.ResourceFactory().CreateResourceLayout(
              {{{"ViewProjection", ResourceKind::UniformBuffer, ShaderStages::Vertex}}})),
          resources(device, library, OutputDescription{{{PixelFormat::B8G8R8A8UNorm}}, 1}, *viewProjection) {}

    // Keeps the layout's order, so the ElementsAre checks fix the positions as well as the names.
    // Resource sets are filled by position and depend on that order.
    static std::vector<std::string> Names(const ResourceLayout& layout) {
        std::vector<std::string> names;
        for (const auto& e : layout.Elements()) names.push_back(e.Name);
        return names;
    }
    // Joins the elements of all vertex layouts into one list, in slot order.
    static std::vector<std::string> Inputs(const Pipeline& pipeline) {
        std::vector<std::string> names;
        for (const auto& layout : pipeline.VertexLayouts())
            for (const auto& e : layout.Elements) names.push_back(e.Name);
        return names;
    }

    // Members are initialised in this order whatever the initialiser list says. The library needs
    // the device, and the resources need all three before them; destruction runs the other way
    // round.
    RecordingGraphicsDevice device;
    ShaderLibrary library;
    std::unique_ptr<ResourceLayout> viewProjection;
    ShaderResources resources;
};

TEST_F(ShaderResourcesTest, QuadPipelinesBlendByModeOverTheViewProjectionAndQuadLayouts) {
    using F = BlendFactor;
    using Op = BlendFunction;
    struct Case {
        BlendMode Mode;
        BlendAttachmentDescription Blend;
    };
    // One with InverseSourceAlpha suits premultiplied colour, where alpha is already multiplied
    // in: source + destination * (1 - alpha). ReverseSubtract gives destination minus source, so
    // 0.25 drawn over 0.75 leaves 0.5.
    const Case cases[] = {
        {BlendMode::Alpha, {true, F::One, F::InverseSourceAlpha, Op::Add, F::SourceAlpha, F::DestinationAlpha, Op::Add}},
        {BlendMode::Additive, {true, F::One, F::One, Op::Add, F::SourceAlpha, F::DestinationAlpha, Op::Add}},
        {BlendMode::Subtractive, {true, F::One, F::One, Op::ReverseSubtract, F::One, F::One, Op::Subtract}},
        {BlendMode::Multiplicative,
         {true, F::DestinationColor, F::InverseSourceAlpha, Op::Add, F::SourceAlpha, F::DestinationAlpha, Op::Add}},
    };
    QuadShaderResources& quad = resources.Quad();
    for (const Case& c : cases)
        for (const Pipeline* pipeline : {&quad.GetPipeline(c.Mode), &quad.GetUnmaskedPipeline(c.Mode)}) {
            // Asserted before the index [0] below, which would be invalid on an empty list.
            ASSERT_EQ(pipeline->Description().BlendState.AttachmentStates.size(), 1u);
            EXPECT_EQ(pipeline->Description().BlendState.AttachmentStates[0], c.Blend);
            // Compares addresses: each pipeline must use the caller's view-projection layout as
            // set 0 and the shared quad layout as set 1. One pair of resource sets then fits all
            // eight pipelines.
            EXPECT_THAT(pipeline->ResourceLayouts(), ::testing::ElementsAre(viewProjection.get(), &quad.Layout()));
            EXPECT_EQ(pipeline->VertexLayouts()[0].Stride, 32u);
        }
    EXPECT_NE(&quad.GetPipeline(BlendMode::Alpha), &quad.GetPipeline(BlendMode::Additive));
    EXPECT_NE(&quad.GetPipeline(BlendMode::Alpha), &quad.GetUnmaskedPipeline(BlendMode::Alpha));
    // 4 is none of the four modes. Both getters must refuse it rather than index past their
    // pipelines.
    EXPECT_THROW(quad.GetUnmaskedPipeline(static_cast<BlendMode>(4)), ArgumentException);
    EXPECT_THAT(Names(quad.Layout()), ::testing::ElementsAre("Texture", "AlphaMask", "Sampler", "AlphaMaskPos"));
    EXPECT_EQ(quad.AlphaMaskPos().Buffer().SizeInBytes(), 16u);
    EXPECT_THROW(quad.GetPipeline(static_cast<BlendMode>(4)), ArgumentException);
}

TEST_F(ShaderResourcesTest, EverySetNamesTheInputsAndResourcesItsShadersRead) {
    EXPECT_THAT(Inputs(resources.Icon().Pipeline()), ::testing::ElementsAre("vs_Position", "vs_TexCoord", "vs_Padding"));
    EXPECT_THAT(Names(resources.Video().Layout()), ::testing::ElementsAre("Luma", "Chroma", "Sampler", "EnableAlpha"));
    EXPECT_THAT(Names(resources.Transition().Layout()),
                ::testing::ElementsAre("Input", "Mask", "Sampler", "FadeAmount"));
    EXPECT_THAT(Names(resources.BarrelDistortion().Layout()),
                ::testing::ElementsAre("Texture", "LensTexture", "Sampler"));
    EXPECT_THAT(Names(resources.Cube().Layout()), ::testing::ElementsAre("Texture", "Sampler", "World"));
    // 64 bytes hold sixteen floats, the size of a 4 x 4 matrix.
    EXPECT_EQ(resources.Cube().World().Buffer().SizeInBytes(), 64u);
    EXPECT_THAT(Inputs(resources.Cube().Pipeline()), ::testing::ElementsAre("vs_Position", "vs_Opacity"));

    // Text and outline read everything from one set: the glyph records arrive as instances.
    TextShaderResources& text = resources.Text();
    EXPECT_THAT(Names(text.Layout()), ::testing::ElementsAre("ViewProjection", "GlyphRuns", "Transforms", "GlyphRects",
                                                             "CacheTexture", "Sampler"));
    for (const Pipeline* p : {&text.TextPipeline(), &text.OutlinePipeline()}) {
        EXPECT_THAT(p->ResourceLayouts(), ::testing::ElementsAre(&text.Layout()));
        ASSERT_EQ(p->VertexLayouts().size(), 1u);
        // A step rate of 1 moves to the next record once per instance, so all vertices of a glyph
        // read the same one.
        EXPECT_EQ(p->VertexLayouts()[0].InstanceStepRate, 1u);
        // 24 bytes are six 4-byte values for five inputs: vs_Offset takes two, the others one
        // each.
        EXPECT_EQ(p->VertexLayouts()[0].Stride, 24u);
        EXPECT_THAT(Inputs(*p), ::testing::ElementsAre("vs_Offset", "vs_GlyphRunID", "vs_GlyphID", "vs_OutlineID",
                                                       "vs_Opacity"));
    }
    // The effects draw a triangle from the vertex index alone and need no view-projection.
    for (const Pipeline* p : {&resources.Effect().BlitPipeline(), &resources.Effect().GrayscalePipeline(),
                              &resources.Effect().BoxBlurPipeline()}) {
        EXPECT_TRUE(p->VertexLayouts().empty());
        // The three effects share one layout, so a single resource set can be bound for any of
        // them.
        EXPECT_THAT(p->ResourceLayouts(), ::testing::ElementsAre(&resources.Effect().Layout()));
    }
}

} // namespace
} // namespace kv::graphics
