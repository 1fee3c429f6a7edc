/*
 * Reads a script of timed input, one event per line, into a list of PlayEvent in file order. A
 * line is a frame number, an action word and that action's arguments; blank lines and anything
 * after '#' are skipped. Key and button names are looked up through SDL, numbers are checked for
 * range. The first bad line throws PlayInputError with the file, the line number and the text, so
 * a caller never gets a partly read list.
 */
#include "PlayInput.h"

#include <SDL_keyboard.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace kv::tools {

namespace {

// Carriage returns are trimmed too, so files with CRLF line ends read the same.
std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The next word of `rest`, removed from it.
std::string_view Word(std::string_view& rest) {
    rest = Trim(rest);
    const std::size_t end = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, end);
    // What is left keeps its leading blanks, which the next call trims. Once nothing is left the
    // word is empty, and callers use that as the end mark.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return word;
}

bool ParseNumber(std::string_view text, double& value) {
    if (text.empty()) return false;
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    // The number must use up the whole word, so "12x" fails. Overflow gives infinity, which is
    // refused along with "nan".
    return *end == '\0' && std::isfinite(value);
}

// A design coordinate, rounded to the pixel SDL's mouse events carry.
bool ParseCoordinate(std::string_view text, int& value) {
    double v = 0;
    // The limit is checked before rounding, so the result fits an int. Halves round away from
    // zero: 12.5 gives 13 and -12.5 gives -13.
    if (!ParseNumber(text, v) || std::fabs(v) > 1'000'000) return false;
    value = static_cast<int>(std::lround(v));
    return true;
}

} // namespace

std::vector<PlayEvent> ParsePlayInput(std::istream& in, const std::string& fileName) {
    std::vector<PlayEvent> events;
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        std::string_view line(raw);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        // This always throws, and the code after each call depends on that, as it goes on without
        // checking again. The message quotes the line as written, with its comment.
        auto fail = [&](const std::string& why) {
            throw PlayInputError(fileName + ":" + std::to_string(lineNumber) + ": " + why + ": '" + std::string(Trim(raw)) +
                                 "'");
        };
        std::string_view rest = line;
        const std::string_view frameText = Word(rest);
        PlayEvent event;
        auto [end, ec] = std::from_chars(frameText.data(), frameText.data() + frameText.size(), event.Frame);
        // The end check refuses words such as "12x", where from_chars would stop at the x and
        // report success.
        if (ec != std::errc{} || end != frameText.data() + frameText.size() || event.Frame < 0)
            fail("the line does not start with a frame number");
        const std::string_view action = Word(rest);
        rest = Trim(rest);
        // The rest of the line as numbers, exactly `count` of them.
        auto numbers = [&](std::size_t count) {
            std::vector<std::string_view> words;
            // Works on a copy, so `rest` is still whole for the error messages.
            std::string_view r = rest;
            for (std::string_view w = Word(r); !w.empty(); w = Word(r)) words.push_back(w);
            if (words.size() != count) fail(std::string(action) + " takes " + std::to_string(count) + " number(s)");
            return words;
        };
        if (action == "key" || action == "down" || action == "up") {
            event.Action = action == "key" ? PlayAction::Key : action == "down" ? PlayAction::Down : PlayAction::Up;
            // Names may hold spaces ("Left Ctrl"): the rest of the line is the name.
            if (rest.empty()) fail(std::string(action) + " needs an SDL key name");
            event.Key = SDL_GetKeyFromName(std::string(rest).c_str());
            if (event.Key == SDLK_UNKNOWN) fail("unknown SDL key name '" + std::string(rest) + "'");
        } else if (action == "move" || action == "click" || action == "rclick" || action == "press" ||
                   action == "release") {
            event.Action = action == "move"     ? PlayAction::Move
                           : action == "click"  ? PlayAction::Click
                           : action == "rclick" ? PlayAction::RightClick
                           : action == "press"  ? PlayAction::Press
                                                : PlayAction::Release;
            const auto words = numbers(2);
            // Both indexes exist because numbers(2) throws for any other count.
            if (!ParseCoordinate(words[0], event.X) || !ParseCoordinate(words[1], event.Y))
                fail(std::string(action) + " takes two design coordinates X Y");
        } else if (action == "wheel") {
            event.Action = PlayAction::Wheel;
            double dy = 0;
            if (!ParseNumber(numbers(1)[0], dy) || std::fabs(dy) > 1'000'000) fail("wheel takes one number DY");
            event.WheelDelta = static_cast<float>(dy);
        } else if (action == "pad") {
            event.Action = PlayAction::Pad;
            if (rest.empty()) fail("pad needs an SDL game-controller button name");
            event.Button = SDL_GameControllerGetButtonFromString(std::string(rest).c_str());
            if (event.Button == SDL_CONTROLLER_BUTTON_INVALID)
                fail("unknown SDL game-controller button name '" + std::string(rest) + "'");
        } else if (action.empty()) {
            fail("the frame number has no action after it");
        } else {
            fail("unknown action '" + std::string(action) + "' (key, down, up, move, click, rclick, press, release, wheel or pad)");
        }
        events.push_back(event);
    }
    return events;
}

} // namespace kv::tools
