// The main loop and its frame tick, the system process, the deferred operations and the voice of a GameContext.
#include "engine/host/GameContext.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "engine/World.h"
#include "engine/entities/Sound.h"
#include "engine/host/FramePacer.h"
#include "engine/process/GameProcess.h"
#include "engine/process/ScriptMachine.h"
#include "engine/save/GameSaveManager.h"
#include "graphics/RenderContext.h"
#include "graphics/RenderItem.h"
#include "platform/fs/PathGuard.h"
#include "platform/fs/Stream.h"

#include <array>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

namespace kv::engine {

namespace {

constexpr const char* SurfaceLostMessage = "The Swapchain's underlying surface has been lost.";
constexpr const char* MissingValueMessage = "Nullable object must have a value.";

// The SYSTEM_* variables of a game with no script machine: none are declared, so nothing is written.
class NoSystemVariables final : public script::SystemVariableAccess {
public:
    const script::ConstantValue* Find(std::string_view) const override { return nullptr; }
    void Set(std::string_view, script::ConstantValue) override {}
};

// The loop's save service, else the game's own save manager.
SavedGames* SavesOf(const LoopServices& services, GameSaveManager* manager) {
    return services.Saves ? services.Saves : manager;
}

} // namespace

script::SystemVariableAccess& GameContext::SystemVariables() {
    static NoSystemVariables none;
    return scripts_.SystemVariables ? *scripts_.SystemVariables : none;
}

void GameContext::WriteSavePath() {
    SavedGames* saves = SavesOf(services_, saveManager_.get());
    if (!saves) return;
    script::SystemVariableAccess& variables = SystemVariables();
    if (variables.IsDeclared("SYSTEM_save_path"))
        variables.Set("SYSTEM_save_path", script::ConstantValue::String(saves->SaveFolder().string()));
}

void GameContext::MainLoop() {
    WriteSavePath();
    // Vertical sync asked for may not hold presents back (a refused swap interval, an offscreen surface): then the
    // loop waits for the refresh itself rather than spinning.
    // A frame left undrawn because nothing changed waits for the refresh too, vsync or not: nothing else would.
    std::optional<FramePacer> pacer;
    if (framePacing_)
        pacer.emplace(window_.RefreshRate(), SystemClock::Instance(), [](std::int64_t ticks) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(ticks * 100));
        });
    while (!exit_.stop_requested() && window_.Exists()) {
        if (frameHooks_) frameHooks_->BeforeFrame(*this, frameCounter_);
        std::int64_t elapsed = frameClock_.ElapsedTicks();
        float delta = static_cast<float>(elapsed - previousElapsed_) / static_cast<float>(Clock::TicksPerSecond) * 1000.0f;
        previousElapsed_ = elapsed;
        FrameStamp stamp{frameCounter_++, frameClock_.ElapsedTicks()};
        presented_ = false;
        skipped_ = false;
        try {
            Tick(stamp, delta);
        } catch (const OperationCanceledException&) {
            // Ends this tick only; the loop test decides whether to go on. A frame begun stays balanced.
            if (frameOpen_) EndFrame(false);
            graveyard_.clear();
        }
        if (frameHooks_) frameHooks_->AfterFrame(*this, stamp.FrameId, presented_);
        if (pacer && presented_ && config_.EnableVSync) pacer->AfterPresent();
        else if (pacer && skipped_) pacer->AfterSkippedFrame();
    }
}

void GameContext::BeginFrame(const FrameStamp& stamp, FrameTarget target, bool clear) {
    if (services_.Renderer) {
        services_.Renderer->BeginFrame(stamp, target, clear);
    } else {
        // Until the render context exists, the frame is the cleared swapchain.
        frameCommands_->Begin();
        frameCommands_->SetFramebuffer(swapchain_->Framebuffer());
        if (clear) frameCommands_->ClearColorTarget(0, platform::RgbaFloat{0, 0, 0, 1});
    }
    frameOpen_ = true;
}

void GameContext::EndFrame(bool present) {
    frameOpen_ = false;
    try {
        // The next frame begins without clearing (a system process just started): it draws over this picture.
        if (present && !frameBegun_ && swapchain_) {
            swapchain_->PreserveNextPresent();
            // Only a present keeps the picture: this frame is presented even if it shows nothing new.
            if (render_) render_->RequestRedraw();
        }
        if (services_.Renderer) {
            services_.Renderer->EndFrame();
            if (present && services_.Renderer->FrameSkipped()) {
                skipped_ = true;
                return;
            }
            if (present) services_.Renderer->Present();
        } else {
            frameCommands_->End();
            device_->SubmitCommands(*frameCommands_);
            if (present) device_->SwapBuffers(*swapchain_);
        }
        if (present) presented_ = true;
    } catch (const Exception& e) {
        if (std::string_view(e.what()) != SurfaceLostMessage) throw;
    }
}

