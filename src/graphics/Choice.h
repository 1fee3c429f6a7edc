// A choice: an entity whose state children ("MouseUsual", "MouseOver", "MouseLeave", "MouseClick") make a button.
#pragma once

#include "graphics/UiElement.h"
#include "script/primitives/EntityPath.h"
#include "script/primitives/EntityQuery.h"

#include <cstdint>
#include <string>

namespace kv::graphics {

// Keeps the parsed paths and queries beside the button's current state, so reading them costs no
// new parse. The accessors return references into this object, valid only while it lives.
class Choice final : public UiElement {
public:
    explicit Choice(const engine::EntityId& owner);

    engine::EntityId Id() const override { return owner_; }
    UiElementFocusData& FocusData() override { return focus_; }
    // A pressed choice has state 2 and therefore does not count as hovered.
    bool IsHovered() const override { return State == 1; }

    std::uint8_t State = 0; // 0 none, 1 hover, 2 pressed
    const script::EntityPath& OwnerPath() const { return ownerPath_; }
    const script::EntityPath& UsualPath() const { return usualPath_; }
    const script::EntityPath& OverPath() const { return overPath_; }
    const script::EntityPath& LeavePath() const { return leavePath_; }
    // Run in the owner's script context.
    const script::EntityQuery& OverQuery() const { return overQuery_; }
    // Matches what lies under the "MouseClick" child, not the child itself; unlike the other three
    // states, this one has no path of its own here.
    const script::EntityQuery& ClickQuery() const { return clickQuery_; }
    std::uint32_t Context() const { return owner_.Context(); }

private:
    engine::EntityId owner_;
    script::EntityPath ownerPath_;
    script::EntityPath usualPath_, overPath_, leavePath_;
    script::EntityQuery overQuery_, clickQuery_;
    UiElementFocusData focus_;
};

} // namespace kv::graphics
