// The engine host for one window: builds every service at start-up and runs the main loop on the game thread.
#pragma once

#include "common/Clock.h"
#include "common/logging/LogEventRecorder.h"
#include "common/logging/Logger.h"
#include "engine/OrderedMap.h"
#include "engine/entities/EntityId.h"
#include "common/FrameStamp.h"
#include "engine/host/LoopServices.h"
#include "engine/host/StartupServices.h"
#include "engine/input/InputContext.h"
#include "engine/settings/Config.h"
#include "engine/settings/GameProfile.h"
#include "engine/window/GameWindow.h"
#include "platform/gpu/GraphicsDevice.h"
#include "script/primitives/ConstantValue.h"

#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <stop_token>
#include <vector>

namespace kv::engine {

class GameProcess;
class Builtins;
class SaveGraphics;
class ScriptMachine;
class ScriptProcessHandle;
class ScriptThreadFactory;
class World;
}

namespace kv::text {
class Backlog;
}

namespace kv::engine {

// Work the tick runs once no texture load is pending: capture a frame (0), save (1) or load (2) a game.
struct DeferredOperation {
    enum class OperationKind : std::uint8_t { CaptureFrame = 0, SaveGame = 1, LoadGame = 2 };
    OperationKind Kind = OperationKind::CaptureFrame;
    std::shared_ptr<GameProcess> Process;
    std::optional<std::uint32_t> Slot;
    std::shared_ptr<graphics::RenderTexture> Texture;

    static DeferredOperation Save(std::uint32_t slot) { return {OperationKind::SaveGame, nullptr, slot, nullptr}; }
    static DeferredOperation Load(std::uint32_t slot) { return {OperationKind::LoadGame, nullptr, slot, nullptr}; }
    static DeferredOperation Capture(std::shared_ptr<GameProcess> process, std::shared_ptr<graphics::RenderTexture> texture) {
        return {OperationKind::CaptureFrame, std::move(process), std::nullopt, std::move(texture)};
    }
};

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
    // Where Vulkan (asked for, or the default) cannot be had, falls back to OpenGL with one line on the logger and
    // the console saying why.
    static std::unique_ptr<platform::GraphicsDevice> CreateGraphicsDevice(GameWindow& window, const Config& config,
                                                                        const GameProfile& profile,
                                                                        Logger* logger = nullptr);
    // The font files start-up adds: the system font, then every file directly in "Fonts" of the game folder.
    static std::vector<std::filesystem::path> FontFiles(const std::filesystem::path& gameFolder);
    static std::pair<std::shared_ptr<Logger>, std::shared_ptr<LogEventRecorder>> CreateLogger();

    // The system process while one runs, else the main process.
    const std::shared_ptr<GameProcess>& ActiveProcess() const { return systemProcess_ ? systemProcess_ : mainProcess_; }
    const std::shared_ptr<GameProcess>& MainProcess() const { return mainProcess_; }
    const std::shared_ptr<GameProcess>& SystemProcess() const { return systemProcess_; }
    ScriptMachine* Machine() const { return scripts_.Machine.get(); }
    // The call stack of the script thread whose error ended the last run; empty when none did.
    std::string ScriptStackTrace() const;
    // Starts script threads for VmThread entities (the built-ins do it in the running process).
    ScriptThreadFactory& ThreadFactory();

    // Stops the active process's clock until the queue has been drained.
    void QueueDeferredOperation(DeferredOperation operation);
    std::size_t PendingDeferredOperations() const { return deferred_.size(); }
    void ProcessDeferredOperations();
    void CaptureFrame(GameProcess& process, graphics::RenderTexture& texture);

    void PlayVoice(const std::string& characterName, const std::string& fileName);
    void StopVoice();
    VoiceStream* GetMediaStream(const std::string& characterName) const;
    bool IsVoicePlaying() const { return currentVoice_ && currentVoice_->IsPlaying(); }

    void UpdateAnimations(World& world, float deltaMilliseconds);
    void RenderFrame(World& world, float deltaMilliseconds, bool assetsReady);
    void HandleSystemInput();
    // Every active scroll bar of the active World follows the mouse; the one the mouse enters takes the focus.
    void HandleScrollbars();
    void StartSystemProcess(const std::string& scriptFile);
    // Ends any system process and starts the game again at the startup script over the emptied main World.
    void Reset();
    static std::shared_ptr<ScriptProcessHandle> CreateProcess(ScriptMachine& machine, const std::string& scriptFile);

