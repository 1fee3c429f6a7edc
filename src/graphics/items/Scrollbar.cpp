#include "graphics/items/Scrollbar.h"

#include "common/Errors.h"
#include "graphics/DrawBatch.h"
#include "graphics/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::graphics {

Scrollbar::Scrollbar(engine::EntityId id, engine::Entity* parent, std::int32_t priority,
                     script::KvScrollDirection direction, SpriteTexture knob, Vector2 start, Vector2 end,
                     float initialValue)
    : RenderItem2D(std::move(id), parent, priority),
      axis_(direction == script::KvScrollDirection::Vertical ? 1 : 0), knob_(std::move(knob)), start_(start),
      end_(end) {
    const float s = OnAxis(start), e = OnAxis(end);
    trackLength_ = std::abs(s - e);
    const float value = std::isnan(initialValue) ? 0.0f : std::clamp(initialValue, 0.0f, 1.0f);
    const float offset = trackLength_ > 0 ? value * trackLength_ : 0.0f;
    const float knobAt = s > e ? s - offset : s + offset;
    ItemTransform.Position = axis_ == 0 ? Vector3{knobAt, start.Y, 0} : Vector3{start.X, knobAt, 0};
    // A NaN end point gives NaN bounds (std::min and std::max would quietly pick the other end), which the drag
    // refuses.
    const bool unbounded = std::isnan(s) || std::isnan(e);
    minimum_ = unbounded ? std::numeric_limits<float>::quiet_NaN() : std::min(s, e);
    maximum_ = unbounded ? std::numeric_limits<float>::quiet_NaN() : std::max(s, e);
}

void Scrollbar::Dispose() {
    RenderItem2D::Dispose();
    knob_.Dispose();
}

float Scrollbar::GetValue() const {
    // A track without length would divide 0 by 0; a knob moved off the track by a script still reads 0..1.
    if (!(trackLength_ > 0)) return 0.0f;
    Vector3 position = ItemTransform.Position;
    const float value = std::abs(OnAxis(Vector2{start_.X, start_.Y}) - OnAxis(position)) / trackLength_;
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

bool Scrollbar::HandleEvents(UiContext& context) {
    lastMouse_ = context.MousePosition();
    RenderContext* render = context.Render();
    const bool hit = render && HitTest(*render, lastMouse_);
    const bool left = context.IsLeftButtonDown();
    State = hit ? (left ? 2 : 1) : (left && State == 2 ? 2 : 0);
    if (State != 2) return false;
    // std::clamp takes a minimum above the maximum (a NaN end point) without complaint; the drag must not.
    if (!(minimum_ <= maximum_)) throw ArgumentException("'" + std::to_string(minimum_) + "' cannot be greater than " +
                                                             std::to_string(maximum_) + ".");
    OnAxis(ItemTransform.Position) = std::clamp(OnAxis(lastMouse_), minimum_, maximum_);
    ItemTransform.Position.Z = 0;
    return true;
}

void Scrollbar::RenderCore(RenderContext& render, DrawBatch& batch) {
    platform::Texture* texture = knob_.GetTexture(render);
    if (!texture) return; // a knob still decoding or failed draws nothing
    batch.PushQuad(Vertices(), *texture, render.WhiteTexture(), {0, 0}, BlendMode, FilterMode);
}

} // namespace kv::graphics
