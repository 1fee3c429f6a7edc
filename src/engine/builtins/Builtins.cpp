/*
 * Carries out the calls a script makes to the engine: creating and finding entities, animating
 * them, playing sounds, and queuing waits, saves and loads. Paths and queries are resolved for the
 * calling thread, so these calls need a running script thread and an active process, and throw
 * without them. Waiting does not block: Suspend queues the thread's suspension and registers its
 * wait condition with the process. Animation calls scale their times, start the animation on the
 * matches, then let WaitForAnimation choose the wait. The content manager, audio or backlog may be
 * absent, and calls that need them then start nothing.
 */
#include "engine/builtins/Builtins.h"

#include "graphics/items/Video.h"

#include "common/Checked.h"
#include "common/Errors.h"
#include "common/ThrowHelper.h"
#include "common/Utf.h"
#include "content/ContentManager.h"
#include "engine/host/GameContext.h"
#include "engine/process/GameProcess.h"
#include "engine/process/VmScriptMachine.h"
#include "graphics/ItemAnimations.h"
#include "engine/save/GameSaveManager.h"
#include "graphics/RenderItem.h"
#include "graphics/items/DialoguePage.h"
#include "graphics/items/Video.h"
#include "graphics/RenderItem2D.h"
#include "media/AudioContext.h"
#include "platform/fs/PathGuard.h"
#include "script/vm/ScriptFormat.h"
#include "text/Backlog.h"
#include "text/Dialogue.h"
#include "text/FontSettings.h"
#include "script/vm/KvScriptProcess.h"
#include "script/vm/KvScriptThread.h"
#include "script/vm/KvScriptVM.h"
#include "script/vm/KvxModule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string_view>

namespace kv::engine {

using script::TimeSpan;

Builtins::Builtins(GameContext& context) : context_(context), random_(context.RandomSeed()) {}

// Waits and lookups go through this check, so they can use the process and thread without null
// tests. With no script running it throws, where NewThread returns null.
Builtins::Caller Builtins::CurrentCaller() const {
    script::KvScriptVM* vm = VM();
    if (!vm || !vm->CurrentProcess() || !vm->CurrentProcess()->CurrentThread())
        throw InvalidOperationException("A built-in was called outside a script run.");
    return {vm->CurrentProcess(), vm->CurrentProcess()->CurrentThread()};
}

std::uint32_t Builtins::CurrentThreadId() const { return CurrentCaller().Thread->Id; }

GameProcess& Builtins::Active() const {
    const std::shared_ptr<GameProcess>& process = context_.ActiveProcess();
    if (!process) throw InvalidOperationException("No game process is running.");
    return *process;
}

World& Builtins::ActiveWorld() const { return Active().World(); }

TimeSpan Builtins::Scaled(TimeSpan span) const {
    // Skipping runs waits and animations ten times as fast: 5,000,000 ticks, half a second, become
    // 500,000. The division truncates, so a span under ten ticks becomes zero, which
    // WaitForAnimation takes as no wait.
    if (context_.IsSkipping()) span.Ticks /= 10;
    return span;
}

Entity* Builtins::GetEntity(const script::EntityPath& path) {
    return ActiveWorld().GetByPath(CurrentThreadId(), path);
}

SmallList<Entity*> Builtins::QueryEntities(const std::string& query) {
    return ActiveWorld().Query(CurrentThreadId(), query);
}

// An empty result means that nothing can be created at this path; the callers then return quietly
// without creating anything.
std::optional<World::CreateTarget> Builtins::ResolvePath(const script::EntityPath& path) {
    return ActiveWorld().ResolveForCreate(CurrentThreadId(), path);
}

void Builtins::Suspend(std::optional<TimeSpan> timeout, WaitCondition condition, std::optional<std::string> query) {
    Caller caller = CurrentCaller();
    // Parse before anything is queued: a malformed query fails the call without leaving the thread suspended.
    std::optional<script::EntityQuery> parsed;
    if (query) parsed = script::EntityQuery::Parse(*query);
    GameProcess& process = Active();
    caller.Process->QueueSuspend(caller.Thread, timeout);
    // A new suspension ends whatever wait the thread still had.
    if (condition == WaitCondition::None)
        process.EndWait(caller.Thread->Id);
    else
        process.AddWait(VmScriptMachine::ThreadHandle(caller.Thread), condition, std::move(parsed));
}

void Builtins::Wait(TimeSpan delay) {
    if (delay.Ticks <= 0) return;
    Suspend(Scaled(delay), WaitCondition::None, std::nullopt);
}

// The delay picks the wait. Zero does not wait, a delay equal to the duration waits for the
// condition on the query, and another positive delay is a plain sleep: with a duration of 1000 ms,
// 1000 waits for the animation itself and 300 sleeps for 300. A negative delay that differs from
// the duration returns at once. Both spans must be scaled alike beforehand, or they would no
// longer match while skipping.
void Builtins::WaitForAnimation(WaitCondition condition, const std::string& query, TimeSpan duration, TimeSpan delay) {
    if (delay.Ticks == 0) return;
    if (delay != duration) {
        // Already scaled by the caller: a second tenth while skipping would end the sleep early.
        if (delay.Ticks > 0) Suspend(delay, WaitCondition::None, std::nullopt);
        return;
    }
    Suspend(std::nullopt, condition, query);
}

std::int32_t Builtins::Random(std::int32_t max) {
    // The distribution needs a lower bound no higher than its upper one, so zero and negative
    // limits are answered here. Random(6) gives 0 to 5.
    if (max <= 1) return 0;
    return std::uniform_int_distribution<std::int32_t>(0, max - 1)(random_);
}

void Builtins::CreateName(const script::EntityPath& path) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    World& world = ActiveWorld();
    world.Add(std::make_unique<BasicEntity>(target->Id, target->Parent), world.BasicEntities(), true);
}

