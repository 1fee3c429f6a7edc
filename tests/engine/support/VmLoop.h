// The main loop over the real script machine: scripts compiled from a temporary game folder, a real window whose
// input the test sets, and a manual frame clock.
#pragma once

#include "engine/host/GameContext.h"
#include "engine/host/ScriptBuildCache.h"
#include "engine/process/VmScriptMachine.h"
#include "engine/window/DesktopWindow.h"
#include "support/GameScripts.h"
#include "support/TempFolder.h"

#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace kv::testing {

using Events = std::vector<std::string>;
using namespace kv::engine;

// A real window for the device, with input and existence set by the test.
class ScriptedWindow final : public GameWindow {
public:
    ScriptedWindow(DesktopWindow& inner, Events& log) : inner_(inner), log_(log) {}
    bool Exists() const override { return exists; }
    platform::SwapchainSource SwapchainSource() const override { return inner_.SwapchainSource(); }
    const InputSnapshot& PumpEvents() override {
        current_ = next;
        next = InputSnapshot{};
        if (onPump) onPump();
        return current_;
    }
    void SetMousePosition(float, float) override {}
    void SetCursor(CursorKind kind) override { log_.push_back("cursor " + std::to_string(static_cast<int>(kind))); }

    // Keys pressed (and released) within the next frame.
    void Tap(std::initializer_list<SDL_Keycode> keys) {
        for (SDL_Keycode k : keys) next.KeyEvents.push_back({k, true});
        for (SDL_Keycode k : keys) next.KeyEvents.push_back({k, false});
    }

    bool exists = true;
    InputSnapshot next;
    std::function<void()> onPump;

private:
    DesktopWindow& inner_;
    Events& log_;
    InputSnapshot current_;
};

// The loop over the real machine and compiled scripts, on a manual clock.
struct VmLoop {
    TempFolder game;
    Events log;
    Events console;
    DesktopWindow inner{"VmLoop", 96, 64};
    ScriptedWindow window{inner, log};
    ManualClock clock;
    std::unique_ptr<GameContext> context;
    std::int64_t frames = 0;

    // `more` follows the main chapter in the startup script (further chapters and functions).
    // `configure` may add services before the context is built.
    // `setup` may change the profile and settings (design size, backend) first.
    VmLoop(const std::string& mainBody, const std::string& menuBody, const std::string& more = "",
           const std::function<void(VmLoop&, StartupServices&)>& configure = {},
           const std::function<void(GameProfile&, Config&)>& setup = {}) {
        game.Write("content/kvs/boot.kvs",
                   std::string("chapter main {\n") + RequiredVariables + mainBody + "}\n" + more);
        game.Write("content/kvs/sys_menu.kvs", "chapter main {\n" + menuBody + "}\n");
        for (const char* name : {"sys_backlog", "sys_load", "sys_save"})
            game.Write(std::string("content/kvs/") + name + ".kvs", "chapter main {\n}\n");
        GameProfile profile;
        profile.ContentRoot = "content";
        profile.ScriptRoot = "kvs";
        profile.UseUtf8 = true;
        StartupServices services;
        services.FrameClock = &clock;
        services.LoadStartupScript = [this](const GameProfile& p, const LoadedFonts& fonts, Logger& logger) {
            ScriptMachineFactory factory = [this](const std::filesystem::path& modules,
                                                  const std::filesystem::path& globals) {
                auto machine = std::make_shared<VmScriptMachine>(modules, globals, clock);
                machine->VM().SetConsole([this](std::string_view line) { console.emplace_back(line); });
                return machine;
            };
            return ScriptBuildCache::LoadStartupScript(p, fonts, logger, factory, std::cerr, game.Path());
        };
        if (configure) configure(*this, services);
        Config config;
        config.PreferredGraphicsBackend = platform::GraphicsBackend::OpenGL;
        if (setup) setup(profile, config);
        context = GameContext::Create(window, config, profile, services);
    }

    // One frame of `ms` milliseconds; returns the console lines it printed.
    Events Tick(double ms = 16) {
        console.clear();
        clock.AdvanceMilliseconds(ms);
        context->Tick(FrameStamp{frames++, clock.NowTicks()}, static_cast<float>(ms));
        return console;
    }
};

} // namespace kv::testing
