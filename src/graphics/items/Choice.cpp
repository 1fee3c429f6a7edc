/*
 * Runs a button made of script entities by comparing the mouse state of two successive calls.
 * HandleEvents hit-tests the usual picture, turns the old and new State into an event and hands it
 * to Play, which fades the pictures and stops or restarts the state threads. Activate enters at
 * Play directly, for clicks without the mouse. The state entities are looked up by path on each
 * use, so they may be created after the choice or be absent.
 */
#include "graphics/items/Choice.h"

#include "engine/World.h"
#include "engine/entities/VmThread.h"
#include "graphics/RenderItem2D.h"

#include <vector>

namespace kv::graphics {

namespace {

constexpr script::TimeSpan FadeTime{200 * 10'000};
constexpr script::TimeSpan AtOnce{0};
constexpr auto Linear = script::KvEaseFunction::None;

void FadeAll(const std::vector<RenderItem2D*>& items, float opacity, script::TimeSpan duration) {
    for (RenderItem2D* item : items) item->Fade(opacity, duration, Linear);
}

// Queued once: a thread that has already ended is left alone.
void Stop(engine::VmThread* thread) {
    if (!thread) return;
    if (engine::ScriptThreadHandle* handle = thread->Thread(); handle && !handle->HasEnded()) handle->QueueTerminate();
}

void Restart(engine::VmThread* thread) {
    if (thread) thread->Restart();
}

// Gives null both when no entity has the path and when it has no thread child; Stop and Restart
// accept that null.
engine::VmThread* ThreadUnder(engine::World& world, std::uint32_t context, const script::EntityPath& path) {
    engine::Entity* state = world.GetByPath(context, path);
    return state ? state->GetSingleChild<engine::VmThread>() : nullptr;
}

} // namespace

Choice::Choice(const engine::EntityId& owner)
    : owner_(owner), ownerPath_(script::EntityPath::Parse(owner.Path())),
      usualPath_(script::EntityPath::Parse(owner.Path() + "/MouseUsual")),
      overPath_(script::EntityPath::Parse(owner.Path() + "/MouseOver")),
      leavePath_(script::EntityPath::Parse(owner.Path() + "/MouseLeave")),
      overQuery_(script::EntityQuery::Parse(owner.Path() + "/MouseOver/*")),
      clickQuery_(script::EntityQuery::Parse(owner.Path() + "/MouseClick/*")) {}

// A click needs a hover first: 1 to 2 is Click, but 0 to 2, a button already down when the pointer
// arrives, is None. Releasing over the picture goes from 2 to 1 and gives Enter, which brings the
// hover look back after a click.
Choice::ChoiceEvent Choice::EventFor(std::uint8_t oldState, std::uint8_t newState) {
    if (oldState == 1) {
        if (newState == 0) return ChoiceEvent::Leave;
        if (newState == 2) return ChoiceEvent::Click;
        return ChoiceEvent::None;
    }
    if (newState == 1) return ChoiceEvent::Enter;
    if (oldState == 2 && newState == 0) return ChoiceEvent::Leave;
    return ChoiceEvent::None;
}

RenderItem2D* Choice::Picture(engine::World& world) const {
    engine::Entity* usual = world.GetByPath(Context(), usualPath_);
    return usual ? usual->GetSingleChild<RenderItem2D>() : nullptr;
}

bool Choice::HandleEvents(UiContext& context) {
    engine::World& world = context.ActiveWorld();
    RenderItem2D* picture = Picture(world);
    // Without a picture State keeps its old value, so the comparison resumes from there once one
    // exists.
    if (!picture) return false;
    RenderContext* render = context.Render();
    const bool hit = render && picture->HitTest(*render, context.MousePosition());
    const std::uint8_t next = hit ? (context.IsLeftButtonDown() ? 2 : 1) : 0;
    const ChoiceEvent event = EventFor(State, next);
    // Stored on each pass, so a button held down compares 2 with 2 next time and the click is
    // reported once.
    State = next;
    Play(event, world, *picture);
    return event == ChoiceEvent::Click;
}

// Leaves State alone: the next HandleEvents still compares against the last mouse state.
void Choice::Activate(UiContext& context) {
    engine::World& world = context.ActiveWorld();
    if (RenderItem2D* picture = Picture(world)) Play(ChoiceEvent::Click, world, *picture);
}

void Choice::Play(ChoiceEvent event, engine::World& world, RenderItem2D& picture) {
    if (event == ChoiceEvent::None) return;
    // Queried for each event, so pictures added to a state since the last one are included.
    const std::vector<RenderItem2D*> over = world.Query<RenderItem2D>(Context(), overQuery_.Text());
    const std::vector<RenderItem2D*> click = world.Query<RenderItem2D>(Context(), clickQuery_.Text());
    engine::VmThread* overThread = ThreadUnder(world, Context(), overPath_);
    engine::VmThread* leaveThread = ThreadUnder(world, Context(), leavePath_);
    switch (event) {
    case ChoiceEvent::Enter:
        // The hover pictures appear at once while the usual one fades out over them in time; Leave
        // runs the same change backwards.
        picture.Fade(0, FadeTime, Linear);
        FadeAll(click, 0, AtOnce);
        FadeAll(over, 1, AtOnce);
        Stop(leaveThread);
        Restart(overThread);
        break;
    case ChoiceEvent::Leave:
        FadeAll(over, 0, FadeTime);
        FadeAll(click, 0, AtOnce);
        picture.Fade(1, FadeTime, Linear);
        Stop(overThread);
        Restart(leaveThread);
        break;
    case ChoiceEvent::Click:
        picture.Fade(0, AtOnce, Linear);
        FadeAll(over, 0, AtOnce);
        FadeAll(click, 1, AtOnce);
        // A click stops both state threads and restarts neither, so no hover or leave script goes
        // on behind the clicked look.
        Stop(overThread);
        Stop(leaveThread);
        break;
    case ChoiceEvent::None: break;
    }
}

RenderItem2D* Choice::FocusItem(UiContext& context) { return Picture(context.ActiveWorld()); }

} // namespace kv::graphics