// The target is looked up in the module of the caller's top frame, so a script can start its own
// code without naming the module. The result is null when no thread is running or the frame has no
// module.
std::shared_ptr<script::KvScriptThread> Builtins::NewThread(const std::string& target) {
    script::KvScriptVM* vm = VM();
    if (!vm || !vm->CurrentProcess() || !vm->CurrentProcess()->CurrentThread()) return nullptr;
    const auto& thread = vm->CurrentProcess()->CurrentThread();
    if (!thread->HasFrames() || !thread->CallStack.Peek().Module) return nullptr;
    const std::string& module = thread->CallStack.Peek().Module->Name();
    return vm->CreateThread(*vm->CurrentProcess(), module, target);
}

std::shared_ptr<ScriptThreadHandle> Builtins::CreateThread(const std::string& target) { return CreateThreadIn({}, target); }

std::shared_ptr<ScriptThreadHandle> Builtins::CreateThreadIn(const std::string& module, const std::string& target) {
    script::KvScriptVM* vm = VM();
    // An empty module name or a missing process falls back to NewThread; without a process that
    // returns null, and so does this method.
    std::shared_ptr<script::KvScriptThread> created =
        module.empty() || !vm || !vm->CurrentProcess() ? NewThread(target)
                                                        : vm->CreateThread(*vm->CurrentProcess(), module, target);
    return created ? VmScriptMachine::ThreadHandle(std::move(created)) : nullptr;
}

void Builtins::CreateProcess(const script::EntityPath& path, const std::string& target) {
    // The path is resolved before the thread is made, so an unusable path leaves no stray thread
    // behind.
    std::optional<World::CreateTarget> where = ResolvePath(path);
    if (!where) return;
    std::shared_ptr<script::KvScriptThread> created = NewThread(target);
    if (!created) return;
    // The new thread runs as soon as its creation is committed; Request(..., Start) restarts it.
    World& world = ActiveWorld();
    world.Add(std::make_unique<VmThread>(where->Id, where->Parent, *this, target,
                                         VmScriptMachine::ThreadHandle(std::move(created))),
              world.VmThreads(), true);
}

void Builtins::SetAlias(const script::EntityPath& path, const script::EntityPath& alias) {
    World& world = ActiveWorld();
    world.SetAlias(world.ResolvePath(CurrentThreadId(), path), alias);
}

void Builtins::Request(const std::string& query, script::KvEntityAction action) {
    auto found = QueryEntities(query);
    // The loop holds plain entity pointers, so an action must not free a matched entity on the
    // spot. Removal here goes through RequestDestroy, whereas Delete destroys directly and looks
    // each id up again.
    for (Entity* entity : found.AsSpan()) ApplyAction(*entity, action);
}

