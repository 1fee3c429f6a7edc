/*
 * Turns window events and one game controller into actions for the engine and SYSTEM_ variables
 * for the scripts. InputContext::Update first lets RawInput pump the window and fold the snapshot
 * into key, mouse and controller state, then tests each action against that state, and last writes
 * the script variables. The order matters, because the variables are taken from the results just
 * computed. A press is found by comparison with the previous update, so it shows for a single
 * update however long the input is held.
 */
#include "engine/input/InputContext.h"

#include <algorithm>

namespace kv::engine {

namespace {

// SDL game-controller button and axis numbers.
constexpr int ButtonA = SDL_CONTROLLER_BUTTON_A;                  // 0
constexpr int ButtonB = SDL_CONTROLLER_BUTTON_B;                  // 1
constexpr int ButtonY = SDL_CONTROLLER_BUTTON_Y;                  // 3
constexpr int ButtonStart = SDL_CONTROLLER_BUTTON_START;          // 6
constexpr int ButtonLeftShoulder = SDL_CONTROLLER_BUTTON_LEFTSHOULDER;   // 9
constexpr int ButtonRightShoulder = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER; // 10
constexpr int DpadUp = SDL_CONTROLLER_BUTTON_DPAD_UP;             // 11
constexpr int DpadDown = SDL_CONTROLLER_BUTTON_DPAD_DOWN;         // 12
constexpr int DpadLeft = SDL_CONTROLLER_BUTTON_DPAD_LEFT;         // 13
constexpr int DpadRight = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;       // 14
constexpr int AxisTriggerLeft = SDL_CONTROLLER_AXIS_TRIGGERLEFT;  // 4
constexpr int AxisTriggerRight = SDL_CONTROLLER_AXIS_TRIGGERRIGHT; // 5

void Remove(std::vector<SDL_Keycode>& keys, SDL_Keycode key) {
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
}

bool Contains(const std::vector<SDL_Keycode>& keys, SDL_Keycode key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace

// The factory is called through the member because the parameter has been moved from by then. This
// needs gamepadFactory_ to be declared before gamepad_, as members are initialised in declaration
// order.
RawInput::RawInput(GameWindow& window, GamepadFactory gamepadFactory)
    : window_(window), gamepadFactory_(std::move(gamepadFactory)), gamepad_(gamepadFactory_()) {}

RawInput::~RawInput() { Dispose(); }

// Runs again from the destructor after an explicit call, so a gamepad's Dispose has to bear being
// called twice.
void RawInput::Dispose() {
    if (gamepad_) gamepad_->Dispose();
}

void RawInput::Update() {
    const InputSnapshot& snapshot = window_.PumpEvents();
    mouseX_ = snapshot.MouseX;
    mouseY_ = snapshot.MouseY;
    wheelDelta_ = snapshot.WheelDelta;
    mouseDown_ = snapshot.MouseDown;
    // Taps last for one update, while keysDown_ carries over until the key's up event.
    keysTapped_.clear();
    for (const KeyEvent& k : snapshot.KeyEvents) {
        if (k.Down) {
            if (!Contains(keysDown_, k.Key)) keysDown_.push_back(k.Key);
            // Remembers a key that goes down and up within one snapshot: the up event takes it out
            // of keysDown_, yet IsKeyDown still reports it for this update. Repeated down events
            // add it only once.
            if (!Contains(keysTapped_, k.Key)) keysTapped_.push_back(k.Key);
        } else {
            Remove(keysDown_, k.Key);
        }
    }
    for (const SDL_Event& e : snapshot.Events) ProcessEvent(e);
}

void RawInput::ProcessEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // A NullGamepad agrees to be replaced and an SdlGamepad does not, so a second controller
        // does not take over from one in use.
        if (gamepad_->WantsReplacement(e.cdevice)) {
            gamepad_->Dispose();
            gamepad_ = gamepadFactory_();
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        // The old device is closed before the factory looks for another. The new object starts
        // without the old one's buttons and axes, so nothing stays held across the change.
        gamepad_->Dispose();
        gamepad_ = gamepadFactory_();
        break;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_CONTROLLERTOUCHPADDOWN:
    case SDL_CONTROLLERTOUCHPADMOTION:
    case SDL_CONTROLLERTOUCHPADUP:
    case SDL_CONTROLLERSENSORUPDATE:
        gamepad_->ProcessEvent(e);
        break;
    default:
        break;
    }
}

bool RawInput::IsKeyDown(SDL_Keycode key) const { return Contains(keysDown_, key) || Contains(keysTapped_, key); }

InputContext::InputContext(GameWindow& window, GamepadFactory gamepadFactory) : raw_(window, std::move(gamepadFactory)) {}

bool InputContext::IsActionDown(InputAction action) const {
    const Gamepad& pad = raw_.CurrentGamepad();
    auto activate = [&] {
        return raw_.IsMouseDown(MouseButton::Left) || raw_.IsKeyDown(SDLK_RETURN) || raw_.IsKeyDown(SDLK_KP_ENTER) ||
               pad.IsButtonDown(ButtonA);
    };
    switch (action) {
    case InputAction::Activate: return activate();
    // Advance takes in all that Activate does and adds the space bar, so a click or Enter sets
    // both actions.
    case InputAction::Advance: return activate() || raw_.IsKeyDown(SDLK_SPACE);
    case InputAction::Cancel:
        return raw_.IsMouseDown(MouseButton::Right) || raw_.IsKeyDown(SDLK_BACKSPACE) || raw_.IsKeyDown(SDLK_ESCAPE) ||
               pad.IsButtonDown(ButtonB);
    case InputAction::Left: return raw_.IsKeyDown(SDLK_LEFT) || pad.IsButtonDown(DpadLeft);
    // The wheel has no held state; a notch counts as Up, or as Down when negative, only in the
    // update whose snapshot reports it.
    case InputAction::Up: return raw_.IsKeyDown(SDLK_UP) || raw_.WheelDelta() > 0 || pad.IsButtonDown(DpadUp);
    case InputAction::Right: return raw_.IsKeyDown(SDLK_RIGHT) || pad.IsButtonDown(DpadRight);
    case InputAction::Down: return raw_.IsKeyDown(SDLK_DOWN) || raw_.WheelDelta() < 0 || pad.IsButtonDown(DpadDown);
    case InputAction::Skip: return raw_.IsKeyDown(SDLK_LCTRL) || raw_.IsKeyDown(SDLK_RCTRL);
    }
    return false;
}

void InputContext::Update(script::SystemVariableAccess& systemVariables) {
    raw_.Update();
    mouseX_ = raw_.MouseX();
    mouseY_ = raw_.MouseY();
    wheelDelta_ = raw_.WheelDelta();
    // The index is cast to the action, so the InputAction values must run from 0 without gaps.
    for (std::size_t i = 0; i < InputActionCount; ++i) {
        bool now = IsActionDown(static_cast<InputAction>(i));
        // Must be computed before held_ is overwritten: an input down for three updates gives
        // pressed true, false, false and held true, true, true.
        pressed_[i] = now && !held_[i];
        held_[i] = now;
    }

    const Gamepad& pad = raw_.CurrentGamepad();
    auto write = [&](std::string_view name, bool value) {
        // Variables the scripts have not declared are skipped.
        if (systemVariables.IsDeclared(name)) systemVariables.Set(name, script::ConstantValue::Boolean(value));
    };
    write("SYSTEM_r_button_down", IsActionHeld(InputAction::Cancel));
    write("SYSTEM_XBOX360_button_start_down", pad.IsButtonDown(ButtonStart));
    // Follows the Advance action rather than the pad alone, so the left mouse button, Enter and
    // space set it too. The start, Y and shoulder variables read the pad directly.
    write("SYSTEM_XBOX360_button_a_down", IsActionHeld(InputAction::Advance));
    write("SYSTEM_XBOX360_button_b_down", IsActionHeld(InputAction::Cancel));
    write("SYSTEM_XBOX360_button_y_down", pad.IsButtonDown(ButtonY));
    write("SYSTEM_XBOX360_button_left_down", IsActionHeld(InputAction::Left));
    write("SYSTEM_XBOX360_button_down_down", IsActionHeld(InputAction::Down));
    write("SYSTEM_XBOX360_button_right_down", IsActionHeld(InputAction::Right));
    write("SYSTEM_XBOX360_button_up_down", IsActionHeld(InputAction::Up));
    write("SYSTEM_XBOX360_button_lb_down", pad.IsButtonDown(ButtonLeftShoulder));
    write("SYSTEM_XBOX360_button_rb_down", pad.IsButtonDown(ButtonRightShoulder));
}

float InputContext::GetTriggerValue(int trigger) const {
    switch (trigger) {
    // A held arrow key counts as a fully pulled trigger and wins over the pad's analogue value;
    // trigger numbers other than 0 and 1 read as 0.
    case 0: return raw_.IsKeyDown(SDLK_LEFT) ? 1.0f : raw_.CurrentGamepad().GetAxis(AxisTriggerLeft);
    case 1: return raw_.IsKeyDown(SDLK_RIGHT) ? 1.0f : raw_.CurrentGamepad().GetAxis(AxisTriggerRight);
    default: return 0.0f;
    }
}

} // namespace kv::engine