void GameContext::Tick(const FrameStamp& stamp, float deltaMilliseconds) {
    // 1. The frame.
    frameStamp_ = stamp;
    BeginFrame(stamp, FrameTarget::Main, frameBegun_);
    frameBegun_ = true;

    // 2. Input.
    input_->Update(SystemVariables());
    if (window_.TakeRedrawRequest() && render_) render_->RequestRedraw();
    advancePressed_ = input_->WasActionPressed(InputAction::Advance);

    // 3. Scripts, then the scroll bars they made.
    ScriptStep();
    HandleScrollbars();

    // 4. Cursor over the focused element. The active process is read again: the step may have replaced it.
    if (std::shared_ptr<GameProcess> process = ActiveProcess())
        window_.SetCursor(process->World().Get(focusedElement_) ? CursorKind::Hand : CursorKind::Arrow);

    // 5-6. Texture loads, then the deferred operations and entity commands once none is pending.
    if (finishLoadsBeforeFrames_ && content_ && !services_.Assets) content_->FinishPendingLoads();
    const bool assetsReady = services_.Assets    ? services_.Assets->ResolveAssets()
                             : content_          ? content_->ResolveAssets()
                                                 : true;
    if (assetsReady) {
        ProcessDeferredOperations();
        if (std::shared_ptr<GameProcess> process = ActiveProcess()) process->World().FlushEntityCommands();
    }

    // 7-8. Animations and drawing, on the World of the process active now (a load may have replaced it).
    if (std::shared_ptr<GameProcess> process = ActiveProcess()) {
        UpdateAnimations(process->World(), deltaMilliseconds);
        RenderFrame(process->World(), deltaMilliseconds, assetsReady);
    }

    // 9. Menu, backlog, skipping, focus.
    HandleSystemInput();

    // 10. Waits.
    if (assetsReady)
        if (std::shared_ptr<GameProcess> process = ActiveProcess()) process->ProcessWaits(WaitInputs{advancePressed_, skipping_});

    // 11. Present.
    EndFrame(true);
    graveyard_.clear();
}

void GameContext::ScriptStep() {
    ScriptMachine* machine = scripts_.Machine.get();
    if (!machine) return;
    for (;;) {
        std::shared_ptr<GameProcess> process = ActiveProcess();
        if (!process) return;
        const std::uint64_t beforeRun = process->WaitSerial();
        ScriptRunResult result = machine->Run(process->ScriptProcess(), exit_.get_token());
        // A wait ends with its suspension: ended threads and threads woken by their time-out wait no more. A woken
        // thread may have recorded a new wait in the run; that one stays.
        process->EndWaits(result.Terminated);
        process->EndWaitsRecordedBefore(result.TimedOut, beforeRun);
        for (std::uint32_t id : result.Terminated) process->World().DestroyContext(id);
        ReadSkipping();
        // The lock keeps auto mode off while set; the game's own setting is left as it is.
        autoMode_ = IsLockOn("SYSTEM_text_auto") && !IsLockOn("SYSTEM_text_auto_lock");
        if (systemProcess_ && !systemProcess_->ScriptProcess().HasThreads()) {
            Retire(std::move(systemProcess_));
            systemProcess_.reset();
            if (mainProcess_ && !mainProcess_->ScriptProcess().IsClockRunning())
                mainProcess_->ScriptProcess().StartClock();
            continue; // the main process runs in this tick too
        }
        return;
    }
}

void GameContext::ReadSkipping() {
    script::SystemVariableAccess& variables = SystemVariables();
    const script::ConstantValue* skip = variables.Find("SYSTEM_skip");
    if (!skip) {
        skip = &skipScratch_;
        if (skipScratch_.Type() == script::BuiltInType::Uninitialized) skipScratch_ = script::ConstantValue::Numeric(0);
    } else if (skip->Type() == script::BuiltInType::Uninitialized) {
        variables.Set("SYSTEM_skip", script::ConstantValue::Numeric(0));
        skip = variables.Find("SYSTEM_skip");
    }
    std::optional<bool> value = skip->AsBool();
    if (!value) throw InvalidOperationException("SYSTEM_skip holds " + skip->ToString() + ", which has no truth value.");
    skipping_ = *value;
}