// Lock, Unlock and Disused apply to an entity of whatever type. After that the type decides:
// script threads come first, then PushText for dialogue pages, then render items and sounds, and
// the remaining kinds take just Enter and Erase. An action that does not fit the type is ignored
// without an error.
void Builtins::ApplyAction(Entity& entity, script::KvEntityAction action) {
    using script::KvEntityAction;
    World& world = ActiveWorld();
    switch (action) {
    case KvEntityAction::Lock: entity.IsLocked = true; return;
    case KvEntityAction::Unlock: entity.IsLocked = false; return;
    case KvEntityAction::Disused: world.RequestDestroy(entity.Id()); return; // locked or not
    default: break;
    }
    const bool erase = action == KvEntityAction::Erase;
    // True for Enter and Erase alike: it says that visibility changes, while erase and bucket say
    // which way.
    const bool show = erase || action == KvEntityAction::Enter;
    const EntityBucket bucket = erase ? EntityBucket::Inactive : EntityBucket::Active;

    if (auto* thread = dynamic_cast<VmThread*>(&entity)) {
        switch (action) {
        case KvEntityAction::Erase:
        case KvEntityAction::Enter: world.RequestMove(entity.Id(), bucket); break;
        case KvEntityAction::Start: thread->Restart(); break;
        case KvEntityAction::Stop:
        case KvEntityAction::Pause:
            // A thread entity may have no handle, hence the test here and under Resume. Suspending
            // alone is not enough: a wait left registered could still wake the thread once its
            // condition came true.
            if (ScriptThreadHandle* handle = thread->Thread()) {
                handle->QueueSuspend();
                Active().EndWait(handle->ThreadId()); // a stopped thread waits for nothing but Resume
            }
            break;
        case KvEntityAction::Resume:
            if (ScriptThreadHandle* handle = thread->Thread()) {
                handle->QueueResume();
                Active().EndWait(handle->ThreadId()); // woken by hand: whatever it waited for is over
            }
            break;
        default: break;
        }
        return;
    }
    if (action == KvEntityAction::PushText) {
        // Set for good: the page lays its text out from now on without revealing it.
        if (auto* page = dynamic_cast<graphics::DialoguePage*>(&entity)) page->PushTextRequested = true;
        return;
    }
    if (auto* item = dynamic_cast<graphics::RenderItem*>(&entity)) {
        // Flat items only; no action turns smoothing or a blend mode back off.
        if (auto* flat = dynamic_cast<graphics::RenderItem2D*>(item)) switch (action) {
            case KvEntityAction::Smoothing: flat->FilterMode = graphics::FilterMode::Linear; return;
            case KvEntityAction::AddRender: flat->BlendMode = graphics::BlendMode::Additive; return;
            case KvEntityAction::SubRender: flat->BlendMode = graphics::BlendMode::Subtractive; return;
            case KvEntityAction::MulRender: flat->BlendMode = graphics::BlendMode::Multiplicative; return;
            // Actions without a case leave the switch and go on to the video and visibility
            // checks, so Enter still works on a flat item.
            default: break;
            }
        // A movie's stream: started once by its creator (Start again returns at once), paused and resumed.
        if (auto* video = dynamic_cast<graphics::Video*>(item)) switch (action) {
            case KvEntityAction::Play: video->Stream().Start(); return;
            case KvEntityAction::Pause: video->Stream().Pause(); return;
            case KvEntityAction::Resume: video->Stream().Resume(); return;
            default: break;
            }
        if (!show) return;
        // Items under a choice's state entities are shown and hidden in place; the choice switches between them.
        if (Entity::IsChoiceStateChild(entity.Parent()))
            item->Hidden = erase ? 1 : 0;
        else
            world.RequestMove(entity.Id(), bucket);
        return;
    }
    if (auto* sound = dynamic_cast<Sound*>(&entity)) {
        // Started by hand: from then on the sound is idle once its stream has ended.
        if (action == KvEntityAction::Play) sound->Start();
        else if (show) world.RequestMove(entity.Id(), bucket);
        return;
    }
    if (show) world.RequestMove(entity.Id(), bucket);
}

