// The engine's built-in functions: entities, script threads, waits and animations on the active game process.
// Entity paths and queries resolve in the context of the calling script thread.
#pragma once

#include "engine/World.h"
#include "engine/entities/Sound.h"
#include "engine/entities/VmThread.h"
#include "engine/process/WaitOperation.h"
#include "script/vm/BuiltInFunctions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <random>
#include <string>
#include <vector>

namespace kv::script {
class KvScriptProcess;
class KvScriptThread;
}

namespace kv::graphics {
class DialoguePage;
class SpriteTexture;
}

namespace kv::engine {

class GameContext;
class GameProcess;

class Builtins : public script::BuiltInFunctions, public ScriptThreadFactory {
public:
    explicit Builtins(GameContext& context);

    // Shared helpers.
    Entity* GetEntity(const script::EntityPath& path);
    SmallList<Entity*> QueryEntities(const std::string& query);
    template <typename T>
    std::vector<T*> Query(const std::string& query) {
        return ActiveWorld().Query<T>(CurrentThreadId(), query);
    }
    std::optional<World::CreateTarget> ResolvePath(const script::EntityPath& path);
    // Sleeps the calling thread; a tenth of the time while skipping; nothing for zero or less.
    void Wait(script::TimeSpan delay) override;
    // `delay` as the animation built-in already scaled it for skipping. Zero: no wait; equal to the duration: until
    // the animation of the condition ends on the query; otherwise a plain sleep of the delay.
    void WaitForAnimation(WaitCondition condition, const std::string& query, script::TimeSpan duration,
                          script::TimeSpan delay);

    std::int32_t Random(std::int32_t max) override;
    void CreateName(const script::EntityPath& path) override;
    void CreateProcess(const script::EntityPath& path, const std::string& target) override;
    void SetAlias(const script::EntityPath& path, const script::EntityPath& alias) override;
    void Request(const std::string& query, script::KvEntityAction action) override;
    void Delete(const std::string& query) override;
    // Suspends the calling thread until Advance is pressed (or skipping is on), or the time-out passes.
    void WaitKey() override;
    void WaitKey(script::TimeSpan timeout) override;
    void WaitAction(const std::string& query, std::optional<script::TimeSpan> timeout) override;
    void WaitMove(const std::string& query) override;
    void Fade(const std::string& query, script::TimeSpan duration, script::KvRatio opacity,
              script::KvEaseFunction easing, script::TimeSpan delay) override;
    void Move(const std::string& query, script::TimeSpan duration, script::KvCoordinate x, script::KvCoordinate y,
              script::KvEaseFunction easing, script::TimeSpan delay) override;
    void Zoom(const std::string& query, script::TimeSpan duration, std::int32_t x, std::int32_t y,
              script::KvEaseFunction easing, script::TimeSpan delay) override;
    void Rotate(const std::string& query, script::TimeSpan duration, script::KvDeltaNumber x, script::KvDeltaNumber y,
                script::KvDeltaNumber z, script::KvEaseFunction easing, script::TimeSpan delay) override;
    void BezierMove(const std::string& query, script::TimeSpan duration, const script::CompositeBezier& curve,
                    script::KvEaseFunction easing, bool wait) override;
    void DrawTransition(const std::string& query, script::TimeSpan duration, std::int32_t a, std::int32_t b,
                        std::int32_t c, script::KvEaseFunction easing, const std::string& maskFile,
                        script::TimeSpan delay) override;
    void Shake(const std::string& query, script::TimeSpan duration, script::KvCoordinate, script::KvCoordinate,
               script::KvCoordinate, script::KvCoordinate, std::int32_t, script::KvEaseFunction,
               script::TimeSpan delay) override;
    void Draw() override;
    void Exit() override;
    void Reset() override;

    // Sounds.
    void CreateSound(const script::EntityPath& path, script::KvAudioKind kind, const std::string& file) override;
    void SetVolume(const std::string& query, script::TimeSpan duration, std::int32_t volume) override;
    void SetLoop(const std::string& query, bool loop) override;
    void SetLoopPoint(const script::EntityPath& path, script::TimeSpan start, script::TimeSpan end) override;
    void WaitPlay(const script::EntityPath& path) override;
    std::int32_t DurationTime(const script::EntityPath& path) override;
    std::int32_t PassageTime(const script::EntityPath& path) override;
    std::int32_t RemainTime(const std::string& query) override;
    std::int32_t SoundAmplitude(const std::string& name) override;

    // Movies (MovieBuiltins.cpp). An audio-only file, or one whose frames are too large, creates nothing.
    void CreateMovie(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                     script::KvCoordinate y, bool loop, bool alpha, const std::string& file) override;

