/*
 * Keeps the fade and rotation of a render item from request to save. Fade and Rotate either fill
 * an animation slot or write the value at once, then hand the request to the children. Update
 * advances the slots and empties finished ones, so a non-null slot is what IsAnimationActive
 * reports and what ToSaveData records.
 */
#include "graphics/RenderItem.h"

namespace kv::graphics {

RenderItem::RenderItem(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& data)
    : Entity(std::move(id), parent), ItemTransform(data.Transform), Color(data.Color), key_(data.Key) {
    IsLocked = data.Entity.IsLocked;
    if (data.Fade) fade_ = engine::OpacityAnimation::FromSaveData(Color, *data.Fade);
    if (data.Rotation) rotation_ = engine::RotateAnimation::FromSaveData(ItemTransform, *data.Rotation);
    RaiseNextId(key_.Id);
}

bool RenderItem::IsAnimationActive(int kind) const {
    switch (static_cast<AnimationKind>(kind)) {
    case AnimationKind::Rotate: return rotation_ != nullptr;
    case AnimationKind::Fade: return fade_ != nullptr;
    default: return false;
    }
}

void RenderItem::Update(RenderContext*, float frameMilliseconds, bool) {
    AdvanceAnimation(fade_, frameMilliseconds);
    AdvanceAnimation(rotation_, frameMilliseconds);
}

void RenderItem::Fade(float opacity, script::TimeSpan duration, script::KvEaseFunction easing) {
    if (duration.Ticks > 0) {
        fade_ = std::make_unique<engine::OpacityAnimation>(Color, Color.W, opacity, Milliseconds(duration),
                                                           static_cast<std::int32_t>(easing));
    } else {
        // Dropping the slot matters: a fade left in it would still be advanced by the next Update
        // after the opacity has been set directly.
        fade_.reset();
        Color.W = opacity;
    }
    if (AnimationPropagation() == 0) return;
    for (engine::Entity* child : Children())
        if (auto* item = dynamic_cast<RenderItem*>(child)) item->Fade(opacity, duration, easing);
}

void RenderItem::Rotate(script::KvDeltaNumber x, script::KvDeltaNumber y, script::KvDeltaNumber z,
                        script::TimeSpan duration, script::KvEaseFunction easing) {
    const Vector3 current = ItemTransform.Rotation;
    // Y runs with the opposite sign. With a current Y of 10, a relative 30 gives -20 and an
    // absolute 30 gives -30, while X would give 40 and 30.
    const Vector3 target{x.Relative ? current.X + x.Value : x.Value, y.Relative ? current.Y - y.Value : -y.Value,
                         z.Relative ? current.Z + z.Value : z.Value};
    if (duration.Ticks > 0) {
        rotation_ = std::make_unique<engine::RotateAnimation>(ItemTransform, current, target, Milliseconds(duration),
                                                              static_cast<std::int32_t>(easing));
    } else {
        rotation_.reset();
        ItemTransform.Rotation = target;
    }
    if (AnimationPropagation() == 0) return;
    // The unresolved numbers are passed on, so a relative turn adds to each child's own rotation.
    for (engine::Entity* child : Children())
        if (auto* item = dynamic_cast<RenderItem*>(child)) item->Rotate(x, y, z, duration, easing);
}

RenderItemSaveData RenderItem::ToSaveData(const engine::World& world) const {
    RenderItemSaveData d;
    d.Entity = Entity::ToSaveData(world);
    d.Color = Color;
    d.Key = key_;
    d.Transform = ItemTransform;
    // A slot that is empty leaves its field unset, and the restoring constructor then starts
    // nothing for it.
    if (fade_) d.Fade = fade_->ToSaveData();
    if (rotation_) d.Rotation = rotation_->ToSaveData();
    return d;
}

} // namespace kv::graphics