void Builtins::Delete(const std::string& query) {
    World& world = ActiveWorld();
    // By id: destroying one entity may free another result with it.
    for (const EntityId& id : world.QueryIds(CurrentThreadId(), query)) {
        Entity* entity = world.Get(id);
        // Null when an earlier pass of the loop already destroyed this entity along with another.
        // A locked entity survives Delete but not the Disused action.
        if (entity && !entity->IsLocked) world.Destroy(id);
    }
}

void Builtins::WaitKey() { Suspend(std::nullopt, WaitCondition::UserInput, std::nullopt); }

void Builtins::WaitKey(TimeSpan timeout) { Suspend(timeout, WaitCondition::UserInput, std::nullopt); }

void Builtins::WaitAction(const std::string& query, std::optional<TimeSpan> timeout) {
    Suspend(timeout, WaitCondition::EntityIdle, query);
}

void Builtins::WaitMove(const std::string& query) { Suspend(std::nullopt, WaitCondition::MoveCompleted, query); }

namespace {

// Starts an animation on the items that implement ItemAnimations and passes over the rest, so a
// query may match a mix of kinds.
template <typename F>
void ForEachAnimated(const std::vector<graphics::RenderItem*>& items, F&& start) {
    for (graphics::RenderItem* item : items)
        if (auto* animated = dynamic_cast<graphics::ItemAnimations*>(item)) start(*animated);
}

} // namespace

void Builtins::Fade(const std::string& query, TimeSpan duration, script::KvRatio opacity, script::KvEaseFunction easing,
                    TimeSpan delay) {
    // Scaled once, for both the animation and the wait, so equal times from the script stay equal;
    // WaitForAnimation tells its cases apart by that.
    duration = Scaled(duration);
    delay = Scaled(delay);
    // A zero denominator makes the numerator a plain value, which avoids a division by zero: 500
    // over 1000 gives 0.5, and 1 over 0 gives 1.
    const float target = opacity.Denominator == 0
                             ? static_cast<float>(opacity.Numerator)
                             : static_cast<float>(opacity.Numerator) / static_cast<float>(opacity.Denominator);
    ForEachAnimated(Query<graphics::RenderItem>(query),
                    [&](graphics::ItemAnimations& item) { item.Fade(target, duration, easing); });
    WaitForAnimation(WaitCondition::FadeCompleted, query, duration, delay);
}

void Builtins::Move(const std::string& query, TimeSpan duration, script::KvCoordinate x, script::KvCoordinate y,
                    script::KvEaseFunction easing, TimeSpan delay) {
    duration = Scaled(duration);
    delay = Scaled(delay);
    graphics::RenderContext* render = context_.Render();
    ForEachAnimated(Query<graphics::RenderItem>(query),
                    [&](graphics::ItemAnimations& item) { item.Move(render, x, y, duration, easing); });
    WaitForAnimation(WaitCondition::MoveCompleted, query, duration, delay);
}

void Builtins::Zoom(const std::string& query, TimeSpan duration, std::int32_t x, std::int32_t y,
                    script::KvEaseFunction easing, TimeSpan delay) {
    duration = Scaled(duration);
    delay = Scaled(delay);
    // Thousandths, as the script gives opacities and volumes.
    const Vector3 scale{static_cast<float>(x) / 1000.0f, static_cast<float>(y) / 1000.0f, 1.0f};
    ForEachAnimated(Query<graphics::RenderItem>(query),
                    [&](graphics::ItemAnimations& item) { item.Zoom(scale, duration, easing); });
    WaitForAnimation(WaitCondition::ZoomCompleted, query, duration, delay);
}

void Builtins::Rotate(const std::string& query, TimeSpan duration, script::KvDeltaNumber x, script::KvDeltaNumber y,
                      script::KvDeltaNumber z, script::KvEaseFunction easing, TimeSpan delay) {
    duration = Scaled(duration);
    delay = Scaled(delay);
    ForEachAnimated(Query<graphics::RenderItem>(query),
                    [&](graphics::ItemAnimations& item) { item.Rotate(x, y, z, duration, easing); });
    WaitForAnimation(WaitCondition::RotateCompleted, query, duration, delay);
}

