/*
 * Builds the GPU objects for each kind of drawing: a resource layout, a uniform buffer where the
 * shaders need one, and one or more pipelines. A set's constructor makes the layout first, because
 * MakePipeline takes a pointer to it along with the name of the shaders to load. The sets share
 * one ShaderSetContext, which lends them the device, the shader library, the output description
 * and the view-projection layout. Dispose goes the other way, pipelines first and the layout last,
 * and a set's accessors must not be used after it.
 */
#include "graphics/core/ShaderResources.h"

#include "common/Errors.h"
#include "graphics/core/VertexTypes.h"

#include <string>
#include <vector>

namespace kv::graphics {

using namespace platform;

namespace {

constexpr ShaderStages VertexStage = ShaderStages::Vertex;
constexpr ShaderStages FragmentStage = ShaderStages::Fragment;

// The stage defaults to the fragment shader; the text set passes VertexStage for the three
// textures that its vertex shader reads.
ResourceLayoutElementDescription TextureElement(std::string name, ShaderStages stages = FragmentStage) {
    return {std::move(name), ResourceKind::TextureReadOnly, stages};
}
// The name is fixed, so a layout built from these helpers has room for one sampler. The text set
// asks for both stages by combining the flags.
ResourceLayoutElementDescription SamplerElement(ShaderStages stages = FragmentStage) {
    return {"Sampler", ResourceKind::Sampler, stages};
}
// The stage has no default because uniforms differ: "World" and "ViewProjection" belong to the
// vertex shader, the others here to the fragment shader.
ResourceLayoutElementDescription UniformElement(std::string name, ShaderStages stages) {
    return {std::move(name), ResourceKind::UniformBuffer, stages};
}

// Returns a layout that the caller owns and has to keep until the pipelines built over it are
// gone. The elements stay in the caller's order, which the header lists beside each Layout(), so a
// change to one needs a change to the other.
std::unique_ptr<ResourceLayout> MakeLayout(const ShaderSetContext& context, std::string name,
                                           std::vector<ResourceLayoutElementDescription> elements) {
    auto layout = context.Device.ResourceFactory().CreateResourceLayout({std::move(elements)});
    layout->SetName(std::move(name));
    return layout;
}

// Colour premultiplied by alpha, as most sets write it.
BlendStateDescription PremultipliedBlend() {
    // Colour and alpha both become source + destination * (1 - source alpha). The source colour is
    // already multiplied by its alpha, hence the factor One. Half-transparent white arrives as 0.5
    // with alpha 0.5; over a destination of 0.2 it gives 0.5 + 0.2 * 0.5 = 0.6.
    return {{{true, BlendFactor::One, BlendFactor::InverseSourceAlpha, BlendFunction::Add, BlendFactor::One,
              BlendFactor::InverseSourceAlpha, BlendFunction::Add}}};
}

// 2D sets draw quads of either winding (mirrored items) and always under the batch's scissor rectangle.
constexpr RasterizerStateDescription Rasterizer2D{FaceCullMode::None, FrontFace::Clockwise, true};

// Callers fill this with positional braces, so the order of the fields is part of the interface.
// Rasterizer comes last because it has a default that all sets but the cube leave in place.
struct PipelineParts {
    // A view, not a copy: the text must outlive the MakePipeline call. The callers pass string
    // literals.
    std::string_view Set;
    // May be empty, as for the effect set, whose vertex shaders take no vertex buffer.
    std::vector<VertexLayoutDescription> VertexLayouts;
    // Borrowed pointers, whose position is the set number. {view-projection, own} puts a set's own
    // resources in set 1, while the text and effect pipelines list just their own layout, which is
    // then set 0.
    std::vector<ResourceLayout*> Layouts;
    BlendStateDescription Blend;
    RasterizerStateDescription Rasterizer = Rasterizer2D;
};

// Fills one description from the parts that differ and the settings shared by all pipelines here.
// The callers pass layout_.get(), some of them from a member initialiser, so layout_ must stay
// declared before the pipeline members: members are initialised in declaration order, and the
// pointer would otherwise be read before it is set.
std::unique_ptr<Pipeline> MakePipeline(const ShaderSetContext& context, PipelineParts parts) {
    auto [vertex, fragment] = context.Library.LoadSet(parts.Set);
    GraphicsPipelineDescription description;
    description.BlendState = std::move(parts.Blend);
    // Without a depth test, whatever is drawn later lands on top, so the order of draw calls
    // decides what covers what.
    description.DepthStencilState = DepthStencilStateDescription::Disabled();
    description.RasterizerState = parts.Rasterizer;
    description.Topology = PrimitiveTopology::TriangleList;
    description.ShaderSet = {std::move(parts.VertexLayouts), {vertex, fragment}};
    description.ResourceLayouts = std::move(parts.Layouts);
    // The same output description goes into each pipeline, so they are all built for one kind of
    // render target.
    description.Outputs = context.Outputs;
    auto pipeline = context.Device.ResourceFactory().CreateGraphicsPipeline(description);
    // Set was not moved from above, so it can still be read. It is turned into a std::string first
    // because a string_view cannot be joined to a literal with +.
    pipeline->SetName(std::string(parts.Set) + " pipeline");
    return pipeline;
}

} // namespace

// Quad

QuadShaderResources::QuadShaderResources(const ShaderSetContext& context)
    : layout_(MakeLayout(context, "Quad layout",
                         {TextureElement("Texture"), TextureElement("AlphaMask"), SamplerElement(),
                          UniformElement("AlphaMaskPos", FragmentStage)})),
      alphaMaskPos_(context.Device, BufferUsage::UniformBuffer) {
    // The array index is the numeric value of BlendMode, so the modes must run from 0 to 3 without
    // gaps. A value that BlendState does not know throws out of the constructor; the members
    // already built are then destroyed in reverse order, pipelines before the layout.
    for (std::uint8_t mode = 0; mode < pipelines_.size(); ++mode) {
        pipelines_[mode] = MakePipeline(context, {"quad",
                                                  {QuadVertex::Layout()},
                                                  {&context.ViewProjectionLayout, layout_.get()},
                                                  BlendState(static_cast<BlendMode>(mode))});
        unmaskedPipelines_[mode] = MakePipeline(context, {"quad-unmasked",
                                                          {QuadVertex::Layout()},
                                                          {&context.ViewProjectionLayout, layout_.get()},
                                                          BlendState(static_cast<BlendMode>(mode))});
    }
}

// Static because the video set uses the same states for its own pipelines. The source colour is
// taken as premultiplied, so no mode multiplies it by source alpha.
BlendStateDescription QuadShaderResources::BlendState(BlendMode mode) {
    using F = BlendFactor;
    using Op = BlendFunction;
    switch (mode) {
    case BlendMode::Alpha:
        // Colour is source + destination * (1 - source alpha). Alpha follows a different formula,
        // each side multiplied by itself and then added: 0.5 over 0.5 gives 0.25 + 0.25 = 0.5.
        return {{{true, F::One, F::InverseSourceAlpha, Op::Add, F::SourceAlpha, F::DestinationAlpha, Op::Add}}};
    case BlendMode::Additive:
        // Source and destination colour are simply added, 0.3 on 0.4 giving 0.7, so black leaves
        // the colour below unchanged.
        return {{{true, F::One, F::One, Op::Add, F::SourceAlpha, F::DestinationAlpha, Op::Add}}};
    case BlendMode::Subtractive:
        // ReverseSubtract takes the source away from the destination: 0.2 drawn on 0.7 leaves 0.5.
        return {{{true, F::One, F::One, Op::ReverseSubtract, F::One, F::One, Op::Subtract}}};
    case BlendMode::Multiplicative:
        // Colour is source * destination + destination * (1 - source alpha). An opaque 0.5 on 0.8
        // gives 0.4 + 0 = 0.4; a fully transparent source, premultiplied to 0, gives 0 + 0.8 and
        // changes nothing.
        return {{{true, F::DestinationColor, F::InverseSourceAlpha, Op::Add, F::SourceAlpha, F::DestinationAlpha,
                  Op::Add}}};
    }
    // Reached for a value outside the four modes. The switch has no default label, so compilers
    // that check enum switches can point out a newly added mode.
    throw ArgumentException("Value does not fall within the expected range.", "mode");
}

// The range is tested before the array is read. The null test makes a call after Dispose throw as
// well, instead of dereferencing an empty pointer.
Pipeline& QuadShaderResources::GetPipeline(BlendMode mode) const {
    auto index = static_cast<std::uint8_t>(mode);
    if (index >= pipelines_.size() || !pipelines_[index])
        throw ArgumentException("Value does not fall within the expected range.", "mode");
    return *pipelines_[index];
}

// Takes the same modes and fails in the same way as GetPipeline; just the array differs.
Pipeline& QuadShaderResources::GetUnmaskedPipeline(BlendMode mode) const {
    auto index = static_cast<std::uint8_t>(mode);
    if (index >= unmaskedPipelines_.size() || !unmaskedPipelines_[index])
        throw ArgumentException("Value does not fall within the expected range.", "mode");
    return *unmaskedPipelines_[index];
}

// Both pipeline arrays were built over layout_, so they are released before it. Afterwards the two
// pipeline getters throw, but Layout() has no check and would dereference null.
void QuadShaderResources::Dispose() {
    for (auto& pipeline : pipelines_) pipeline.reset();
    for (auto& pipeline : unmaskedPipelines_) pipeline.reset();
    alphaMaskPos_.Dispose();
    layout_.reset();
}

// Icon

IconShaderResources::IconShaderResources(const ShaderSetContext& context)
    : layout_(MakeLayout(context, "Icon layout", {TextureElement("Texture"), SamplerElement()})),
      pipeline_(MakePipeline(context, {"icon",
                                       {QuadVertexUV3::Layout()},
                                       {&context.ViewProjectionLayout, layout_.get()},
                                       BlendStateDescription::SingleAlphaBlend()})) {}

void IconShaderResources::Dispose() {
    pipeline_.reset();
    layout_.reset();
}

// Video

VideoShaderResources::VideoShaderResources(const ShaderSetContext& context)
    : layout_(MakeLayout(context, "Video layout",
                         {TextureElement("Luma"), TextureElement("Chroma"), SamplerElement(),
                          UniformElement("EnableAlpha", FragmentStage)})),
      enableAlpha_(context.Device, BufferUsage::UniformBuffer) {
    // Mode 0 must be BlendMode::Alpha, because Pipeline() returns element 0 as the Alpha pipeline
    // without looking at the enum.
    for (std::uint8_t mode = 0; mode < pipelines_.size(); ++mode)
        pipelines_[mode] = MakePipeline(context, {"video",
                                                  {QuadVertex::Layout()},
                                                  {&context.ViewProjectionLayout, layout_.get()},
                                                  QuadShaderResources::BlendState(static_cast<BlendMode>(mode))});
}

// Checks range and presence, unlike Pipeline(), which reads element 0 directly and so needs a set
// that has not been disposed.
Pipeline& VideoShaderResources::GetPipeline(BlendMode mode) const {
    auto index = static_cast<std::uint8_t>(mode);
    if (index >= pipelines_.size() || !pipelines_[index])
        throw ArgumentException("Value does not fall within the expected range.", "mode");
    return *pipelines_[index];
}

void VideoShaderResources::Dispose() {
    for (auto& pipeline : pipelines_) pipeline.reset();
    enableAlpha_.Dispose();
    layout_.reset();
}

// Transition

TransitionShaderResources::TransitionShaderResources(const ShaderSetContext& context)
    : layout_(MakeLayout(context, "Transition layout",
                         {TextureElement("Input"), TextureElement("Mask"), SamplerElement(),
                          UniformElement("FadeAmount", FragmentStage)})),
      fadeAmount_(context.Device, BufferUsage::UniformBuffer),
      pipeline_(MakePipeline(context, {"transition",
                                       {QuadVertex::Layout()},
                                       {&context.ViewProjectionLayout, layout_.get()},
                                       PremultipliedBlend()})) {}

void TransitionShaderResources::Dispose() {
    pipeline_.reset();
    fadeAmount_.Dispose();
    layout_.reset();
}

// Text and outline

TextShaderResources::TextShaderResources(const ShaderSetContext& context)
    : layout_(MakeLayout(context, "Text layout",
                         {UniformElement("ViewProjection", VertexStage), TextureElement("GlyphRuns", VertexStage),
                          TextureElement("Transforms", VertexStage), TextureElement("GlyphRects", VertexStage),
                          TextureElement("CacheTexture"), SamplerElement(VertexStage | FragmentStage)})),
      text_(MakePipeline(context, {"text", {GpuGlyph::Layout()}, {layout_.get()},
                                   BlendStateDescription::SingleAlphaBlend()})),
      outline_(MakePipeline(context, {"outline", {GpuGlyph::Layout()}, {layout_.get()}, PremultipliedBlend()})) {}

// Text and outline share one layout and differ in shaders and blending, so the layout can go only
// after both.
void TextShaderResources::Dispose() {
    text_.reset();
    outline_.reset();
    layout_.reset();
}

// Blit, grayscale and box blur

EffectShaderResources::EffectShaderResources(const ShaderSetContext& context)
    : layout_(MakeLayout(context, "Effect layout", {TextureElement("Input"), SamplerElement()})),
      blit_(MakePipeline(context, {"blit", {}, {layout_.get()}, BlendStateDescription::SingleOverrideBlend()})),
      grayscale_(
          MakePipeline(context, {"grayscale", {}, {layout_.get()}, BlendStateDescription::SingleOverrideBlend()})),
      boxblur_(MakePipeline(context, {"boxblur", {}, {layout_.get()}, BlendStateDescription::SingleOverrideBlend()})) {}

// Blit, grayscale and box blur all refer to the one layout, which is therefore released last.
void EffectShaderResources::Dispose() {
    blit_.reset();
    grayscale_.reset();
    boxblur_.reset();
    layout_.reset();
}

// Lens

BarrelDistortionShaderResources::BarrelDistortionShaderResources(const ShaderSetContext& context)
    : layout_(MakeLayout(context, "Lens layout",
                         {TextureElement("Texture"), TextureElement("LensTexture"), SamplerElement()})),
      pipeline_(MakePipeline(context, {"lens",
                                       {QuadVertex::Layout()},
                                       {&context.ViewProjectionLayout, layout_.get()},
                                       BlendStateDescription::SingleOverrideBlend()})) {}

void BarrelDistortionShaderResources::Dispose() {
    pipeline_.reset();
    layout_.reset();
}

// Cube

CubeShaderResources::CubeShaderResources(const ShaderSetContext& context)
    : layout_(MakeLayout(context, "Cube layout",
                         {TextureElement("Texture"), SamplerElement(), UniformElement("World", VertexStage)})),
      world_(context.Device, BufferUsage::UniformBuffer),
      pipeline_(MakePipeline(context, {"cube",
                                       {CubeVertex::Layout()},
                                       {&context.ViewProjectionLayout, layout_.get()},
                                       PremultipliedBlend(),
                                       // The camera sits at the cube's centre and sees the faces from inside, where
                                       // each screen point shows exactly one face: no culling and no depth needed.
                                       {FaceCullMode::None, FrontFace::Clockwise, false}})) {}

void CubeShaderResources::Dispose() {
    pipeline_.reset();
    world_.Dispose();
    layout_.reset();
}

// All sets

ShaderResources::ShaderResources(GraphicsDevice& device, ShaderLibrary& library, const OutputDescription& outputs,
                                 ResourceLayout& viewProjectionLayout)
    : context_{device, library, outputs, viewProjectionLayout}, quad_(context_), icon_(context_), video_(context_),
      transition_(context_), text_(context_), effect_(context_), barrelDistortion_(context_), cube_(context_) {}

// No set holds a pointer into another, so their order here is free. The view-projection layout is
// only borrowed through context_ and stays with its owner.
void ShaderResources::Dispose() {
    quad_.Dispose();
    icon_.Dispose();
    video_.Dispose();
    transition_.Dispose();
    text_.Dispose();
    effect_.Dispose();
    barrelDistortion_.Dispose();
    cube_.Dispose();
}

} // namespace kv::graphics
