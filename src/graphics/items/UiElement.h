// Interactive elements (choices and scroll bars): identity, focus neighbours, and the mouse handling that the select
// statement and the frame ask of them.
#pragma once

#include "common/Vector.h"
#include "engine/entities/EntityId.h"

#include <array>

namespace kv::engine {
class World;
}

namespace kv::graphics {

class RenderContext;
class RenderItem2D;

// The focus neighbours in the order Left, Up, Right, Down; a default id means no neighbour.
struct UiElementFocusData {
    std::array<engine::EntityId, 4> Neighbours;
    friend bool operator==(const UiElementFocusData&, const UiElementFocusData&) = default;
};

// What an element sees of the game while it handles events: the World of the active process, the renderer for hit
// tests, and the mouse.
class UiContext {
public:
    virtual ~UiContext() = default;
    virtual engine::World& ActiveWorld() = 0;
    // None before rendering exists; nothing is hit then.
    virtual RenderContext* Render() = 0;
    virtual Vector2 MousePosition() const = 0;
    virtual bool IsLeftButtonDown() const = 0;
    virtual void SetMousePosition(float x, float y) = 0;
};

class UiElement {
public:
    virtual ~UiElement() = default;
    virtual engine::EntityId Id() const = 0;
    virtual UiElementFocusData& FocusData() = 0;
    virtual bool IsHovered() const = 0;
    // Follows the mouse; true when the element was chosen (a choice clicked, a scroll bar dragged).
    virtual bool HandleEvents(UiContext& context) = 0;

    // Directions are 0 left, 1 up, 2 right, 3 down; another value is unreachable.
    const engine::EntityId& GetNextFocus(int direction);
    // Another direction changes nothing.
    void SetNextFocus(int direction, engine::EntityId id);
    // Moves the mouse to the centre of the element's item, when it has one.
    void Focus(UiContext& context);

protected:
    // The flat item the element occupies on screen: the element itself when it is one.
    virtual RenderItem2D* FocusItem(UiContext& context);
};

} // namespace kv::graphics