void Builtins::BezierMove(const std::string& query, TimeSpan duration, const script::CompositeBezier& curve,
                          script::KvEaseFunction easing, bool wait) {
    // The delay is taken from the scaled duration, so with wait set the two are equal and
    // WaitForAnimation uses the condition; without it the zero delay returns at once. A zero
    // duration does not wait in either case.
    duration = Scaled(duration);
    // The script says only whether to wait: for the whole move, or not at all.
    const TimeSpan delay = wait ? duration : TimeSpan{};
    graphics::RenderContext* render = context_.Render();
    ForEachAnimated(Query<graphics::RenderItem>(query),
                    [&](graphics::ItemAnimations& item) { item.BezierMove(render, curve, duration, easing); });
    WaitForAnimation(WaitCondition::BezierMoveCompleted, query, duration, delay);
}

void Builtins::DrawTransition(const std::string& query, TimeSpan duration, std::int32_t a, std::int32_t b,
                              std::int32_t c, script::KvEaseFunction easing, const std::string& maskFile,
                              TimeSpan delay) {
    duration = Scaled(duration);
    delay = Scaled(delay);
    content::ContentManager* content = context_.Content();
    // The mask is requested anew for each sprite because StartTransition is handed the reference
    // by move. Even if no transition starts, the wait below still follows from duration and delay.
    for (graphics::RenderItem* item : Query<graphics::RenderItem>(query)) {
        auto* sprite = dynamic_cast<graphics::ItemTransition*>(item);
        if (!sprite || !content) continue;
        // The content manager keeps the file name inside the content folder; a missing mask starts nothing.
        content::TextureSize size;
        std::optional<content::AssetRef<content::Texture>> mask = content->RequestTexture(maskFile, size);
        if (!mask) continue;
        sprite->StartTransition(duration, a, b, c, easing, std::move(*mask));
    }
    WaitForAnimation(WaitCondition::TransitionCompleted, query, duration, delay);
}

void Builtins::Shake(const std::string&, TimeSpan, script::KvCoordinate, script::KvCoordinate, script::KvCoordinate,
                     script::KvCoordinate, std::int32_t, script::KvEaseFunction, TimeSpan) {
    Wait(TimeSpan{10});
}

// A tick is 100 ns, so this is a microsecond and no real delay: the thread gives up its turn and
// can go on almost at once.
void Builtins::Draw() { Wait(TimeSpan{10}); }

void Builtins::Exit() { context_.RequestExit(); }

void Builtins::Reset() { context_.Reset(); }

// ---- Sounds ----

void Builtins::CreateSound(const script::EntityPath& path, script::KvAudioKind kind, const std::string& file) {
    // Path, content, audio and file are checked in turn before the entity is made, so a failed
    // call adds nothing to the world.
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    content::ContentManager* content = context_.Content();
    media::AudioContext* audio = context_.Audio();
    if (!content || !audio) return;
    // The content manager refuses names that would leave the content folder.
    std::unique_ptr<platform::Stream> stream = content->TryOpenStream(file);
    if (!stream) return;
    // Not started: the script plays it with Request(..., Play).
    World& world = ActiveWorld();
    world.Add(std::make_unique<Sound>(target->Id, target->Parent, kind, std::move(stream), *audio), world.Sounds(),
              true);
}

// The script gives thousandths, so 700 becomes 0.7. The fade time reaches the sound in
// milliseconds, after the skip scaling.
void Builtins::SetVolume(const std::string& query, TimeSpan duration, std::int32_t volume) {
    duration = Scaled(duration);
    const float value = static_cast<float>(volume) / 1000.0f;
    for (Sound* sound : Query<Sound>(query)) sound->SetVolume(value, duration.TotalMilliseconds());
}

void Builtins::SetLoop(const std::string& query, bool loop) {
    for (Sound* sound : Query<Sound>(query)) sound->Stream().SetLoop(loop);
}

void Builtins::SetLoopPoint(const script::EntityPath& path, TimeSpan start, TimeSpan end) {
    auto* sound = dynamic_cast<Sound*>(GetEntity(path));
    if (!sound) return;
    // The stream itself falls back to looping the whole file when the region is empty or reversed.
    sound->Stream().SetLoopPoint(media::LoopRegion{start.Ticks, end.Ticks});
    // Setting a region also turns looping on, so the script need not call SetLoop as well.
    sound->Stream().SetLoop(true);
}

void Builtins::WaitPlay(const script::EntityPath& path) {
    // Without this check a path that names nothing would still suspend the thread.
    if (!GetEntity(path)) return;
    Suspend(std::nullopt, WaitCondition::EntityIdle, path.ToString());
}

