// A choice: an entity whose state children ("MouseUsual", "MouseOver", "MouseLeave", "MouseClick") make a button.
#pragma once

#include "graphics/items/UiElement.h"
#include "script/primitives/EntityPath.h"
#include "script/primitives/EntityQuery.h"

#include <cstdint>
#include <string>

namespace kv::graphics {

class Choice final : public UiElement {
public:
    enum class ChoiceEvent : std::uint8_t { None, Enter, Leave, Click };

    explicit Choice(const engine::EntityId& owner);

    engine::EntityId Id() const override { return owner_; }
    UiElementFocusData& FocusData() override { return focus_; }
    bool IsHovered() const override { return State == 1; }
    // Hit-tests the picture (the 2D item under "MouseUsual") and plays the state change; true only for a click.
    bool HandleEvents(UiContext& context) override;
    // A click that did not come from the mouse (the focused choice activated by key or controller).
    void Activate(UiContext& context);
    // The event a state change gives (0 none, 1 hover, 2 pressed).
    static ChoiceEvent EventFor(std::uint8_t oldState, std::uint8_t newState);
    // The first 2D item under "MouseUsual"; none when there is none yet.
    RenderItem2D* Picture(engine::World& world) const;

    std::uint8_t State = 0; // 0 none, 1 hover, 2 pressed
    const script::EntityPath& OwnerPath() const { return ownerPath_; }
    const script::EntityPath& UsualPath() const { return usualPath_; }
    const script::EntityPath& OverPath() const { return overPath_; }
    const script::EntityPath& LeavePath() const { return leavePath_; }
    // Run in the owner's script context.
    const script::EntityQuery& OverQuery() const { return overQuery_; }
    const script::EntityQuery& ClickQuery() const { return clickQuery_; }
    std::uint32_t Context() const { return owner_.Context(); }

protected:
    RenderItem2D* FocusItem(UiContext& context) override;

private:
    void Play(ChoiceEvent event, engine::World& world, RenderItem2D& picture);

    engine::EntityId owner_;
    script::EntityPath ownerPath_;
    script::EntityPath usualPath_, overPath_, leavePath_;
    script::EntityQuery overQuery_, clickQuery_;
    UiElementFocusData focus_;
};

} // namespace kv::graphics