bool GameContext::IsLockOn(std::string_view name) {
    const script::ConstantValue* value = SystemVariables().Find(name);
    return value && value->AsBool().value_or(false);
}

void GameContext::HandleSystemInput() {
    static constexpr std::array<InputAction, 4> FocusActions{InputAction::Left, InputAction::Up, InputAction::Right,
                                                             InputAction::Down};
    // A move not taken by the frame after its key press is dropped: a later select does not inherit it.
    pendingFocusMove_ = false;
    for (std::size_t i = 0; i < FocusActions.size(); ++i)
        if (input_->WasActionPressed(FocusActions[i])) {
            pendingFocusMove_ = true;
            focusDirection_ = static_cast<int>(i);
            break;
        }
    if (IsLockOn("SYSTEM_menu_lock")) return;
    if (input_->WasActionPressed(InputAction::Cancel)) {
        StartSystemProcess(profile_.SystemScripts.Menu);
        return;
    }
    if (!IsLockOn("SYSTEM_backlog_lock") && input_->WheelDelta() > 0) {
        StartSystemProcess(profile_.SystemScripts.Backlog);
        return;
    }
    if (IsLockOn("SYSTEM_skip_lock")) return;
    if (input_->WasActionPressed(InputAction::Skip)) {
        skipping_ = !skipping_;
        script::SystemVariableAccess& variables = SystemVariables();
        if (variables.IsDeclared("SYSTEM_skip")) variables.Set("SYSTEM_skip", script::ConstantValue::Boolean(skipping_));
        else skipScratch_ = script::ConstantValue::Boolean(skipping_);
    }
}

std::shared_ptr<ScriptProcessHandle> GameContext::CreateProcess(ScriptMachine& machine, const std::string& scriptFile) {
    return machine.CreateProcess(std::filesystem::path(scriptFile).replace_extension().string(), "main");
}

void GameContext::StartSystemProcess(const std::string& scriptFile) {
    if (systemProcess_ || !scripts_.Machine) return;
    if (mainProcess_) mainProcess_->ScriptProcess().StopClock();
    systemProcess_ = std::make_shared<GameProcess>(CreateProcess(*scripts_.Machine, scriptFile), fonts_.Settings);
    frameBegun_ = false;
}

void GameContext::Retire(std::shared_ptr<GameProcess> process) {
    if (!process) return;
    process->Dispose();
    graveyard_.push_back(std::move(process));
}

void GameContext::Reset() {
    Retire(std::move(systemProcess_));
    systemProcess_.reset();
    if (!mainProcess_ || !scripts_.Machine) return;
    std::shared_ptr<World> world = mainProcess_->SharedWorld();
    Retire(mainProcess_);
    mainProcess_ = std::make_shared<GameProcess>(
        CreateProcess(*scripts_.Machine, profile_.SystemScripts.StartupScript), std::move(world), fonts_.Settings);
}

void GameContext::QueueDeferredOperation(DeferredOperation operation) {
    if (std::shared_ptr<GameProcess> process = ActiveProcess()) process->ScriptProcess().StopClock();
    deferred_.push_back(std::move(operation));
}

void GameContext::InstallLoadedProcess(std::shared_ptr<GameProcess> process) {
    if (!process) return;
    Retire(std::move(systemProcess_));
    systemProcess_.reset();
    if (mainProcess_ != process) Retire(std::move(mainProcess_));
    mainProcess_ = std::move(process);
    mainProcess_->ScriptProcess().StartClock();
    // The restored variables carry the save path of the machine that saved the game.
    WriteSavePath();
}

