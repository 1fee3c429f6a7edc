// kvplay: runs a game folder headless, as kvengine would, on a manual clock; feeds scripted input and writes the
// presented frames asked for as PNG files.
#include "PlayInput.h"

#include "common/Clock.h"
#include "engine/host/Program.h"
#include "engine/input/Gamepad.h"
#include "media/AudioContext.h"
#include "platform/imaging/PngEncoder.h"

#include <SDL.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace kv;
using namespace kv::engine;
namespace fs = std::filesystem;

constexpr const char* Usage =
    "usage: kvplay [--frames N] [--frame-ms MS] [--input FILE] [--capture FRAME=PATH.png]... GAME_DIR\n";

struct Options {
    std::int64_t Frames = 600;
    double FrameMilliseconds = 16;
    std::optional<fs::path> InputFile;
    std::multimap<std::int64_t, fs::path> Captures;
    fs::path GameDir;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::cerr << "kvplay: " << message << '\n' << Usage;
    std::exit(2);
}

std::optional<std::int64_t> ParseCount(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    std::optional<fs::path> game;
    auto value = [&](int& i, const char* name) -> std::string {
        if (i + 1 >= argc) UsageError(std::string(name) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames") {
            const std::string text = value(i, "--frames");
            auto n = ParseCount(text);
            if (!n) UsageError("--frames takes a whole number of frames, not '" + text + "'");
            options.Frames = *n;
        } else if (arg == "--frame-ms") {
            const std::string text = value(i, "--frame-ms");
            char* end = nullptr;
            errno = 0;
            const double ms = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(ms) || ms < 0 || ms > 3'600'000)
                UsageError("--frame-ms takes milliseconds from 0 to 3600000, not '" + text + "'");
            options.FrameMilliseconds = ms;
        } else if (arg == "--input") {
            options.InputFile = fs::absolute(value(i, "--input"));
        } else if (arg == "--capture") {
            const std::string text = value(i, "--capture");
            const std::size_t eq = text.find('=');
            auto frame = eq == std::string::npos ? std::nullopt : ParseCount(std::string_view(text).substr(0, eq));
            if (!frame || eq + 1 >= text.size()) UsageError("--capture takes FRAME=PATH.png, not '" + text + "'");
            options.Captures.emplace(*frame, fs::absolute(text.substr(eq + 1)));
        } else if (arg == "-h" || arg == "--help") {
            std::cout << Usage;
            std::exit(0);
        } else if (arg.starts_with("--")) {
            UsageError("unknown option '" + arg + "'");
        } else if (game) {
            UsageError("only one game folder may be given");
        } else {
            game = arg;
        }
    }
    if (!game) UsageError("no game folder given");
    options.GameDir = *game;
    return options;
}

// On a real display the input script is the only input: the display's pointer and keyboard are shared with the user,
// other windows and other runs, and a pointer left resting on a choice would hover it. Events that kvplay pushes
// pass; device input that the display delivers is dropped.
thread_local bool injecting = false;

bool IsDeviceInput(std::uint32_t type) {
    // Keyboard and text (but not a changed key map), mouse, joysticks and controllers, touch and gestures.
    return type >= SDL_KEYDOWN && type < SDL_CLIPBOARDUPDATE && type != SDL_KEYMAPCHANGED;
}

int ScriptedInputOnly(void*, SDL_Event* e) { return injecting || !IsDeviceInput(e->type) ? 1 : 0; }

// The controller the input script presses: a button pressed at a frame is held through that frame's input only.
struct PadState {
    std::array<bool, SDL_CONTROLLER_BUTTON_MAX> Buttons{};
};

class ScriptedGamepad final : public Gamepad {
public:
    explicit ScriptedGamepad(std::shared_ptr<PadState> state) : state_(std::move(state)) {}
    bool WantsReplacement(const SDL_ControllerDeviceEvent&) const override { return false; }
    float GetAxis(int) const override { return 0; }
    bool IsButtonDown(int button) const override {
        return button >= 0 && button < static_cast<int>(state_->Buttons.size()) && state_->Buttons[button];
    }
    void Dispose() override {}

private:
    std::shared_ptr<PadState> state_;
};

