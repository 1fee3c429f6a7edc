// The window as the engine sees it: existence, the swapchain source, event pumping into an input snapshot,
// mouse warping and the cursor.
#pragma once

#include "platform/gpu/GraphicsDevice.h"

#include <SDL_events.h>
#include <SDL_keycode.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv::engine {

enum class CursorKind : std::uint8_t { Arrow = 0, Hand = 1, Wait = 2 };

enum class MouseButton : std::uint8_t {
    Left, Middle, Right, Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button8, Button9, LastButton,
};
inline constexpr std::size_t MouseButtonCount = 13;

struct KeyEvent {
    SDL_Keycode Key = SDLK_UNKNOWN;
    bool Down = false;
};

// What one pump of the window's events saw.
struct InputSnapshot {
    // Every SDL event of the pump, in order.
    std::vector<SDL_Event> Events;
    std::vector<KeyEvent> KeyEvents;
    // A button pressed at any moment of the pump counts as down, so a quick click between two frames is not lost.
    std::array<bool, MouseButtonCount> MouseDown{};
    float MouseX = 0;
    float MouseY = 0;
    float WheelDelta = 0;

    bool IsMouseDown(MouseButton button) const { return MouseDown[static_cast<std::size_t>(button)]; }
};

class GameWindow {
public:
    virtual ~GameWindow() = default;
    virtual bool Exists() const = 0;
    virtual platform::SwapchainSource SwapchainSource() const = 0;
    virtual const InputSnapshot& PumpEvents() = 0;
    virtual void SetMousePosition(float x, float y) = 0;
    virtual void SetCursor(CursorKind kind) = 0;
    // Whether a close request or a quit (SIGINT and SIGTERM arrive as one) is waiting, left in the queue for the
    // next pump: asked while a frame's scripts run, so that a frame that never ends can still be closed.
    virtual bool CloseRequested() { return false; }
    // The refresh rate of the display mode the window is on, in Hz; 0 when unknown.
    virtual double RefreshRate() const { return 0; }
    // True once after the pumps since the last call saw the window's picture lost or resized (shown, exposed,
    // restored, resized): the next frame is drawn even if nothing in it changed.
    virtual bool TakeRedrawRequest() { return false; }

    // Notifications; the engine itself does not react to them.
    std::function<void()> Resized;
    std::function<void()> Closed;
};

} // namespace kv::engine
