/*
 * Opens the first attached game controller that SDL accepts and follows it by events. ProcessEvent
 * stores button and axis values, and the getters answer from that store, so a control reads as
 * released or centred until its first event.
 */
#include "engine/input/Gamepad.h"

#include <SDL.h>

#include <algorithm>

namespace kv::engine {

std::unique_ptr<Gamepad> Gamepad::Create() {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) {
        int count = SDL_NumJoysticks();
        for (int i = 0; i < count; ++i) {
            if (!SDL_IsGameController(i)) continue;
            if (SDL_GameController* controller = SDL_GameControllerOpen(i))
                return std::make_unique<SdlGamepad>(controller);
        }
    }
    return std::make_unique<NullGamepad>();
}

// Opening takes a device index, but events carry the instance id, so it is kept for matching them.
SdlGamepad::SdlGamepad(SDL_GameController* controller)
    : controller_(controller), instanceId_(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))) {}

SdlGamepad::~SdlGamepad() { Dispose(); }

void SdlGamepad::Dispose() {
    if (controller_) SDL_GameControllerClose(controller_);
    // Cleared so that the destructor does not close the controller again after an explicit
    // Dispose.
    controller_ = nullptr;
}

// The clamp matters at the low end: -32768 / 32767 is slightly below -1.
float SdlGamepad::NormalizeAxis(int value) { return std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f); }

float SdlGamepad::GetAxis(int axis) const {
    return axis >= 0 && axis < AxisCount ? axes_[static_cast<std::size_t>(axis)] : 0.0f;
}

bool SdlGamepad::IsButtonDown(int button) const {
    return button >= 0 && button < ButtonCount && buttons_[static_cast<std::size_t>(button)];
}

void SdlGamepad::ProcessEvent(const SDL_Event& e) {
    // Indices come from the device: SDL reports more buttons (paddles, touchpad) than we keep, so bound them.
    switch (e.type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.which == instanceId_ && e.cbutton.button < ButtonCount)
            buttons_[e.cbutton.button] = e.type == SDL_CONTROLLERBUTTONDOWN;
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.which == instanceId_ && e.caxis.axis < AxisCount) axes_[e.caxis.axis] = NormalizeAxis(e.caxis.value);
        break;
    default:
        break;
    }
}

} // namespace kv::engine
