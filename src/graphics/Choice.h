// A choice: an entity whose state children ("MouseUsual", "MouseOver", "MouseLeave", "MouseClick") make a button.
#pragma once

#include "graphics/UiElement.h"

#include <cstdint>
#include <string>

namespace kv::graphics {

class Choice final : public UiElement {
public:
    Choice(std::string ownerPath, std::uint32_t context);

    engine::EntityId Id() const override { return engine::EntityId(ownerPath_, context_); }
    UiElementFocusData& FocusData() override { return focus_; }
    bool IsHovered() const override { return State == 1; }

    std::uint8_t State = 0; // 0 none, 1 hover, 2 pressed
    const std::string& OwnerPath() const { return ownerPath_; }
    const std::string& UsualPath() const { return usualPath_; }
    const std::string& OverPath() const { return overPath_; }
    const std::string& LeavePath() const { return leavePath_; }
    const std::string& OverQuery() const { return overQuery_; }
    const std::string& ClickQuery() const { return clickQuery_; }
    std::uint32_t Context() const { return context_; }

private:
    std::string ownerPath_;
    std::string usualPath_, overPath_, leavePath_;
    std::string overQuery_, clickQuery_;
    std::uint32_t context_;
    UiElementFocusData focus_;
};

} // namespace kv::graphics
