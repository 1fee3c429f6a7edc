// A scroll bar: a knob picture that the mouse drags along a line between two points; its value is where the knob
// stands on that line, 0 at the start and 1 at the end.
#pragma once

#include "graphics/RenderItem2D.h"
#include "graphics/items/SpriteTexture.h"
#include "graphics/items/UiElement.h"
#include "script/primitives/KvEnumerations.h"

#include <cstdint>

namespace kv::graphics {

class Scrollbar final : public RenderItem2D, public UiElement {
public:
    // `initialValue` is clamped to 0..1. The knob's position is its top-left corner.
    Scrollbar(engine::EntityId id, engine::Entity* parent, std::int32_t priority, script::KvScrollDirection direction,
              SpriteTexture knob, Vector2 start, Vector2 end, float initialValue);

    engine::EntityKind Kind() const override { return engine::EntityKind::Scrollbar; }
    UiElement* GetUiElement() const override { return const_cast<Scrollbar*>(this); }
    void Dispose() override;
    SizeF GetSize(RenderContext* render) const override { return knob_.GetSize(render); }
    std::array<Vector2, 2> GetUvRect() const override { return knob_.GetUvRect(); }

    engine::EntityId Id() const override { return Entity::Id(); }
    UiElementFocusData& FocusData() override { return focus_; }
    bool IsHovered() const override { return State != 0; }
    // Hover and drag; true while the knob is dragged (the drag goes on off the knob while the button is held).
    bool HandleEvents(UiContext& context) override;

    // 0 at the start, 1 at the end; 0 for a track without length.
    float GetValue() const;

    std::uint8_t State = 0; // 0 none, 1 hover, 2 dragging
    float TrackLength() const { return trackLength_; }
    int Axis() const { return axis_; }
    Vector2 LastMouse() const { return lastMouse_; }

protected:
    void RenderCore(RenderContext& render, DrawBatch& batch) override;

private:
    float& OnAxis(Vector3& v) const { return axis_ == 0 ? v.X : v.Y; }
    float OnAxis(Vector2 v) const { return axis_ == 0 ? v.X : v.Y; }

    float trackLength_;
    int axis_;
    float minimum_, maximum_;
    SpriteTexture knob_;
    Vector2 start_, end_;
    UiElementFocusData focus_;
    Vector2 lastMouse_{0, 0};
};

} // namespace kv::graphics
