// The one path by which render items draw: a recorder over one command list and one render target that keeps one
// pending draw and merges each new draw into it when only contiguous element ranges differ.
#pragma once

#include "common/Vector.h"
#include "graphics/core/BlendMode.h"
#include "graphics/core/GpuBuffer.h"
#include "graphics/core/VertexTypes.h"
#include "platform/gpu/GraphicsDevice.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kv::graphics {

class RenderContext;
class RenderTarget;

struct DrawParams {
    enum class DrawKind : std::uint8_t { Plain = 0, Indexed = 1, Instanced = 2, IndexedInstanced = 3 };

    DrawParams() = default;
    // The kind follows from the ranges: indexed when an index range is given, instanced when the instances are
    // anything but the single instance 0.
    DrawParams(std::uint32_t vertexBase, std::uint32_t vertexCount, std::uint32_t indexBase, std::uint32_t indexCount,
               std::uint32_t instanceBase = 0, std::uint32_t instanceCount = 1);

    DrawKind Kind = DrawKind::Plain;
    std::uint32_t VertexBase = 0;
    std::uint32_t VertexCount = 0;
    std::uint32_t IndexBase = 0;
    std::uint32_t IndexCount = 0;
    std::uint32_t InstanceBase = 0;
    std::uint32_t InstanceCount = 1;

    bool CanMerge(const DrawParams& next) const;
    // This draw's bases with the counts of both.
    DrawParams Merge(const DrawParams& next) const;
    bool IsIndexed() const { return Kind == DrawKind::Indexed || Kind == DrawKind::IndexedInstanced; }
    bool IsInstanced() const { return Kind == DrawKind::Instanced || Kind == DrawKind::IndexedInstanced; }
    friend bool operator==(const DrawParams&, const DrawParams&) = default;
};

struct BufferBindings {
    platform::DeviceBuffer* Vertices = nullptr;
    platform::DeviceBuffer* InstanceData = nullptr;
    platform::DeviceBuffer* Indices = nullptr;
    friend bool operator==(const BufferBindings&, const BufferBindings&) = default;
};

// A layout and up to six resources (the text sets bind six), filled from the first.
struct ResourceBindings {
    platform::ResourceLayout* Layout = nullptr;
    std::array<platform::BindableResource*, 6> Resources{};

    std::size_t ResourceCount() const;
    friend bool operator==(const ResourceBindings&, const ResourceBindings&) = default;
};

struct ScissorRect {
    std::uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    friend bool operator==(const ScissorRect&, const ScissorRect&) = default;
};

struct Draw {
    platform::Pipeline* Pipeline = nullptr;
    std::array<std::optional<ResourceBindings>, 4> ResourceSets;
    BufferBindings Buffers;
    std::optional<ScissorRect> Scissor;
    DrawParams Params;
};

class DrawBatch {
public:
    explicit DrawBatch(RenderContext& context);
    DrawBatch(const DrawBatch&) = delete;
    DrawBatch& operator=(const DrawBatch&) = delete;

    // Sets the target's framebuffer on the list and clears colour target 0 when a colour is given.
    void Begin(platform::CommandList& commands, RenderTarget& target, std::optional<platform::RgbaFloat> clearColor = {});
    // A textured quad through the quad pipeline of the blend mode; `mask` is the white texture when there is none,
    // and then the unmasked pipeline draws it.
    void PushQuad(std::span<const QuadVertex, 4> vertices, platform::Texture& texture, platform::Texture& mask,
                  Vector2 maskPosition, BlendMode blend, FilterMode filter);
    // Appends the vertices to the quad mesh list and pushes an indexed draw of its 6 indices.
    void PushMesh(std::span<const QuadVertex, 4> vertices, platform::Pipeline& pipeline,
                  const std::array<std::optional<ResourceBindings>, 4>& resourceSets);
    void PushDraw(const Draw& draw);
    // Issues the pending draw.
    void Flush();
    // Flushes and clears the begun flag; the list and target stay the caller's.
    void End();
    void Dispose() { End(); }

    bool IsBegun() const { return begun_; }
    const std::optional<Draw>& PendingDraw() const { return pending_; }
    RenderTarget* Target() const { return target_; }
    platform::CommandList* Commands() const { return commands_; }
    // The "AlphaMaskPos" uniform of this batch's quads. Each batch has its own: the main and the offscreen passes
    // interleave, and a shared one would hand a pass the other's position.
    platform::DeviceBuffer& MaskPositionBuffer() const { return maskPosition_.Buffer(); }

private:
    void CheckBegun() const;
    static bool CanMerge(const Draw& pending, const Draw& next);

    RenderContext& context_;
    platform::CommandList* commands_ = nullptr;
    RenderTarget* target_ = nullptr;
    bool begun_ = false;
    std::optional<Draw> pending_;
    GpuBuffer<std::array<float, 4>> maskPosition_;
    Vector2 lastMaskPosition_;
};

} // namespace kv::graphics