class PlayHooks final : public FrameHooks {
public:
    PlayHooks(const Options& options, std::vector<tools::PlayEvent> events, std::shared_ptr<PadState> pad,
              ManualClock& clock, std::uint32_t windowId)
        : options_(options), pad_(std::move(pad)), clock_(clock), windowId_(windowId) {
        for (tools::PlayEvent& e : events) events_.emplace(e.Frame, std::move(e));
    }

    void BeforeFrame(GameContext& context, std::int64_t frameId) override {
        clock_.AdvanceMilliseconds(options_.FrameMilliseconds);
        pad_->Buttons.fill(false);
        auto [first, last] = events_.equal_range(frameId);
        for (auto it = first; it != last; ++it) Apply(it->second);
        if (options_.Captures.contains(frameId)) context.Swapchain().CaptureNextPresent();
    }

    void AfterFrame(GameContext& context, std::int64_t frameId, bool presented) override {
        auto [first, last] = options_.Captures.equal_range(frameId);
        if (first != last && presented && context.Swapchain().CapturedFrame()) {
            const platform::Image& frame = *context.Swapchain().CapturedFrame();
            for (auto it = first; it != last; ++it) Write(frame, context.Profile(), frameId, it->second);
        }
        std::cout.flush();
        if (frameId + 1 >= options_.Frames) context.RequestExit();
    }

    // Every capture of a frame that was not presented, reported; false when there was one.
    bool ReportMissing(std::ostream& out) const {
        bool ok = true;
        for (const auto& [frame, path] : options_.Captures)
            if (!written_.contains({frame, path.string()})) {
                out << "kvplay: frame " << frame << " was never presented; no capture written to " << path.string()
                    << '\n';
                ok = false;
            }
        return ok;
    }
    bool WriteFailed() const { return writeFailed_; }

    // The engine's own mouse warps (focus moves) move the scripted pointer, as the offscreen driver's warp does.
    void WarpMouse(int x, int y) { Motion(x, y); }

private:
    void Push(SDL_Event& e) {
        injecting = true;
        const int pushed = SDL_PushEvent(&e);
        injecting = false;
        if (pushed < 0) std::cerr << "kvplay: an input event was dropped: " << SDL_GetError() << '\n';
    }

    void Key(SDL_Keycode key, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = windowId_;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        Push(e);
    }

    void Motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = windowId_;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }

    void Button(std::uint8_t button, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = windowId_;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }

    void Apply(const tools::PlayEvent& event) {
        using A = tools::PlayAction;
        switch (event.Action) {
        case A::Key:
            Key(event.Key, true);
            Key(event.Key, false);
            break;
        case A::Down: Key(event.Key, true); break;
        case A::Up: Key(event.Key, false); break;
        case A::Move: Motion(event.X, event.Y); break;
        case A::Click:
        case A::RightClick: {
            const std::uint8_t button = event.Action == A::Click ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
            Motion(event.X, event.Y);
            Button(button, true, event.X, event.Y);
            Button(button, false, event.X, event.Y);
            break;
        }
        case A::Press:
        case A::Release: // the left button held from one frame to a later one: drags
            Motion(event.X, event.Y);
            Button(SDL_BUTTON_LEFT, event.Action == A::Press, event.X, event.Y);
            break;
        case A::Wheel: {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.windowID = windowId_;
            e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            e.wheel.preciseY = event.WheelDelta;
            e.wheel.y = static_cast<Sint32>(std::lround(event.WheelDelta));
            Push(e);
            break;
        }
        case A::Pad: pad_->Buttons[static_cast<std::size_t>(event.Button)] = true; break;
        }
    }

    void Write(const platform::Image& frame, const GameProfile& profile, std::int64_t frameId, const fs::path& path) {
        // A presented picture is opaque: what the window shows has no alpha.
        platform::RgbaImage image{frame.Width, frame.Height, frame.Pixels};
        for (std::size_t i = 3; i < image.Pixels.size(); i += 4) image.Pixels[i] = 255;
        if (static_cast<std::int64_t>(frame.Width) != profile.DesignWidth ||
            static_cast<std::int64_t>(frame.Height) != profile.DesignHeight)
            std::cerr << "kvplay: frame " << frameId << " was presented at " << frame.Width << " x " << frame.Height
                      << ", not the design size " << profile.DesignWidth << " x " << profile.DesignHeight << '\n';
        const std::vector<std::byte> png = platform::EncodePng(image);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        out.close();
        if (!out) {
            std::cerr << "kvplay: could not write the capture of frame " << frameId << " to " << path.string() << ": "
                      << std::strerror(errno) << '\n';
            writeFailed_ = true;
            return;
        }
        written_.emplace(frameId, path.string());
    }

    const Options& options_;
    std::multimap<std::int64_t, tools::PlayEvent> events_;
    std::shared_ptr<PadState> pad_;
    ManualClock& clock_;
    std::uint32_t windowId_;
    std::set<std::pair<std::int64_t, std::string>> written_;
    bool writeFailed_ = false;
};

