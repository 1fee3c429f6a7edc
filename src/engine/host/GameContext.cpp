#include "engine/host/GameContext.h"

#include "common/ThrowHelper.h"
#include "common/logging/LoggerConfiguration.h"
#include "engine/builtins/Builtins.h"
#include "engine/host/RenderContextFrames.h"
#include "content/ContentManager.h"
#include "engine/save/GameSaveManager.h"
#include "engine/save/RenderSaveGraphics.h"
#include "engine/process/GameProcess.h"
#include "engine/process/ScriptMachine.h"
#include "engine/process/VmScriptMachine.h"
#include "text/Backlog.h"
#include "engine/host/MediaVoiceOutput.h"
#include "platform/async/ThreadPool.h"
#include "platform/gpu/GlGraphicsDevice.h"
#include "platform/gpu/VkGraphicsDevice.h"

#include <SDL_thread.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace kv::engine {

using platform::GraphicsBackend;

namespace {

// Warning level; the start-up event id.
constexpr std::int32_t VulkanFallbackLevel = 3;
constexpr std::int32_t VulkanFallbackEventId = 1;

} // namespace

std::pair<std::shared_ptr<Logger>, std::shared_ptr<LogEventRecorder>> GameContext::CreateLogger() {
    auto recorder = std::make_shared<LogEventRecorder>();
    LoggerConfiguration configuration;
    configuration.AddSink(recorder);
    return {std::make_shared<kv::Logger>(configuration.CreateLogger()), recorder};
}

std::vector<std::filesystem::path> GameContext::FontFiles(const std::filesystem::path& gameFolder) {
    // The system font lives under the Windows folder, which this platform does not have: the bare relative text then.
    std::vector<std::filesystem::path> files{std::filesystem::path("\\Fonts\\msgothic.ttc")};
    std::error_code ec;
    std::filesystem::path fonts = gameFolder / "Fonts";
    if (!std::filesystem::is_directory(fonts, ec)) return files;
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(fonts))
        if (entry.is_regular_file()) found.push_back(entry.path());
    std::sort(found.begin(), found.end()); // directory order is arbitrary; keep loading deterministic
    files.insert(files.end(), found.begin(), found.end());
    return files;
}

GraphicsBackend GameContext::ResolveGraphicsBackend(std::optional<GraphicsBackend> preferred) {
    if (preferred && platform::IsBackendSupported(*preferred)) return *preferred;
    return platform::PlatformDefaultBackend();
}

