#include "engine/builtins/Builtins.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "engine/host/GameContext.h"
#include "engine/process/GameProcess.h"
#include "engine/process/VmScriptMachine.h"
#include "graphics/ItemAnimations.h"
#include "graphics/RenderItem.h"
#include "script/vm/KvScriptProcess.h"
#include "script/vm/KvScriptThread.h"
#include "script/vm/KvScriptVM.h"
#include "script/vm/KvxModule.h"

namespace kv::engine {

using script::TimeSpan;

Builtins::Builtins(GameContext& context) : context_(context), random_(context.RandomSeed()) {}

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
    if (context_.IsSkipping()) span.Ticks /= 10;
    return span;
}

Entity* Builtins::GetEntity(const script::EntityPath& path) {
    return ActiveWorld().GetByPath(CurrentThreadId(), path);
}

SmallList<Entity*> Builtins::QueryEntities(const std::string& query) {
    return ActiveWorld().Query(CurrentThreadId(), query);
}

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
    if (max <= 1) return 0;
    return std::uniform_int_distribution<std::int32_t>(0, max - 1)(random_);
}

void Builtins::CreateName(const script::EntityPath& path) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    World& world = ActiveWorld();
    world.Add(std::make_unique<BasicEntity>(target->Id, target->Parent), world.BasicEntities(), true);
}

std::shared_ptr<script::KvScriptThread> Builtins::NewThread(const std::string& target) {
    script::KvScriptVM* vm = VM();
    if (!vm || !vm->CurrentProcess() || !vm->CurrentProcess()->CurrentThread()) return nullptr;
    const auto& thread = vm->CurrentProcess()->CurrentThread();
    if (!thread->HasFrames() || !thread->CallStack.Peek().Module) return nullptr;
    const std::string& module = thread->CallStack.Peek().Module->Name();
    return vm->CreateThread(*vm->CurrentProcess(), module, target);
}

std::shared_ptr<ScriptThreadHandle> Builtins::CreateThread(const std::string& target) {
    std::shared_ptr<script::KvScriptThread> created = NewThread(target);
    return created ? VmScriptMachine::ThreadHandle(std::move(created)) : nullptr;
}

void Builtins::CreateProcess(const script::EntityPath& path, const std::string& target) {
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
    for (Entity* entity : found.AsSpan()) ApplyAction(*entity, action);
}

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
    const bool show = erase || action == KvEntityAction::Enter;
    const EntityBucket bucket = erase ? EntityBucket::Inactive : EntityBucket::Active;

    if (auto* thread = dynamic_cast<VmThread*>(&entity)) {
        switch (action) {
        case KvEntityAction::Erase:
        case KvEntityAction::Enter: world.RequestMove(entity.Id(), bucket); break;
        case KvEntityAction::Start: thread->Restart(); break;
        case KvEntityAction::Stop:
        case KvEntityAction::Pause:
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
    if (auto* item = dynamic_cast<graphics::RenderItem*>(&entity)) {
        if (!show) return;
        // Items under a choice's state entities are shown and hidden in place; the choice switches between them.
        if (Entity::IsChoiceStateChild(entity.Parent()))
            item->Hidden = erase ? 1 : 0;
        else
            world.RequestMove(entity.Id(), bucket);
        return;
    }
    if (show) world.RequestMove(entity.Id(), bucket);
}

void Builtins::Delete(const std::string& query) {
    World& world = ActiveWorld();
    // By id: destroying one entity may free another result with it.
    for (const EntityId& id : world.QueryIds(CurrentThreadId(), query)) {
        Entity* entity = world.Get(id);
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

template <typename F>
void ForEachAnimated(const std::vector<graphics::RenderItem*>& items, F&& start) {
    for (graphics::RenderItem* item : items)
        if (auto* animated = dynamic_cast<graphics::ItemAnimations*>(item)) start(*animated);
}

} // namespace

void Builtins::Fade(const std::string& query, TimeSpan duration, script::KvRatio opacity, script::KvEaseFunction easing,
                    TimeSpan delay) {
    duration = Scaled(duration);
    delay = Scaled(delay);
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
    duration = Scaled(duration);
    // The script says only whether to wait: for the whole move, or not at all.
    const TimeSpan delay = wait ? duration : TimeSpan{};
    ForEachAnimated(Query<graphics::RenderItem>(query),
                    [&](graphics::ItemAnimations& item) { item.BezierMove(curve, duration, easing); });
    WaitForAnimation(WaitCondition::BezierMoveCompleted, query, duration, delay);
}

void Builtins::DrawTransition(const std::string& query, TimeSpan duration, std::int32_t a, std::int32_t b,
                              std::int32_t c, script::KvEaseFunction easing, const std::string& maskFile,
                              TimeSpan delay) {
    duration = Scaled(duration);
    delay = Scaled(delay);
    content::ContentManager* content = context_.Content();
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

void Builtins::Draw() { Wait(TimeSpan{10}); }

void Builtins::Exit() { context_.RequestExit(); }

void Builtins::Reset() { context_.Reset(); }

} // namespace kv::engine
