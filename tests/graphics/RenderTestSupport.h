// A render context on the recording device with stand-in frame parts that log what the frame asks of them and a
// quad mesh list and quad shader parts that are real enough for the batch to draw with.
#pragma once

#include "engine/settings/GameProfile.h"
#include "graphics/RenderContext.h"
#include "platform/gpu/RecordingGraphicsDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace kv::graphics::fakes {

using Log = std::vector<std::string>;

class LoggingMeshList : public QuadMeshList {
public:
    LoggingMeshList(platform::GraphicsDevice& device, Log& log, std::string name) : log_(log), name_(std::move(name)) {
        vertices_ = device.ResourceFactory().CreateBuffer({4096 * 32, platform::BufferUsage::VertexBuffer});
        indices_ = device.ResourceFactory().CreateBuffer({6144 * 2, platform::BufferUsage::IndexBuffer});
        vertices_->SetName(name_ + " vertices");
        indices_->SetName(name_ + " indices");
    }
    void Map(bool reset) override {
        log_.push_back(name_ + " map" + (reset ? " reset" : ""));
        if (reset) meshes_ = 0;
    }
    void Unmap(platform::CommandList& commands) override { log_.push_back(name_ + " unmap " + commands.Name()); }
    MeshAllocation Append(std::span<const QuadVertex, 4>) override {
        return {vertices_.get(), indices_.get(), 6 * meshes_++};
    }

private:
    Log& log_;
    std::string name_;
    std::uint32_t meshes_ = 0;
    std::unique_ptr<platform::DeviceBuffer> vertices_;
    std::unique_ptr<platform::DeviceBuffer> indices_;
};

class QuadShaderStandIn : public QuadShaderParts {
public:
    QuadShaderStandIn(platform::GraphicsDevice& device, platform::ResourceLayout& viewProjectionLayout,
                      const platform::OutputDescription& outputs) {
        using namespace platform;
        ResourceFactory& f = device.ResourceFactory();
        layout_ = f.CreateResourceLayout({{{"Texture", ResourceKind::TextureReadOnly, ShaderStages::Fragment},
                                           {"AlphaMask", ResourceKind::TextureReadOnly, ShaderStages::Fragment},
                                           {"Sampler", ResourceKind::Sampler, ShaderStages::Fragment},
                                           {"AlphaMaskPos", ResourceKind::UniformBuffer, ShaderStages::Fragment}}});
        maskPos_ = f.CreateBuffer({16, BufferUsage::UniformBuffer});
        maskPos_->SetName("AlphaMaskPos");
        vs_ = f.CreateShader({ShaderStages::Vertex, "v", "main"});
        fs_ = f.CreateShader({ShaderStages::Fragment, "f", "main"});
        for (int mode = 0; mode < 4; ++mode) {
            GraphicsPipelineDescription d;
            d.BlendState = {{QuadBlendState(static_cast<BlendMode>(mode))}};
            d.ShaderSet.VertexLayouts = {{0,
                                          {{"vs_Position", VertexElementFormat::Float2},
                                           {"vs_TexCoord", VertexElementFormat::Float2},
                                           {"vs_Color", VertexElementFormat::Float4}},
                                          0}};
            d.ShaderSet.Shaders = {vs_.get(), fs_.get()};
            d.ResourceLayouts = {&viewProjectionLayout, layout_.get()};
            d.Outputs = outputs;
            pipelines_[mode] = f.CreateGraphicsPipeline(d);
            pipelines_[mode]->SetName("Quad" + std::to_string(mode));
        }
    }
    platform::Pipeline& GetPipeline(BlendMode mode) override {
        auto index = static_cast<std::size_t>(mode);
        if (index >= 4) throw ArgumentOutOfRangeException("mode");
        return *pipelines_[index];
    }
    platform::ResourceLayout& Layout() override { return *layout_; }
    platform::DeviceBuffer& AlphaMaskPosBuffer() override { return *maskPos_; }

private:
    std::unique_ptr<platform::ResourceLayout> layout_;
    std::unique_ptr<platform::DeviceBuffer> maskPos_;
    std::unique_ptr<platform::Shader> vs_, fs_;
    std::unique_ptr<platform::Pipeline> pipelines_[4];
};

class LoggingGlyphs : public GlyphTextureFrame {
public:
    explicit LoggingGlyphs(Log& log) : log_(log) {}
    void BeginFrame(const engine::FrameStamp& stamp) override {
        log_.push_back("glyphs begin " + std::to_string(stamp.FrameId));
        stamped_ = true;
    }
    void EndFrame(platform::CommandList& commands) override {
        log_.push_back("glyphs end " + commands.Name());
        stamped_ = false;
    }
    bool HasFrameStamp() const override { return stamped_; }

private:
    Log& log_;
    bool stamped_ = false;
};

class LoggingText : public TextFrame {
public:
    explicit LoggingText(Log& log) : log_(log) {}
    void BeginFrame() override { log_.push_back("text begin"); }
    void ResolveGlyphs() override { log_.push_back("text resolve"); }
    void EndFrame(platform::CommandList& commands) override { log_.push_back("text end " + commands.Name()); }

private:
    Log& log_;
};

inline engine::GameProfile Profile(std::int32_t width, std::int32_t height) {
    engine::GameProfile profile;
    profile.DesignWidth = width;
    profile.DesignHeight = height;
    return profile;
}

// A 64×48 swapchain with a 64×48 design screen.
struct RenderFixture {
    explicit RenderFixture(bool withParts = true)
        : device(platform::RecordingDeviceOptions{platform::GraphicsBackend::OpenGL, 1, 64, 48}) {
        RenderParts parts;
        if (withParts) {
            parts.QuadMeshes = std::make_unique<LoggingMeshList>(device, log, "quads");
            parts.IconMeshes = std::make_unique<LoggingMeshList>(device, log, "icons");
            parts.CubeMeshes = std::make_unique<LoggingMeshList>(device, log, "cube");
            parts.Glyphs = std::make_unique<LoggingGlyphs>(log);
            parts.Text = std::make_unique<LoggingText>(log);
            parts.BuildQuads = [](platform::GraphicsDevice& d, const platform::OutputDescription& outputs,
                                  ViewProjection& orthographic) -> std::unique_ptr<QuadShaderParts> {
                return std::make_unique<QuadShaderStandIn>(d, orthographic.Layout(), outputs);
            };
        }
        context = std::make_unique<RenderContext>(nullptr, Profile(64, 48), device, *device.MainSwapchain(), nullptr,
                                                  nullptr, nullptr, std::move(parts));
    }

    platform::RecordingGraphicsDevice device;
    Log log;
    std::unique_ptr<RenderContext> context;
};

} // namespace kv::graphics::fakes
