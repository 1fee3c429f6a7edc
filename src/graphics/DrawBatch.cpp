/*
 * Collects quads and draws and records them on a command list, joining neighbours that share all
 * their state into one draw call. Begin chooses the list and target; PushQuad picks pipeline and
 * resources, PushMesh stores the vertices, and PushDraw merges the result into the single pending
 * draw or flushes that first. Since only the latest draw is a candidate for merging, the order of
 * painting is kept. End records whatever is still pending.
 */
#include "graphics/DrawBatch.h"

#include "common/Errors.h"
#include "graphics/RenderContext.h"
#include "graphics/RenderTarget.h"

#include <array>
#include <cstring>
#include <limits>

namespace kv::graphics {

using namespace kv::platform;

// Derives the kind from the ranges: bit 0 means indexed, bit 1 instanced. Index range 12, 6 with
// instances 0, 1 gives 1, an indexed draw. The cast depends on the numbering of DrawKind.
DrawParams::DrawParams(std::uint32_t vertexBase, std::uint32_t vertexCount, std::uint32_t indexBase,
                       std::uint32_t indexCount, std::uint32_t instanceBase, std::uint32_t instanceCount)
    : VertexBase(vertexBase), VertexCount(vertexCount), IndexBase(indexBase), IndexCount(indexCount),
      InstanceBase(instanceBase), InstanceCount(instanceCount) {
    const bool indexed = indexBase != 0 || indexCount != 0;
    const bool instanced = instanceBase != 0 || instanceCount != 1;
    Kind = static_cast<DrawKind>((indexed ? 1 : 0) | (instanced ? 2 : 0));
}

// Accepts next only when its range starts exactly where this one ends: indices 12 to 17 can be
// followed by a draw whose IndexBase is 18. A gap, an overlap or the reverse order is refused.
bool DrawParams::CanMerge(const DrawParams& next) const {
    if (Kind != next.Kind) return false;
    // Sums in 64 bits: ranges near the top of the 32-bit space must not wrap into a false match.
    auto follows = [](std::uint32_t base, std::uint32_t count, std::uint32_t nextBase) {
        return std::uint64_t{base} + count == nextBase;
    };
    const bool vertices = follows(VertexBase, VertexCount, next.VertexBase);
    const bool indices = VertexBase == next.VertexBase && follows(IndexBase, IndexCount, next.IndexBase);
    const bool instances = follows(InstanceBase, InstanceCount, next.InstanceBase);
    // An instanced draw repeats its whole vertex (or index) range for every instance: two of them make one draw only
    // over the same range, their instances one after the other. Joining the ranges as well would draw every vertex
    // with every instance of both.
    const bool sameVertices = VertexBase == next.VertexBase && VertexCount == next.VertexCount;
    const bool sameIndices = VertexBase == next.VertexBase && IndexBase == next.IndexBase && IndexCount == next.IndexCount;
    switch (Kind) {
    case DrawKind::Plain: return vertices;
    case DrawKind::Indexed: return indices;
    case DrawKind::Instanced: return sameVertices && instances;
    case DrawKind::IndexedInstanced: return sameIndices && instances;
    }
    return false;
}

// Requires that CanMerge accepted next, as nothing is checked here. The bases stay those of this
// draw and the counts grow: index ranges 0, 6 and 6, 6 become 0, 12, two quads in one call.
DrawParams DrawParams::Merge(const DrawParams& next) const {
    DrawParams merged = *this;
    if (IsInstanced()) {
        merged.InstanceCount = InstanceCount + next.InstanceCount;
        return merged;
    }
    merged.VertexCount = VertexCount + next.VertexCount;
    merged.IndexCount = IndexCount + next.IndexCount;
    merged.InstanceCount = 1;
    return merged;
}

// Counts up to the first null, so resources must fill the array from the front without gaps. The
// first slot is counted without a test: one buffer followed by nulls gives 1, four resources give
// 4.
std::size_t ResourceBindings::ResourceCount() const {
    std::size_t n = 1;
    while (n < Resources.size() && Resources[n]) ++n;
    return n;
}

DrawBatch::DrawBatch(RenderContext& context)
    : context_(context), maskPosition_(context.Device(), platform::BufferUsage::UniformBuffer),
      lastMaskPosition_{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()} {}

void DrawBatch::Begin(CommandList& commands, RenderTarget& target, std::optional<RgbaFloat> clearColor) {
    commands.SetFramebuffer(target.Framebuffer());
    commands_ = &commands;
    target_ = &target;
    // Clearing acts on the bound framebuffer, so the target must be set first. Without a colour
    // the target keeps its contents.
    if (clearColor) commands.ClearColorTarget(0, *clearColor);
    // The buffer may have been written on another list since this batch last wrote it: a pass writes its own.
    lastMaskPosition_ = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    begun_ = true;
}

void DrawBatch::CheckBegun() const {
    if (!commands_ || !target_) throw InvalidOperationException("The draw batch has not been begun.");
}

void DrawBatch::PushQuad(std::span<const QuadVertex, 4> vertices, Texture& texture, Texture& mask,
                         Vector2 maskPosition, BlendMode blend, FilterMode filter) {
    CheckBegun();
    QuadShaderResources& quads = context_.Shaders().Quad();
    // Without a mask (the white texture) the quad takes the pipeline that does not read one, nor its position.
    const bool masked = &mask != &context_.WhiteTexture();
    // Compared as floats: NaN differs from everything, so the first quad of a batch always writes the position.
    if (masked && (maskPosition.X != lastMaskPosition_.X || maskPosition.Y != lastMaskPosition_.Y)) {
        // All masked quads of the batch share one position buffer, so the pending draw has to be
        // recorded before the buffer changes. Otherwise it would be drawn with the new position,
        // and since the bindings look the same, the next quad could even merge into it.
        Flush();
        const std::array<float, 4> data{maskPosition.X, maskPosition.Y, 0.0f, 0.0f};
        maskPosition_.Update(*commands_, data);
        lastMaskPosition_ = maskPosition;
    }
    Pipeline& pipeline = masked ? quads.GetPipeline(blend) : quads.GetUnmaskedPipeline(blend);
    Sampler& sampler = context_.GetSampler(filter);
    std::array<std::optional<ResourceBindings>, 4> sets;
    kv::graphics::ViewProjection& viewProjection = target_->ViewProjection();
    sets[0] = ResourceBindings{&viewProjection.Layout(), {&viewProjection.Buffer(), nullptr, nullptr, nullptr}};
    // An unmasked quad still binds the white texture as its mask, filling the same layout as a
    // masked one.
    sets[1] = ResourceBindings{&quads.Layout(), {&texture, &mask, &sampler, &maskPosition_.Buffer()}};
    PushMesh(vertices, pipeline, sets);
}

void DrawBatch::PushMesh(std::span<const QuadVertex, 4> vertices, Pipeline& pipeline,
                         const std::array<std::optional<ResourceBindings>, 4>& resourceSets) {
    MeshList<QuadVertex>::AppendResult mesh = context_.QuadMeshes().Append(vertices);
    Draw draw;
    draw.Pipeline = &pipeline;
    draw.ResourceSets = resourceSets;
    draw.Buffers = BufferBindings{&mesh.VertexBuffer, nullptr, &mesh.IndexBuffer};
    // Six indices draw the quad as two triangles. The vertex base stays 0 for each quad, so the
    // indices are used as stored, and quads that sit next to each other in the index buffer pass
    // the equal-base test for merging.
    draw.Params = DrawParams(0, 0, mesh.FirstIndex, 6);
    PushDraw(draw);
}

// State is set once per recorded draw, so any difference in pipeline, resources, buffers or
// scissor has to split the batch.
bool DrawBatch::CanMerge(const Draw& pending, const Draw& next) {
    return pending.Pipeline == next.Pipeline && pending.ResourceSets == next.ResourceSets &&
           pending.Buffers == next.Buffers && pending.Scissor == next.Scissor && pending.Params.CanMerge(next.Params);
}

// Keeps a copy of the draw, but the pipeline, buffers and resources it points to must stay alive
// until the flush.
void DrawBatch::PushDraw(const Draw& draw) {
    CheckBegun();
    if (!draw.Pipeline) throw ArgumentNullException("draw.Pipeline");
    if (pending_ && CanMerge(*pending_, draw)) {
        pending_->Params = pending_->Params.Merge(draw.Params);
        return;
    }
    Flush();
    pending_ = draw;
}

// Sets the complete state afresh for the pending draw, and does nothing when none is waiting.
void DrawBatch::Flush() {
    if (!commands_ || !pending_) return;
    const Draw& draw = *pending_;
    commands_->SetFramebuffer(target_->Framebuffer());
    commands_->SetPipeline(*draw.Pipeline);
    // The scissor rectangle persists on the command list, so a draw without one sets the whole
    // target; otherwise it would inherit the clipping of an earlier draw.
    if (draw.Scissor)
        commands_->SetScissorRect(0, draw.Scissor->X, draw.Scissor->Y, draw.Scissor->Width, draw.Scissor->Height);
    else
        commands_->SetScissorRect(0, 0, 0, target_->Framebuffer().Width(), target_->Framebuffer().Height());
    if (draw.Buffers.Vertices) commands_->SetVertexBuffer(0, *draw.Buffers.Vertices);
    if (draw.Buffers.InstanceData) commands_->SetVertexBuffer(1, *draw.Buffers.InstanceData);
    if (draw.Buffers.Indices) commands_->SetIndexBuffer(*draw.Buffers.Indices, IndexFormat::UInt16);
    for (std::uint32_t slot = 0; slot < draw.ResourceSets.size(); ++slot) {
        const std::optional<ResourceBindings>& bindings = draw.ResourceSets[slot];
        // An empty slot is skipped but keeps its number, so later sets still land where the
        // pipeline expects them.
        if (!bindings) continue;
        ResourceSetKey key{bindings->Layout, bindings->Resources};
        commands_->SetGraphicsResourceSet(slot, context_.ResourceSets().GetResourceSet(key));
    }
    const DrawParams& p = draw.Params;
    if (p.IsIndexed()) {
        // The indexed call takes a signed vertex offset; a base above 2147483647 would turn
        // negative in the cast.
        if (p.VertexBase > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            throw ArgumentOutOfRangeException("VertexBase");
        commands_->DrawIndexed(p.IndexCount, p.InstanceCount, p.IndexBase, static_cast<std::int32_t>(p.VertexBase),
                               p.InstanceBase);
    } else {
        commands_->Draw(p.VertexCount, p.InstanceCount, p.VertexBase, p.InstanceBase);
    }
    pending_.reset();
}

// The last draw waits in pending_ until a flush, so a pass that ends without this call or a Flush
// lacks its final quads.
void DrawBatch::End() {
    Flush();
    begun_ = false;
}

} // namespace kv::graphics