    // Dialogue: boxes, pages, text blocks, the backlog view and the font settings.
    void CreateWindow(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                      script::KvCoordinate y, std::int32_t width, std::int32_t height, bool flag) override;
    void CreateText(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                    script::KvCoordinate y, script::KvDimension width, script::KvDimension height,
                    const std::string& text) override;
    void LoadText(const script::DialogueBlockToken& block, std::int32_t width, std::int32_t height, std::int32_t,
                  std::int32_t lineHeight) override;
    void CreateBacklog(const script::EntityPath& path, std::int32_t priority) override;
    void SetFont(const std::string& query, std::int32_t size, script::KvColor color, script::KvColor outlineColor,
                 script::KvFontWeight weight, script::KvOutlineOffset offset) override;
    void ClearDialoguePage(const script::EntityPath& page) override;
    void AppendDialogue(const script::EntityPath& page, const std::string& markup) override;
    // Starts the reveal (unless skipping or the page pushes its text) and waits until the line is read.
    void AwaitDialogueLine(const script::EntityPath& page) override;
    void WaitText(const std::string& query, script::TimeSpan time) override;
    graphics::DialoguePage* FindPage(const script::EntityPath& page);

    // Backlog and interface.
    void SetBacklog(const std::string& text) override;
    void ClearBacklog() override;
    void EndSelect() override;
    void MoveCursor(std::int32_t x, std::int32_t y) override;
    script::KvIntPair CursorPosition() override;

    // Interface elements: choices, focus, scroll bars; the cube.
    void CreateChoice(const script::EntityPath& path) override;
    // The element's mouse handling and focus: keys move the focus along its links, Activate chooses the focused one.
    bool IsChoiceSelected(const script::EntityPath& path) override;
    void SetNextFocus(const script::EntityPath& from, const script::EntityPath& to,
                      script::KvFocusDirection direction) override;
    // `value` is the knob's place on the track in thousandths, as the script gives ratios; the knob is a content image.
    void CreateScrollbar(const script::EntityPath& path, std::int32_t priority, std::int32_t x1, std::int32_t y1,
                         std::int32_t x2, std::int32_t y2, std::int32_t value, script::KvScrollDirection direction,
                         const std::string& knob) override;
    // Links a scroll bar to a backlog view; any other pair changes nothing.
    void SetScrollbar(const script::EntityPath& scrollbar, const script::EntityPath& target) override;
    float ScrollbarValue(const script::EntityPath& path) override;
    // The faces are content files; one that cannot be read fails the creation with its error.
    void CreateCube(const script::EntityPath& path, std::int32_t priority,
                    const std::array<std::string, 6>& faces) override;

    // System.
    std::int32_t Platform() override;
    std::string FormatString(const std::string& format, std::span<const script::ConstantValue> arguments) override;
    std::int32_t Time() override;
    bool AvailableFile(const std::string& path) override;
    bool ExistSave(std::int32_t slot) override;
    void Save(std::int32_t slot) override;
    void Load(std::int32_t slot) override;
    bool XBOX360_ExistContent() override;
    float XBOX360_PadTrigger(std::int32_t trigger) override;

    // Pictures: images, colour sources, sprites and alpha masks (VisualBuiltins.cpp).
    void LoadImage(const script::EntityPath& path, const std::string& source) override;
    void LoadColor(const script::EntityPath& path, std::int32_t width, std::int32_t height,
                   script::KvColor color) override;
    void CreateColor(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                     script::KvCoordinate y, std::int32_t width, std::int32_t height, script::KvColor color) override;
    void CreateTexture(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                       script::KvCoordinate y, const std::string& source) override;
    void CreateClipTexture(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                           script::KvCoordinate y, std::int32_t sourceX, std::int32_t sourceY, std::int32_t width,
                           std::int32_t height, const std::string& source) override;
    void CreateMask(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                    script::KvCoordinate y, const std::string& file, bool flag) override;
    script::KvIntPair Position(const script::EntityPath& path) override;
    std::int32_t ImageHorizon(const script::EntityPath& path) override;
    std::int32_t ImageVertical(const script::EntityPath& path) override;
    // "SCREEN" (any case): a capture of the active process's next frame; else a content image; else a colour
    // source or image entity. None when nothing fits (logged).
    std::optional<graphics::SpriteTexture> ResolveSpriteSource(const std::string& source);

    // Whole milliseconds of a tick count, as the time queries answer.
    static std::int32_t TicksToMilliseconds(std::int64_t ticks);
    // Where a sound or movie stream plays now, in ticks.
    static std::int64_t PositionTicks(const media::MediaStream& stream);

    // A thread of the running process at a chapter or function of the calling thread's module (or its imports);
    // null when none defines it or no script runs. VmThread restarts come here too.
    std::shared_ptr<ScriptThreadHandle> CreateThread(const std::string& target) override;
    std::shared_ptr<ScriptThreadHandle> CreateThreadIn(const std::string& module, const std::string& target) override;

private:
    struct Caller {
        std::shared_ptr<script::KvScriptProcess> Process;
        std::shared_ptr<script::KvScriptThread> Thread;
    };
    Caller CurrentCaller() const;
    std::shared_ptr<script::KvScriptThread> NewThread(const std::string& target);
    std::uint32_t CurrentThreadId() const;
    GameProcess& Active() const;
    World& ActiveWorld() const;
    // A tenth while skipping.
    script::TimeSpan Scaled(script::TimeSpan span) const;
    void Suspend(std::optional<script::TimeSpan> timeout, WaitCondition condition,
                 std::optional<std::string> query);
    void ApplyAction(Entity& entity, script::KvEntityAction action);

    GameContext& context_;
    std::mt19937 random_;
};

} // namespace kv::engine
