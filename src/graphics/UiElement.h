// The interface of interactive elements (choices and scroll bars) that the entity model needs: identity and focus.
#pragma once

#include "engine/entities/EntityId.h"

#include <array>

namespace kv::graphics {

// The focus neighbours in the order Left, Up, Right, Down; a default id means no neighbour.
struct UiElementFocusData {
    std::array<engine::EntityId, 4> Neighbours;
    friend bool operator==(const UiElementFocusData&, const UiElementFocusData&) = default;
};

class UiElement {
public:
    virtual ~UiElement() = default;
    virtual engine::EntityId Id() const = 0;
    virtual UiElementFocusData& FocusData() = 0;
    virtual bool IsHovered() const = 0;
};

} // namespace kv::graphics
