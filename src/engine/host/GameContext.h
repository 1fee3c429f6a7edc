// The engine host for one window: builds every service at start-up and runs the main loop on the game thread.
#pragma once

#include "common/Clock.h"
#include "common/logging/LogEventRecorder.h"
#include "common/logging/Logger.h"
#include "engine/host/FrameStamp.h"
#include "engine/host/StartupServices.h"
#include "engine/input/InputContext.h"
#include "engine/settings/Config.h"
#include "engine/settings/GameProfile.h"
#include "engine/window/GameWindow.h"
#include "platform/gpu/GraphicsDevice.h"

#include <filesystem>
#include <future>
#include <memory>
#include <stop_token>
#include <vector>

namespace kv::engine {

class GameContext {
public:
    // Builds the services in start-up order; the slow ones run on pool threads while this thread creates the device.
    // Runs and blocks on the calling thread, which becomes the game thread (it owns the GL context).
    static std::unique_ptr<GameContext> Create(GameWindow& window, const Config& config, const GameProfile& profile,
                                               StartupServices services = {});

    // false: runs the main loop here and returns a finished future; true: runs it on a thread of its own.
    std::future<void> Run(bool onOwnThread);
    void MainLoop();
    void Tick(const FrameStamp& stamp, float deltaMilliseconds);

    // The backend a setting resolves to: the preferred one when this build has it, else the platform default.
    static platform::GraphicsBackend ResolveGraphicsBackend(std::optional<platform::GraphicsBackend> preferred);
    static std::unique_ptr<platform::GraphicsDevice> CreateGraphicsDevice(GameWindow& window, const Config& config,
                                                                        const GameProfile& profile);
    // The font files start-up adds: the system font, then every file directly in "Fonts" of the game folder.
    static std::vector<std::filesystem::path> FontFiles(const std::filesystem::path& gameFolder);
    static std::pair<std::shared_ptr<Logger>, std::shared_ptr<LogEventRecorder>> CreateLogger();

    // Ends the main loop at its next test.
    void RequestExit() { exit_.request_stop(); }
    std::stop_token ExitToken() const { return exit_.get_token(); }

    GameWindow& Window() { return window_; }
    const GameProfile& Profile() const { return profile_; }
    const kv::engine::Config& Settings() const { return config_; }
    kv::Logger& GameLogger() { return *logger_; }
    const LogEventRecorder& LogRecorder() const { return *recorder_; }
    platform::GraphicsDevice& Device() { return *device_; }
    platform::Swapchain& Swapchain() { return *swapchain_; }
    kv::engine::InputContext& Input() { return *input_; }
    const FrameStamp& CurrentFrame() const { return frameStamp_; }
    std::uint32_t RandomSeed() const { return randomSeed_; }

    // Services of later layers; empty until those layers provide their builders.
    media::AudioContext* Audio() const { return audio_.get(); }
    const LoadedFonts& Fonts() const { return fonts_; }
    const LoadedScripts& Scripts() const { return scripts_; }
    content::ContentManager* Content() const { return content_.get(); }
    GameSaveManager* SaveManager() const { return saveManager_.get(); }
    graphics::RenderContext* Render() const { return render_.get(); }

    struct Parts;
    explicit GameContext(Parts parts);

private:
    std::shared_ptr<kv::Logger> logger_;
    std::shared_ptr<LogEventRecorder> recorder_;
    GameWindow& window_;
    GameProfile profile_;
    kv::engine::Config config_;
    std::unique_ptr<platform::GraphicsDevice> device_;
    platform::Swapchain* swapchain_;
    std::shared_ptr<media::AudioContext> audio_;
    LoadedFonts fonts_;
    LoadedScripts scripts_;
    std::shared_ptr<content::ContentManager> content_;
    std::unique_ptr<kv::engine::InputContext> input_;
    std::shared_ptr<GameSaveManager> saveManager_;
    std::shared_ptr<graphics::RenderContext> render_;
    std::unique_ptr<script::SystemVariableAccess> noSystemVariables_;
    std::unique_ptr<platform::CommandList> frameCommands_;
    Stopwatch frameClock_;
    std::stop_source exit_;
    std::int64_t frameCounter_ = 0;
    std::int64_t previousElapsed_ = 0;
    FrameStamp frameStamp_;
    bool frameBegun_ = false;
    std::uint32_t randomSeed_ = 0;
};

struct GameContext::Parts {
    std::shared_ptr<kv::Logger> Logger;
    std::shared_ptr<LogEventRecorder> Recorder;
    GameWindow& Window;
    GameProfile Profile;
    kv::engine::Config Config;
    std::unique_ptr<platform::GraphicsDevice> Device;
    platform::Swapchain* Swapchain = nullptr;
    std::shared_ptr<media::AudioContext> Audio;
    LoadedFonts Fonts;
    LoadedScripts Scripts;
    std::shared_ptr<content::ContentManager> Content;
    std::unique_ptr<kv::engine::InputContext> Input;
    std::shared_ptr<GameSaveManager> SaveManager;
    std::shared_ptr<graphics::RenderContext> Render;
    std::uint32_t RandomSeed = 0;
};

} // namespace kv::engine
