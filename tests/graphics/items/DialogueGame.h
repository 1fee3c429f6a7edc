// A whole game on the program's own services (fonts, content, render context, saves) in a temporary folder, with
// a window of a chosen size, scripted input and a manual frame clock: frames can be captured and their pixels read.
#pragma once

#include "engine/host/Program.h"
#include "engine/support/VmLoop.h"
#include "platform/imaging/PngEncoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace kv::testing {

// A solid red icon frame of 6 × 6 pixels: the wait marker, told apart from white text by its colour.
inline std::string RedIconPng() {
    std::vector<std::uint8_t> pixels(6 * 6 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 255;
        pixels[i + 3] = 255;
    }
    std::vector<std::byte> png = platform::EncodePng(6, 6, pixels, 6 * 4);
    return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

struct DialogueGame {
    TempFolder game;
    Events log;
    Events console;
    DesktopWindow inner;
    ScriptedWindow window{inner, log};
    ManualClock clock;
    std::unique_ptr<GameContext> context;
    std::int64_t frames = 0;

    // `body` follows the required variables in chapter main; `more` follows the chapter.
    DialogueGame(const std::string& body, const std::string& more = "", std::uint32_t width = 320,
                 std::uint32_t height = 120, platform::GraphicsBackend backend = platform::GraphicsBackend::OpenGL,
                 const std::function<void(DialogueGame&, StartupServices&)>& configure = {})
        : inner("DialogueGame", static_cast<int>(width), static_cast<int>(height)) {
        game.Write("content/kvs/boot.kvs", std::string("chapter main {\n") + RequiredVariables + body + "}\n" + more);
        for (const char* name : {"sys_menu", "sys_backlog", "sys_load", "sys_save"})
            game.Write(std::string("content/kvs/") + name + ".kvs", "chapter main {\n}\n");
        game.Write("content/icon/w01.png", RedIconPng());
        GameProfile profile;
        profile.Name = "Default";
        profile.ProductName = "DialogueGame";
        profile.ContentRoot = "content";
        profile.ScriptRoot = "kvs";
        profile.UseUtf8 = true;
        profile.FontFamily = "VL Gothic";
        profile.FontSize = text::PtFontSize(20 * 64);
        profile.DesignWidth = static_cast<std::int32_t>(width);
        profile.DesignHeight = static_cast<std::int32_t>(height);
        profile.IconPathPatterns.WaitLine = {"icon/w%02d.png", 1};
        StartupServices services = Program::DefaultServices(game.Path());
        services.FrameClock = &clock;
        services.CreateAudioContext = nullptr; // no sound device unless a test asks for one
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
        config.PreferredGraphicsBackend = backend;
        context = GameContext::Create(window, config, profile, services);
    }

    // One frame of `ms` milliseconds; returns the console lines it printed.
    Events Tick(double ms = 16) {
        console.clear();
        clock.AdvanceMilliseconds(ms);
        context->Tick(FrameStamp{frames++, clock.NowTicks()}, static_cast<float>(ms));
        return console;
    }

    // One frame, captured as presented.
    platform::Image Capture(double ms = 16) {
        context->Swapchain().CaptureNextPresent();
        Tick(ms);
        const std::optional<platform::Image>& frame = context->Swapchain().CapturedFrame();
        if (!frame) throw std::runtime_error("no frame was captured");
        return *frame;
    }

    void Advance() { window.Tap({SDLK_SPACE}); }
};

// Pixels whose red, green and blue are all bright: white text.
inline bool IsInk(std::uint32_t rgba) { return (rgba >> 24) > 0x80 && ((rgba >> 16) & 0xFF) > 0x80 && ((rgba >> 8) & 0xFF) > 0x80; }
// Bright red without green: the icon.
inline bool IsIcon(std::uint32_t rgba) { return (rgba >> 24) > 0xC0 && ((rgba >> 16) & 0xFF) < 0x40; }

struct PixelCount {
    std::uint32_t Inside = 0;
    std::uint32_t Outside = 0;
};

// Pixels passing `test` inside and outside the rectangle [x0, x1) × [y0, y1).
template <typename Test>
PixelCount CountPixels(const platform::Image& frame, Test test, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                       std::uint32_t y1) {
    PixelCount count;
    for (std::uint32_t y = 0; y < frame.Height; ++y)
        for (std::uint32_t x = 0; x < frame.Width; ++x)
            if (test(frame.PixelAt(x, y))) ++((x >= x0 && x < x1 && y >= y0 && y < y1) ? count.Inside : count.Outside);
    return count;
}

// Writes the frame as a PNG into the test's output folder (build/test-captures) for looking at.
inline void WriteCapture(const platform::Image& frame, const std::string& name) {
    std::filesystem::create_directories("test-captures");
    std::vector<std::byte> png = platform::EncodePng(frame.Width, frame.Height, frame.Pixels, frame.Width * 4);
    std::ofstream out("test-captures/" + name + ".png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

} // namespace kv::testing