int Play(const Options& options) {
    // Headless unless the caller chose the drivers.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Key and controller names resolve through SDL's tables, which its video and controller subsystems fill.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::cerr << "kvplay: SDL could not start: " << SDL_GetError() << '\n';
        return 1;
    }
    SDL_SetEventFilter(&ScriptedInputOnly, nullptr);
    std::vector<tools::PlayEvent> events;
    if (options.InputFile) {
        std::ifstream in(*options.InputFile, std::ios::binary);
        if (!in) {
            std::cerr << "kvplay: cannot read the input file " << options.InputFile->string() << '\n';
            return 1;
        }
        try {
            events = tools::ParsePlayInput(in, options.InputFile->filename().string());
        } catch (const tools::PlayInputError& e) {
            std::cerr << "kvplay: " << e.what() << '\n';
            return 1;
        }
    }

    // The game runs with its folder as the working directory, as kvengine does.
    std::error_code ec;
    fs::current_path(options.GameDir, ec);
    if (ec) {
        std::cerr << "kvplay: cannot enter the game folder " << options.GameDir.string() << ": " << ec.message() << '\n';
        return 1;
    }

    ManualClock clock;
    auto pad = std::make_shared<PadState>();
    StartupServices services = Program::DefaultServices(".", &clock);
    services.FrameClock = &clock;
    services.RandomSeed = 0; // the same game and input give the same run
    // Frames here follow the manual clock, not the wall: sounds without output end as soon as they are decoded, as
    // before, so no run depends on how fast the machine is.
    services.CreateAudioContext = [](AudioBackend backend, Logger&) {
        return std::make_shared<media::AudioContext>(media::AudioContext::CreateDevice(backend, media::AudioParameters{}),
                                                     1);
    };
    services.CreateGamepad = [pad] { return std::make_unique<ScriptedGamepad>(pad); };

    std::unique_ptr<StartedGame> game;
    try {
        game = Program::StartUp(".", std::move(services));
    } catch (const std::exception& e) {
        Program::ReportStartUpError(std::cerr, e);
        return 1;
    }
    GameContext& context = *game->Context;
    PlayHooks hooks(options, std::move(events), pad, clock, SDL_GetWindowID(game->Window->Handle()));
    game->Window->WarpMouse = [&hooks](int x, int y) { hooks.WarpMouse(x, y); };
    context.SetFrameHooks(&hooks);
    context.SetFinishLoadsBeforeFrames(true);
    context.SetFramePacing(false); // the clock is ours: frames follow each other at once
    if (options.Frames == 0) context.RequestExit();

    int status = 0;
    try {
        context.Run(false).get();
    } catch (const std::exception& e) {
        std::cout.flush(); // the script's console lines come first
        Program::ReportError(std::cerr, e, context.ScriptStackTrace());
        status = 1;
    }
    if (!hooks.ReportMissing(std::cerr) || hooks.WriteFailed()) status = 1;
    (void)game.release(); // as kvengine: the engine's threads may still run, so nothing is torn down
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const int status = Play(options);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
