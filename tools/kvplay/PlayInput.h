// The input script of kvplay: one event a line, "FRAME ACTION ARGS", '#' starting a comment.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::tools {

enum class PlayAction : std::uint8_t { Key, Down, Up, Move, Click, RightClick, Wheel, Pad, Press, Release };

struct PlayEvent {
    std::int64_t Frame = 0;
    PlayAction Action = PlayAction::Key;
    SDL_Keycode Key = SDLK_UNKNOWN;                                   // key, down, up
    int X = 0, Y = 0;                                                 // move, click, rclick, press, release
    float WheelDelta = 0;                                             // wheel
    SDL_GameControllerButton Button = SDL_CONTROLLER_BUTTON_INVALID; // pad
};

// A malformed line: the message names the file, the line number and the line.
class PlayInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Key and button names resolve through SDL, whose video subsystem must be started.
std::vector<PlayEvent> ParsePlayInput(std::istream& in, const std::string& fileName);

} // namespace kv::tools