// 25,000 ticks are 2.5 ms and come out as 2, since the fraction is cut off. The result tops out at
// 2,147,483,647 ms, a little under 25 days.
std::int32_t Builtins::TicksToMilliseconds(std::int64_t ticks) {
    constexpr double limit = 922'337'203'685'477.0;
    const double ms = std::clamp(static_cast<double>(ticks) / 10'000.0, -limit, limit);
    // Beyond the 32-bit range the answer saturates rather than wrapping.
    return SaturatingTruncate<std::int32_t>(ms);
}

// A stream with video is timed by its external clock even if it also has an audio source.
// Otherwise the source's position counts, and with neither the answer is zero. 1.5 seconds become
// 15,000,000 ticks.
std::int64_t Builtins::PositionTicks(const media::MediaStream& stream) {
    double seconds = 0.0;
    if (stream.HasVideo())
        seconds = stream.ExternalClockTime();
    else if (stream.Source())
        seconds = stream.Source()->GetPlaybackPosition();
    // Before the first frame the clock reads NaN: nothing has played yet.
    return SaturatingTruncate<std::int64_t>(seconds * 10'000'000.0);
}

namespace {

const media::MediaStream* StreamOf(Entity* entity) {
    // dynamic_cast on a null entity gives null, so the callers can pass a failed lookup straight
    // in and then answer 0.
    if (auto* sound = dynamic_cast<Sound*>(entity)) return &sound->Stream();
    if (auto* video = dynamic_cast<graphics::Video*>(entity)) return &video->Stream();
    return nullptr;
}

} // namespace

std::int32_t Builtins::DurationTime(const script::EntityPath& path) {
    const media::MediaStream* stream = StreamOf(GetEntity(path));
    return stream ? TicksToMilliseconds(stream->DurationTicks()) : 0;
}

std::int32_t Builtins::PassageTime(const script::EntityPath& path) {
    const media::MediaStream* stream = StreamOf(GetEntity(path));
    return stream ? TicksToMilliseconds(PositionTicks(*stream)) : 0;
}

// Answers for the first match that has time left and does not look at later ones: remaining times
// of 0, 1200 and 5000 ms give 1200. With no match, or nothing left to play, the result is 0.
std::int32_t Builtins::RemainTime(const std::string& query) {
    std::int32_t result = 0;
    auto found = QueryEntities(query);
    for (Entity* entity : found.AsSpan()) {
        const media::MediaStream* stream = StreamOf(entity);
        std::int32_t value = 0;
        if (stream) {
            std::int64_t remaining = 0;
            // The position may be saturated to an end of the 64-bit range, so the subtraction is
            // checked; a wrapped result would pass for a real time. A position past the end gives
            // a negative value, which the comparison below drops.
            if (__builtin_sub_overflow(stream->DurationTicks(), PositionTicks(*stream), &remaining))
                throw OverflowException();
            value = TicksToMilliseconds(remaining);
        }
        if (value > result) result = value;
        if (result > 0) return result;
    }
    return result;
}

// Averages the absolute values of four samples; with 1000 samples it reads indices 0, 250, 750 and
// 998. An unknown name or an empty buffer gives 0, and the result lies between 0 and 32,768.
std::int32_t Builtins::SoundAmplitude(const std::string& name) {
    const VoiceStream* voice = context_.GetMediaStream(name);
    if (!voice) return 0;
    const std::vector<std::int16_t> samples = voice->CurrentSamples();
    const std::size_t n = samples.size();
    if (n == 0) return 0;
    // Four probes across the buffer; with fewer than two samples the last probe stays on the first one.
    const std::size_t probes[] = {0, n / 4, n / 4 + n / 2, n >= 2 ? n - 2 : 0};
    std::int32_t sum = 0;
    for (std::size_t i : probes) sum += std::abs(static_cast<std::int32_t>(samples[std::min(i, n - 1)]));
    return static_cast<std::int32_t>(static_cast<float>(sum) * 0.25f);
}

// ---- Backlog and interface ----

void Builtins::SetBacklog(const std::string& text) {
    text::Backlog* backlog = context_.Backlog();
    if (!backlog) return;
    // The text is parsed with the process's font settings, or with defaults if it has none. Active
    // throws without a process, but that is reached only when there is a backlog to fill.
    const std::shared_ptr<text::FontSettings>& settings = Active().FontSettings();
    const text::FontSettings fallback;
    std::shared_ptr<const text::TextSegment> segment =
        text::Dialogue::ParseTextSegment(Utf8ToUtf16(text), settings ? *settings : fallback);
    backlog->Append(*segment);
}

void Builtins::ClearBacklog() {
    if (text::Backlog* backlog = context_.Backlog()) backlog->Clear();
}

void Builtins::EndSelect() { context_.SetFocusedElement(EntityId{}); }

void Builtins::MoveCursor(std::int32_t x, std::int32_t y) {
    context_.Window().SetMousePosition(static_cast<float>(x), static_cast<float>(y));
}

script::KvIntPair Builtins::CursorPosition() {
    const InputContext& input = context_.Input();
    return {SaturatingTruncate<std::int32_t>(input.MouseX()), SaturatingTruncate<std::int32_t>(input.MouseY())};
}

// ---- System ----

std::int32_t Builtins::Platform() { return context_.Profile().PlatformId; }

std::string Builtins::FormatString(const std::string& format, std::span<const script::ConstantValue> arguments) {
    return script::FormatScriptString(format, arguments);
}

std::int32_t Builtins::Time() {
    // Whole seconds on the frame clock. Clamping before the cast holds a negative reading at 0 and
    // a very long one at the 32-bit maximum.
    const std::int64_t seconds = context_.FrameClock().ElapsedTicks() / Clock::TicksPerSecond;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::int32_t>::max()));
}

