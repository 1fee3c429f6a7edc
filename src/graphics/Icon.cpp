/*
 * Shows one layer of an array texture as a quad and steps through the layers over time.
 * AdvanceOnce runs the animation, which writes Frame, and Draw reads Frame as the third texture
 * coordinate of four freshly appended vertices. Dispose ends drawing: a later Draw throws.
 */
#include "graphics/Icon.h"

#include "common/Errors.h"
#include "graphics/RenderContext.h"

#include <array>

namespace kv::graphics {

using namespace kv::platform;

// With 8 layers the value runs from 0 to 7 over 8 * 120 = 960 ms.
Icon::IconAnimation::IconAnimation(Icon& icon, std::uint32_t layers)
    : UIntAnimation(0, layers - 1, layers * FrameDurationMs, 0, true), icon_(&icon) {}

Icon::Icon(std::unique_ptr<platform::Texture> texture) : texture_(std::move(texture)) {
    if (!texture_) throw ArgumentNullException("texture");
    // Zero layers would make the animation's upper bound, layers - 1, wrap to 4294967295.
    if (texture_->ArrayLayers() == 0) throw ArgumentException("An icon needs at least one frame.", "texture");
    animation_ = std::make_unique<IconAnimation>(*this, texture_->ArrayLayers());
}

void Icon::Draw(RenderContext& context, Vector2 position) {
    if (!texture_) throw InvalidOperationException("The icon has been disposed.");
    const float w = static_cast<float>(texture_->Width());
    const float h = static_cast<float>(texture_->Height());
    // The transform is a plain translation, so each corner is the position plus its offset.
    const float layer = static_cast<float>(Frame);
    const std::array<QuadVertexUV3, 4> vertices{{
        {position.X, position.Y, 0, 0, layer, {0, 0, 0}},
        {position.X + w, position.Y, 1, 0, layer, {0, 0, 0}},
        {position.X, position.Y + h, 0, 1, layer, {0, 0, 0}},
        {position.X + w, position.Y + h, 1, 1, layer, {0, 0, 0}},
    }};
    MeshList<QuadVertexUV3>::AppendResult mesh = context.IconMeshes().Append(vertices);

    IconShaderResources& shader = context.Shaders().Icon();
    ViewProjection& projection = context.OrthographicProjection();
    graphics::Draw draw;
    draw.Pipeline = &shader.Pipeline();
    draw.ResourceSets[0] = ResourceBindings{&projection.Layout(), {&projection.Buffer(), nullptr, nullptr, nullptr}};
    draw.ResourceSets[1] =
        ResourceBindings{&shader.Layout(), {texture_.get(), &context.Device().LinearSampler(), nullptr, nullptr}};
    draw.Buffers = BufferBindings{&mesh.VertexBuffer, nullptr, &mesh.IndexBuffer};
    draw.Params = DrawParams(0, 0, mesh.FirstIndex, 6);
    context.MainBatch().PushDraw(draw);
}

void Icon::Dispose() { texture_.reset(); }

void Icon::AdvanceOnce(std::int64_t frameId, float frameMilliseconds) {
    // The flag lets the first call through even for frame id -1, the initial value of
    // advancedFrame_.
    if (advancedOnce_ && advancedFrame_ == frameId) return;
    advancedOnce_ = true;
    advancedFrame_ = frameId;
    animation_->Update(frameMilliseconds);
}

// Leaves the stamp of the last advanced frame alone, so after a restart the icon stays on layer 0
// until AdvanceOnce gets a different frame id.
void Icon::Restart() {
    animation_->Elapsed = 0;
    animation_->IsCompleted = false;
    Frame = 0;
}

} // namespace kv::graphics
