// Keyboard, mouse, wheel and controller state turned into eight input actions once per frame, and the SYSTEM_*
// input variables the scripts read.
#pragma once

#include "engine/input/Gamepad.h"
#include "engine/window/GameWindow.h"
#include "script/vm/SystemVariableAccess.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kv::engine {

enum class InputAction : std::uint8_t {
    Activate = 0, Advance = 1, Cancel = 2, Left = 3, Up = 4, Right = 5, Down = 6, Skip = 7,
};
inline constexpr std::size_t InputActionCount = 8;

using GamepadFactory = std::function<std::unique_ptr<Gamepad>()>;

// The raw state of one snapshot: keys down, mouse buttons, position and wheel, and the current gamepad.
class RawInput {
public:
    RawInput(GameWindow& window, GamepadFactory gamepadFactory);
    ~RawInput();
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    void Update();
    void ProcessEvent(const SDL_Event& e);
    void Dispose();

    // Down now, or pressed at some moment since the previous update (a tap between two frames still counts once).
    bool IsKeyDown(SDL_Keycode key) const;
    bool IsMouseDown(MouseButton button) const { return mouseDown_[static_cast<std::size_t>(button)]; }
    const Gamepad& CurrentGamepad() const { return *gamepad_; }
    float MouseX() const { return mouseX_; }
    float MouseY() const { return mouseY_; }
    float WheelDelta() const { return wheelDelta_; }

private:
    GameWindow& window_;
    GamepadFactory gamepadFactory_;
    std::unique_ptr<Gamepad> gamepad_;
    std::vector<SDL_Keycode> keysDown_;
    std::vector<SDL_Keycode> keysTapped_;
    std::array<bool, MouseButtonCount> mouseDown_{};
    float mouseX_ = 0, mouseY_ = 0, wheelDelta_ = 0;
};

class InputContext {
public:
    explicit InputContext(GameWindow& window, GamepadFactory gamepadFactory = &Gamepad::Create);

    void Update(script::SystemVariableAccess& systemVariables);
    // The raw state of the action in the last snapshot.
    bool IsActionDown(InputAction action) const;
    // Held after the last update.
    bool IsActionHeld(InputAction action) const { return held_[Index(action)]; }
    // Down in the last update and not in the one before.
    bool WasActionPressed(InputAction action) const { return pressed_[Index(action)]; }
    float GetTriggerValue(int trigger) const;
    float MouseX() const { return mouseX_; }
    float MouseY() const { return mouseY_; }
    float WheelDelta() const { return wheelDelta_; }
    const RawInput& Raw() const { return raw_; }
    void Dispose() { raw_.Dispose(); }

private:
    static std::size_t Index(InputAction a) { return static_cast<std::size_t>(a); }

    RawInput raw_;
    std::array<bool, InputActionCount> held_{};
    std::array<bool, InputActionCount> pressed_{};
    float mouseX_ = 0, mouseY_ = 0, wheelDelta_ = 0;
};

} // namespace kv::engine