    bool IsSkipping() const { return skipping_; }
    // SYSTEM_text_auto holds a true value and SYSTEM_text_auto_lock does not, as read after the frame's scripts.
    bool IsAutoMode() const { return autoMode_; }
    bool AdvancePressed() const { return advancePressed_; }
    // A dialogue page used the press: items prepared after it and the waits see none.
    void ClearAdvancePressed() { advancePressed_ = false; }
    bool FrameBegun() const { return frameBegun_; }
    const EntityId& FocusedElement() const { return focusedElement_; }
    void SetFocusedElement(EntityId id) { focusedElement_ = std::move(id); }
    // The direction (0 left, 1 up, 2 right, 3 down) of a focus move not yet consumed.
    std::optional<int> PendingFocusMove() const {
        return pendingFocusMove_ ? std::optional<int>(focusDirection_) : std::nullopt;
    }
    // Takes the pending move; a move lasts until the next frame's input, consumed or not.
    std::optional<int> ConsumeFocusMove() {
        std::optional<int> move = PendingFocusMove();
        pendingFocusMove_ = false;
        return move;
    }
    void SetLoopServices(LoopServices services) { services_ = services; }
    const LoopServices& GetLoopServices() const { return services_; }
    // Hooks run around every frame of the main loop; none by default.
    void SetFrameHooks(FrameHooks* hooks) { frameHooks_ = hooks; }
    // When set, every texture decode in flight is finished before a frame collects the loads, so whatever was asked
    // for before a frame is drawn in it, however busy the machine.
    void SetFinishLoadsBeforeFrames(bool finish) { finishLoadsBeforeFrames_ = finish; }
    // Whether presents wait for the display's refresh when vertical sync is asked for but not in force; on by
    // default, off for a manual clock, whose frames follow each other at once.
    void SetFramePacing(bool pace) { framePacing_ = pace; }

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
    // Started when the context was built; the main loop measures its frames on it.
    const Stopwatch& FrameClock() const { return frameClock_; }
    // The one dialogue history of the game; none when the machine is not the script VM (test fakes).
    text::Backlog* Backlog() const { return backlog_.get(); }
    std::uint32_t RandomSeed() const { return randomSeed_; }

    // Services of later layers; empty until those layers provide their builders.
    media::AudioContext* Audio() const { return audio_.get(); }
    const LoadedFonts& Fonts() const { return fonts_; }
    // The machine and its variables; the main process moves to MainProcess(), which a reset or load replaces.
    const LoadedScripts& Scripts() const { return scripts_; }
    content::ContentManager* Content() const { return content_.get(); }
    GameSaveManager* SaveManager() const { return saveManager_.get(); }
    graphics::RenderContext* Render() const { return render_.get(); }

    struct Parts;
    explicit GameContext(Parts parts);
    ~GameContext();

private:
    script::SystemVariableAccess& SystemVariables();
    void WriteSavePath();
    void ScriptStep();
    void ReadSkipping();
    bool IsLockOn(std::string_view name);
    void BeginFrame(const FrameStamp& stamp, FrameTarget target, bool clear);
    void EndFrame(bool present);
    void InstallLoadedProcess(std::shared_ptr<GameProcess> process);
    // A failed save or load is told on the console and in the log; the game goes on.
    void ReportSaveFailure(std::string_view what, std::uint32_t slot, const Exception& error);
    static constexpr std::int32_t SaveFailureLevel = 2;
    static constexpr std::int32_t SaveFailureEventId = 3;
    void Retire(std::shared_ptr<GameProcess> process);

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
    std::unique_ptr<platform::CommandList> frameCommands_;
    // The tick's frames through the render context, when there is one.
    std::unique_ptr<FrameRenderer> renderFrames_;
    // The voices through the content and the audio context, when both exist.
    std::unique_ptr<VoiceOutput> voiceOutput_;
    // The save manager's read-back of textures and thumbnails, over the render context.
    std::unique_ptr<SaveGraphics> saveGraphics_;
    Stopwatch frameClock_;
    std::stop_source exit_;
    std::int64_t frameCounter_ = 0;
    std::int64_t previousElapsed_ = 0;
    FrameStamp frameStamp_;
    // Starts set so that frame 0 is cleared.
    bool frameBegun_ = true;
    bool frameOpen_ = false;
    bool skipping_ = false;
    bool autoMode_ = false;
    bool advancePressed_ = false;
    std::uint32_t randomSeed_ = 0;
    LoopServices services_;
    FrameHooks* frameHooks_ = nullptr;
    bool finishLoadsBeforeFrames_ = false;
    bool framePacing_ = true;
    bool presented_ = false;
    bool skipped_ = false; // the tick's frame showed nothing new, so it was neither drawn nor presented
    std::unique_ptr<text::Backlog> backlog_;
    std::unique_ptr<kv::engine::Builtins> builtins_;
    std::shared_ptr<GameProcess> mainProcess_;
    std::shared_ptr<GameProcess> systemProcess_;
    // Disposed processes stay alive until the tick ends: a built-in may dispose the process that is running.
    std::vector<std::shared_ptr<GameProcess>> graveyard_;
    std::deque<DeferredOperation> deferred_;
    OrderedMap<std::string, std::shared_ptr<VoiceStream>> voices_;
    std::string currentVoiceName_;
    std::shared_ptr<VoiceStream> currentVoice_;
    EntityId focusedElement_;
    bool pendingFocusMove_ = false;
    int focusDirection_ = 0;
    // SYSTEM_skip of a game that does not declare it.
    script::ConstantValue skipScratch_;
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
    const Clock* FrameClock = nullptr;
};

} // namespace kv::engine