void GameContext::ProcessDeferredOperations() {
    const std::size_t atEntry = deferred_.size();
    while (!deferred_.empty()) {
        DeferredOperation operation = std::move(deferred_.front());
        deferred_.pop_front();
        switch (operation.Kind) {
        case DeferredOperation::OperationKind::CaptureFrame:
            if (!operation.Texture || !operation.Process) throw InvalidOperationException(MissingValueMessage);
            CaptureFrame(*operation.Process, *operation.Texture);
            break;
        case DeferredOperation::OperationKind::SaveGame:
            if (!operation.Slot) throw InvalidOperationException(MissingValueMessage);
            if (SavedGames* saves = SavesOf(services_, saveManager_.get())) {
                // A save that fails (a full disk, a locked file) leaves the previous one and the running game.
                try {
                    saves->Save(*this, *operation.Slot);
                } catch (const Exception& e) {
                    ReportSaveFailure("save the game to", *operation.Slot, e);
                }
            } else {
                throw NotImplementedException("Saving games is not part of this build.");
            }
            break;
        case DeferredOperation::OperationKind::LoadGame:
            if (!operation.Slot) throw InvalidOperationException(MissingValueMessage);
            if (SavedGames* saves = SavesOf(services_, saveManager_.get())) {
                // A damaged save fails before the running game is touched, so that game goes on.
                std::shared_ptr<GameProcess> loaded;
                try {
                    loaded = saves->Load(*this, *operation.Slot);
                } catch (const Exception& e) {
                    ReportSaveFailure("load the game from", *operation.Slot, e);
                }
                InstallLoadedProcess(std::move(loaded));
            } else {
                throw NotImplementedException("Loading games is not part of this build.");
            }
            break;
        }
    }
    if (atEntry > 0)
        if (std::shared_ptr<GameProcess> process = ActiveProcess(); process && !process->ScriptProcess().IsClockRunning())
            process->ScriptProcess().StartClock();
}

void GameContext::ReportSaveFailure(std::string_view what, std::uint32_t slot, const Exception& error) {
    std::string message = "Could not " + std::string(what) + " slot " + std::to_string(slot) + ": " + error.what();
    std::cerr << message << std::endl;
    if (logger_ && logger_->IsEnabled(SaveFailureLevel)) logger_->Log(std::move(message), SaveFailureLevel, SaveFailureEventId);
}

void GameContext::CaptureFrame(GameProcess& process, graphics::RenderTexture& texture) {
    FrameRenderer* renderer = services_.Renderer;
    if (!renderer) return; // nothing is drawn, so there is nothing to capture
    renderer->EndFrame();
    renderer->BeginFrame(frameStamp_, FrameTarget::Capture, true);
    std::span<graphics::RenderItem* const> sorted = process.World().RenderItems().SortedActive();
    renderer->LayoutItems(sorted);
    renderer->ResolveGlyphs();
    renderer->RenderItems(sorted);
    renderer->EndFrame();
    renderer->CopyCaptureTo(texture);
    renderer->BeginFrame(frameStamp_, FrameTarget::Main, frameBegun_);
}

void GameContext::UpdateAnimations(World& world, float deltaMilliseconds) {
    // The only entities whose animations the loop advances are sounds (their volume); render items advance their
    // own.
    for (Sound* sound : world.Sounds().Snapshot()) sound->Update(deltaMilliseconds);
}

void GameContext::RenderFrame(World& world, float deltaMilliseconds, bool assetsReady) {
    FrameRenderer* renderer = services_.Renderer;
    if (!renderer) return;
    auto& items = world.RenderItems();
    std::span<graphics::RenderItem* const> sorted = items.SortedActive();
    std::vector<graphics::RenderItem*> unsorted;
    unsorted.reserve(items.InactiveCount());
    for (std::size_t i = 0; i < items.InactiveCount(); ++i) unsorted.push_back(items.Inactive(i));
    renderer->PrepareItems(sorted, unsorted, deltaMilliseconds, assetsReady);
    renderer->ResolveGlyphs();
    renderer->RenderItems(sorted);
}

void GameContext::PlayVoice(const std::string& characterName, const std::string& fileName) {
    if (skipping_ || !services_.Voices) return;
    // The name comes from dialogue markup: it must stay inside the voice folder.
    std::optional<std::string> path = platform::NormalizeRelativePath("voice/" + fileName);
    if (!path || !path->starts_with("voice/")) return;
    std::unique_ptr<platform::Stream> content = services_.Voices->OpenContent(*path);
    if (!content) return;
    if (currentVoice_) {
        voices_.Erase(currentVoiceName_);
        currentVoice_->Dispose();
        currentVoice_.reset();
    }
    services_.Voices->SetVoiceVolume(1.0f);
    std::shared_ptr<VoiceStream> stream = services_.Voices->CreateVoice(std::move(content));
    stream->Start();
    voices_.Set(characterName, stream);
    currentVoiceName_ = characterName;
    currentVoice_ = std::move(stream);
}

void GameContext::StopVoice() {
    if (!currentVoice_) return;
    currentVoice_->Dispose();
    voices_.Erase(currentVoiceName_);
    currentVoice_.reset();
    currentVoiceName_.clear();
}

VoiceStream* GameContext::GetMediaStream(const std::string& characterName) const {
    const auto* stream = voices_.Find(characterName);
    return stream ? stream->get() : nullptr;
}

} // namespace kv::engine
