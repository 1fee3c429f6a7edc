// The resource layouts, uniform buffers and pipelines of every shader set, built once at start-up. Pipelines take
// the view-projection layout as set 0 where their vertex shader reads "ViewProjection", then their own layout.
#pragma once

#include "graphics/core/BlendMode.h"
#include "graphics/core/GpuBuffer.h"
#include "graphics/core/ShaderLibrary.h"

#include <array>
#include <cstdint>
#include <memory>

namespace kv::graphics {

// What every set's constructor takes.
struct ShaderSetContext {
    platform::GraphicsDevice& Device;
    ShaderLibrary& Library;
    platform::OutputDescription Outputs;
    platform::ResourceLayout& ViewProjectionLayout;
};

class QuadShaderResources {
public:
    explicit QuadShaderResources(const ShaderSetContext& context);
    // "Texture", "AlphaMask", "Sampler", "AlphaMaskPos".
    platform::ResourceLayout& Layout() const { return *layout_; }
    // 16 bytes: the mask position (two floats) and padding.
    GpuBuffer<std::array<float, 4>>& AlphaMaskPos() { return alphaMaskPos_; }
    platform::Pipeline& GetPipeline(BlendMode mode) const;
    // The same without the mask lookup ("quad-unmasked"), over the same layout, for quads whose mask is the white
    // texture: the picture is the same, with one texture read a pixel fewer.
    platform::Pipeline& GetUnmaskedPipeline(BlendMode mode) const;
    // The blend state of a mode's pipeline.
    static platform::BlendStateDescription BlendState(BlendMode mode);
    void Dispose();

private:
    std::unique_ptr<platform::ResourceLayout> layout_;
    GpuBuffer<std::array<float, 4>> alphaMaskPos_;
    std::array<std::unique_ptr<platform::Pipeline>, 4> pipelines_;
    std::array<std::unique_ptr<platform::Pipeline>, 4> unmaskedPipelines_;
};

class IconShaderResources {
public:
    explicit IconShaderResources(const ShaderSetContext& context);
    // "Texture" (an array texture), "Sampler".
    platform::ResourceLayout& Layout() const { return *layout_; }
    platform::Pipeline& Pipeline() const { return *pipeline_; }
    void Dispose();

private:
    std::unique_ptr<platform::ResourceLayout> layout_;
    std::unique_ptr<platform::Pipeline> pipeline_;
};

class VideoShaderResources {
public:
    explicit VideoShaderResources(const ShaderSetContext& context);
    // "Luma", "Chroma" (two layers: Cb, Cr), "Sampler", "EnableAlpha".
    platform::ResourceLayout& Layout() const { return *layout_; }
    // 16 bytes; the shader tests the first 32 bits against 0.
    GpuBuffer<std::array<std::uint32_t, 4>>& EnableAlpha() { return enableAlpha_; }
    // The Alpha pipeline.
    platform::Pipeline& Pipeline() const { return *pipelines_[0]; }
    // One pipeline per blend mode, with the quads' blend states.
    platform::Pipeline& GetPipeline(BlendMode mode) const;
    void Dispose();

private:
    std::unique_ptr<platform::ResourceLayout> layout_;
    GpuBuffer<std::array<std::uint32_t, 4>> enableAlpha_;
    std::array<std::unique_ptr<platform::Pipeline>, 4> pipelines_;
};

class TransitionShaderResources {
public:
    explicit TransitionShaderResources(const ShaderSetContext& context);
    // "Input", "Mask", "Sampler", "FadeAmount".
    platform::ResourceLayout& Layout() const { return *layout_; }
    // The fade amount in the first float.
    GpuBuffer<std::array<float, 4>>& FadeAmount() { return fadeAmount_; }
    platform::Pipeline& Pipeline() const { return *pipeline_; }
    void Dispose();

private:
    std::unique_ptr<platform::ResourceLayout> layout_;
    GpuBuffer<std::array<float, 4>> fadeAmount_;
    std::unique_ptr<platform::Pipeline> pipeline_;
};

class TextShaderResources {
public:
    explicit TextShaderResources(const ShaderSetContext& context);
    // Set 0 of both pipelines: "ViewProjection", "GlyphRuns", "Transforms", "GlyphRects", "CacheTexture", "Sampler".
    platform::ResourceLayout& Layout() const { return *layout_; }
    platform::Pipeline& TextPipeline() const { return *text_; }
    platform::Pipeline& OutlinePipeline() const { return *outline_; }
    void Dispose();

private:
    std::unique_ptr<platform::ResourceLayout> layout_;
    std::unique_ptr<platform::Pipeline> text_;
    std::unique_ptr<platform::Pipeline> outline_;
};

class EffectShaderResources {
public:
    explicit EffectShaderResources(const ShaderSetContext& context);
    // "Input", "Sampler"; the pipelines draw a full-screen triangle of three vertices without a vertex buffer.
    platform::ResourceLayout& Layout() const { return *layout_; }
    platform::Pipeline& BlitPipeline() const { return *blit_; }
    platform::Pipeline& GrayscalePipeline() const { return *grayscale_; }
    platform::Pipeline& BoxBlurPipeline() const { return *boxblur_; }
    void Dispose();

private:
    std::unique_ptr<platform::ResourceLayout> layout_;
    std::unique_ptr<platform::Pipeline> blit_;
    std::unique_ptr<platform::Pipeline> grayscale_;
    std::unique_ptr<platform::Pipeline> boxblur_;
};

class BarrelDistortionShaderResources {
public:
    explicit BarrelDistortionShaderResources(const ShaderSetContext& context);
    // "Texture", "LensTexture", "Sampler".
    platform::ResourceLayout& Layout() const { return *layout_; }
    platform::Pipeline& Pipeline() const { return *pipeline_; }
    void Dispose();

private:
    std::unique_ptr<platform::ResourceLayout> layout_;
    std::unique_ptr<platform::Pipeline> pipeline_;
};

class CubeShaderResources {
public:
    explicit CubeShaderResources(const ShaderSetContext& context);
    // "Texture" (a cube map), "Sampler", "World".
    platform::ResourceLayout& Layout() const { return *layout_; }
    // The world matrix: 16 floats, row-major, applied to row vectors.
    GpuBuffer<std::array<float, 16>>& World() { return world_; }
    platform::Pipeline& Pipeline() const { return *pipeline_; }
    void Dispose();

private:
    std::unique_ptr<platform::ResourceLayout> layout_;
    GpuBuffer<std::array<float, 16>> world_;
    std::unique_ptr<platform::Pipeline> pipeline_;
};

class ShaderResources {
public:
    // `viewProjectionLayout` is the layout of the orthographic view-projection: one uniform "ViewProjection".
    ShaderResources(platform::GraphicsDevice& device, ShaderLibrary& library, const platform::OutputDescription& outputs,
                    platform::ResourceLayout& viewProjectionLayout);

    QuadShaderResources& Quad() { return quad_; }
    IconShaderResources& Icon() { return icon_; }
    VideoShaderResources& Video() { return video_; }
    TransitionShaderResources& Transition() { return transition_; }
    TextShaderResources& Text() { return text_; }
    EffectShaderResources& Effect() { return effect_; }
    BarrelDistortionShaderResources& BarrelDistortion() { return barrelDistortion_; }
    CubeShaderResources& Cube() { return cube_; }

    void Dispose();

private:
    ShaderSetContext context_;
    QuadShaderResources quad_;
    IconShaderResources icon_;
    VideoShaderResources video_;
    TransitionShaderResources transition_;
    TextShaderResources text_;
    EffectShaderResources effect_;
    BarrelDistortionShaderResources barrelDistortion_;
    CubeShaderResources cube_;
};

} // namespace kv::graphics