std::unique_ptr<platform::GraphicsDevice> GameContext::CreateGraphicsDevice(GameWindow& window, const kv::engine::Config& config,
                                                                         const GameProfile& profile, Logger* logger) {
    platform::GraphicsDeviceOptions options;
    options.Debug = false;
    options.HasMainSwapchain = true;
    options.SwapchainDepthFormat = std::nullopt;
    options.SyncToVerticalBlank = config.EnableVSync;
    options.BindingModel = platform::ResourceBindingModel::Default;
    options.PreferDepthRangeZeroToOne = false;
    options.PreferStandardClipSpaceYDirection = true;
    options.SwapchainSrgbFormat = false;

    platform::SwapchainDescription description;
    description.Source = window.SwapchainSource();
    description.Width = static_cast<std::uint32_t>(profile.DesignWidth);
    description.Height = static_cast<std::uint32_t>(profile.DesignHeight);
    description.DepthFormat = std::nullopt;
    description.SyncToVerticalBlank = config.EnableVSync;
    description.ColorSrgb = false;

    GraphicsBackend backend = ResolveGraphicsBackend(config.PreferredGraphicsBackend);
    // Vulkan, asked for or the default, falls back to OpenGL where no Vulkan device can be made, and says why.
    bool wantsVulkan = !config.PreferredGraphicsBackend || *config.PreferredGraphicsBackend == GraphicsBackend::Vulkan ||
                       !platform::IsBackendSupported(*config.PreferredGraphicsBackend);
    std::string reason;
    if (backend == GraphicsBackend::Vulkan) {
        try {
            return platform::CreateVkGraphicsDevice(options, description);
        } catch (const std::exception& e) {
            reason = e.what();
        }
        backend = GraphicsBackend::OpenGL;
    } else if (wantsVulkan) {
        platform::IsVulkanAvailable(&reason);
    }
    if (wantsVulkan && backend == GraphicsBackend::OpenGL) {
        while (!reason.empty() && reason.back() == '.') reason.pop_back();
        std::string line = "Vulkan is not available (" + reason + "); drawing with OpenGL.";
        if (logger && logger->IsEnabled(VulkanFallbackLevel)) logger->Log(line, VulkanFallbackLevel, VulkanFallbackEventId);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    switch (backend) {
    case GraphicsBackend::OpenGL:
    case GraphicsBackend::OpenGLES: return platform::CreateGlGraphicsDevice(options, description, backend);
    case GraphicsBackend::Vulkan:
    case GraphicsBackend::Direct3D11:
    case GraphicsBackend::Metal: break; // never resolved to on this build
    }
    ThrowHelper::Unreachable();
}

std::unique_ptr<GameContext> GameContext::Create(GameWindow& window, const kv::engine::Config& config,
                                                 const GameProfile& profile, StartupServices services) {
    // 1-2: the logger; the swapchain source is the window's own and ready at once.
    auto [logger, recorder] = CreateLogger();

    // 3: task A, the audio device.
    AudioBackend audioBackend = config.PreferredAudioBackend.value_or(AudioBackend::XAudio2);
    // The start-up tasks run on threads of their own: they wait for pool work themselves (glyph and compile tasks).
    platform::ThreadPool& pool = platform::ThreadPool::Shared();
    auto audioTask = pool.StartLongRunning([&services, audioBackend, logger = logger]() -> std::shared_ptr<media::AudioContext> {
            return services.CreateAudioContext ? services.CreateAudioContext(audioBackend, *logger) : nullptr;
        });

    // 4-5: task B, the fonts; the script task needs their settings.
    auto fontsTask = pool.StartLongRunning([&services, &profile]() -> LoadedFonts {
        auto files = FontFiles(services.GameFolder);
        return services.LoadFonts ? services.LoadFonts(profile, files) : LoadedFonts{};
    });
    LoadedFonts fonts = std::move(fontsTask.Get());

    // 6: task C, the scripts.
    auto scriptTask = pool.StartLongRunning([&services, &profile, &fonts, logger = logger]() -> LoadedScripts {
            return services.LoadStartupScript ? services.LoadStartupScript(profile, fonts, *logger) : LoadedScripts{};
        });

    // 7-9: meanwhile, on this thread, the device and the content manager.
    std::unique_ptr<platform::GraphicsDevice> device = CreateGraphicsDevice(window, config, profile, logger.get());
    platform::Swapchain* swapchain = device->MainSwapchain();
    std::shared_ptr<content::ContentManager> content =
        services.CreateContentManager ? services.CreateContentManager(*device, profile) : nullptr;

    // 10: the audio, then the scripts.
    std::shared_ptr<media::AudioContext> audio = std::move(audioTask.Get());
    LoadedScripts scripts = std::move(scriptTask.Get());

    // 11: input, saving and rendering.
    auto input = services.CreateGamepad ? std::make_unique<InputContext>(window, services.CreateGamepad)
                                        : std::make_unique<InputContext>(window);
    std::shared_ptr<GameSaveManager> saveManager = services.CreateSaveManager ? services.CreateSaveManager(profile) : nullptr;
    // Scripts show a slot's thumbnail by the save folder's path, the text they read from SYSTEM_save_path.
    if (content && saveManager) content->AddFolderRoot(saveManager->SaveFolder().string(), saveManager->SaveFolder());
    std::shared_ptr<graphics::RenderContext> render;
    if (services.CreateRenderContext)
        render = services.CreateRenderContext(RenderContextParts{window, profile, *device, *swapchain, content.get(),
                                                                 fonts.Rasterizer.get(), scripts.SystemVariables});

    // 12: the context itself.
    return std::make_unique<GameContext>(Parts{
        .Logger = logger,
        .Recorder = recorder,
        .Window = window,
        .Profile = profile,
        .Config = config,
        .Device = std::move(device),
        .Swapchain = swapchain,
        .Audio = std::move(audio),
        .Fonts = std::move(fonts),
        .Scripts = std::move(scripts),
        .Content = std::move(content),
        .Input = std::move(input),
        .SaveManager = std::move(saveManager),
        .Render = std::move(render),
        .RandomSeed = services.RandomSeed ? *services.RandomSeed : std::random_device{}(),
        .FrameClock = services.FrameClock,
    });
}

GameContext::GameContext(Parts parts)
    : logger_(std::move(parts.Logger)), recorder_(std::move(parts.Recorder)), window_(parts.Window),
      profile_(std::move(parts.Profile)), config_(std::move(parts.Config)), device_(std::move(parts.Device)),
      swapchain_(parts.Swapchain), audio_(std::move(parts.Audio)), fonts_(std::move(parts.Fonts)),
      scripts_(std::move(parts.Scripts)), content_(std::move(parts.Content)), input_(std::move(parts.Input)),
      saveManager_(std::move(parts.SaveManager)), render_(std::move(parts.Render)),
      frameCommands_(device_->CreateCommandList()),
      frameClock_(Stopwatch::StartNew(parts.FrameClock ? *parts.FrameClock : SystemClock::Instance())),
      randomSeed_(parts.RandomSeed), builtins_(std::make_unique<kv::engine::Builtins>(*this)),
      mainProcess_(std::move(scripts_.MainProcess)) {
    if (!swapchain_) throw InvalidOperationException("The graphics device has no main swapchain.");
    if (scripts_.Machine) scripts_.Machine->SetBuiltIns(builtins_.get());
    if (render_) {
        renderFrames_ = std::make_unique<RenderContextFrames>(*render_, *device_, *swapchain_, this);
        services_.Renderer = renderFrames_.get();
        if (saveManager_) {
            saveGraphics_ = std::make_unique<RenderSaveGraphics>(*render_);
            saveManager_->SetServices(GameSaveServices{.Graphics = saveGraphics_.get()});
        }
    }
    if (audio_ && content_) {
        voiceOutput_ = std::make_unique<MediaVoiceOutput>(*content_, *audio_);
        services_.Voices = voiceOutput_.get();
    }
    // A texture whose decode failed is reported once, when its load is collected.
    if (content_) content_->SetLogger(logger_.get());
    // The backlog records its last line in the VM's SYSTEM_last_text, so it lives over the VM's variable table.
    if (auto* vm = dynamic_cast<VmScriptMachine*>(scripts_.Machine.get())) {
        backlog_ = std::make_unique<text::Backlog>(vm->VM().SystemVariables(), vm->VM().Globals());
        // A frame whose scripts never yield still ends on a close request: the exit stops the run.
        vm->VM().SetInterruptPoll([this] {
            if (window_.CloseRequested()) exit_.request_stop();
            return false;
        });
    }
}

GameContext::~GameContext() {
    if (scripts_.Machine) scripts_.Machine->SetBuiltIns(nullptr);
}

ScriptThreadFactory& GameContext::ThreadFactory() { return *builtins_; }

std::string GameContext::ScriptStackTrace() const { return scripts_.Machine ? scripts_.Machine->LastStackTrace() : ""; }

std::future<void> GameContext::Run(bool onOwnThread) {
    if (onOwnThread) {
        // The device's context follows the loop to its thread.
        device_->DetachFromCurrentThread();
        return std::async(std::launch::async, [this] {
            // SDL keeps per-thread state for threads it did not create; free it when the loop's thread ends.
            struct SdlThreadState {
                ~SdlThreadState() { SDL_TLSCleanup(); }
            } sdlThreadState;
            device_->AttachToCurrentThread();
            MainLoop();
        });
    }
    std::promise<void> done;
    try {
        MainLoop();
        done.set_value();
    } catch (...) {
        done.set_exception(std::current_exception());
    }
    return done.get_future();
}

} // namespace kv::engine