bool Builtins::AvailableFile(const std::string& path) {
    // Scripts may only ask about the content folder: a path with any ".." segment is refused outright, even one
    // that would come back inside, and so is an absolute one (by the path guard).
    std::string_view rest = path;
    // Walks the path segment by segment, taking both slashes as separators on every platform.
    // "a/../b" is refused at its second segment, while "..a" passes because a segment must equal
    // ".." exactly.
    while (!rest.empty()) {
        const std::size_t cut = rest.find_first_of("/\\");
        if (rest.substr(0, cut) == "..") return false;
        // Tested after the comparison, so a ".." at the very end of the path is still caught.
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    std::error_code error;
    // When there is a content manager its lookup decides alone; the path guard below serves when
    // there is none. The error code keeps is_regular_file from throwing, so a failed check reads
    // as not available.
    if (content::ContentManager* content = context_.Content()) {
        std::optional<std::filesystem::path> file = content->TryResolveLooseFile(path);
        return file && std::filesystem::is_regular_file(*file, error);
    }
    return platform::TryResolveUnderRoot(context_.Profile().ContentRoot, path, platform::PathKind::RegularFile)
        .has_value();
}

bool Builtins::ExistSave(std::int32_t slot) {
    GameSaveManager* saves = context_.SaveManager();
    // Slots are numbered from 0 up: a negative one names no folder.
    return saves && slot >= 0 && saves->SaveExists(static_cast<std::uint32_t>(slot));
}

void Builtins::Save(std::int32_t slot) {
    // The cast below would turn -1 into 4,294,967,295, so negative slots stop here.
    if (slot < 0) return;
    // The save is queued and not made on the spot, since the script that asked for it is still
    // inside this call.
    context_.QueueDeferredOperation(DeferredOperation::Save(static_cast<std::uint32_t>(slot)));
}

void Builtins::Load(std::int32_t slot) {
    if (slot < 0) return;
    context_.QueueDeferredOperation(DeferredOperation::Load(static_cast<std::uint32_t>(slot)));
}

bool Builtins::XBOX360_ExistContent() {
    GameSaveManager* saves = context_.SaveManager();
    std::error_code error;
    // Looks for val.kvf in the common folder. The error-code overload does not throw, so a failed
    // check reads as absent, as does having no save manager.
    return saves && std::filesystem::exists(saves->CommonFolder() / "val.kvf", error);
}

// Numbers other than 1 and 2 end in ThrowHelper before the subtraction, which would turn 0 into an
// index of -1.
float Builtins::XBOX360_PadTrigger(std::int32_t trigger) {
    // 1 the left trigger, 2 the right; the input context numbers them from 0.
    if (trigger != 1 && trigger != 2) ThrowHelper::Unreachable();
    return context_.Input().GetTriggerValue(trigger - 1);
}

} // namespace kv::engine
