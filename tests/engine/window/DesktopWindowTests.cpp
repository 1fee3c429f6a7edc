/*
 * Drives a real DesktopWindow, and the input classes on top of it, with events that pass through
 * SDL's queue. Fixture tests push events or call the window, pump it directly or through
 * InputContext::Update, then check the snapshot, the callbacks or the values written to
 * FakeSystemVariables. A pushed event has no effect until a pump, so the checks have to follow
 * one. The last test needs no window: it hands events straight to an SdlGamepad.
 */
#include "engine/window/DesktopWindow.h"

#include "engine/input/InputContext.h"
#include "engine/support/FakeSystemVariables.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

namespace kv::engine {
namespace {

// Runs on SDL's offscreen video driver; events are pushed into SDL's own queue as a device would.
class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The offscreen window never has focus; SDL would drop controller input then.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        window = std::make_unique<DesktopWindow>("Window Test", 320, 240);
        // Creating the window queues events of its own. They are pumped in and then dropped, since
        // flushing alone removes only what is already queued; otherwise a test's first pump would
        // see them mixed with the events it pushed.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on error. A failed ASSERT here leaves only this helper; the calling test runs on.
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void PushKey(SDL_Keycode key, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = key;
        e.key.windowID = SDL_GetWindowID(window->Handle());
        Push(e);
    }
    // The position matters even when a test gives none: a button event also moves the snapshot's
    // pointer, by default to (10, 20).
    void PushButton(std::uint8_t button, bool down, int x = 10, int y = 20) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }

    std::unique_ptr<DesktopWindow> window;
};

TEST_F(DesktopWindowTest, OpensWithTitleAndClientSize) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window->Handle(), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_STREQ(SDL_GetWindowTitle(window->Handle()), "Window Test");
    EXPECT_TRUE(window->Exists());
    EXPECT_EQ(window->SwapchainSource().Window, window->Handle());
}

TEST_F(DesktopWindowTest, QuitEndsTheWindow) {
    int closed = 0;
    window->Closed = [&] { ++closed; };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    // The quit is handled inside this pump, which also runs the Closed callback, so both results
    // can be checked right after it.
    window->PumpEvents();
    EXPECT_FALSE(window->Exists());
    EXPECT_EQ(closed, 1);
}

// Events after which the window's picture must be drawn again, whether or not the game changed it.
TEST_F(DesktopWindowTest, EventsThatLoseThePictureAskForARedrawOnce) {
    const std::uint32_t id = SDL_GetWindowID(window->Handle());
    const struct {
        std::uint8_t event;
        std::uint32_t window;
        bool redraw;
    } cases[] = {
        {SDL_WINDOWEVENT_SHOWN, id, true},        {SDL_WINDOWEVENT_EXPOSED, id, true},
        {SDL_WINDOWEVENT_RESTORED, id, true},     {SDL_WINDOWEVENT_SIZE_CHANGED, id, true},
        {SDL_WINDOWEVENT_MOVED, id, false},       {SDL_WINDOWEVENT_FOCUS_GAINED, id, false},
        {SDL_WINDOWEVENT_EXPOSED, id + 1, false},
    };
    EXPECT_FALSE(window->TakeRedrawRequest());
    // Each case gets its own pump and takes its request, so no request carries over into the next
    // case. The last row repeats an event that does ask for a redraw, but under another window's
    // id, to show that the id is compared.
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = c.event;
        e.window.windowID = c.window;
        Push(e);
        window->PumpEvents();
        EXPECT_EQ(window->TakeRedrawRequest(), c.redraw) << int(c.event) << " for window " << c.window;
        EXPECT_FALSE(window->TakeRedrawRequest()) << "asked once only";
    }
}

TEST_F(DesktopWindowTest, SnapshotOfKeysMouseAndWheel) {
    PushKey(SDLK_RETURN, true);
    PushButton(SDL_BUTTON_LEFT, true, 40, 50);
    PushButton(SDL_BUTTON_LEFT, false, 41, 51); // a click inside one pump still shows as down
    PushButton(SDL_BUTTON_RIGHT, true);
    PushButton(200, true); // beyond the table: ignored
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    Push(wheel);
    const InputSnapshot& s = window->PumpEvents();
    ASSERT_EQ(s.KeyEvents.size(), 1u);
    EXPECT_EQ(s.KeyEvents[0].Key, SDLK_RETURN);
    EXPECT_TRUE(s.KeyEvents[0].Down);
    EXPECT_TRUE(s.IsMouseDown(MouseButton::Left));
    EXPECT_TRUE(s.IsMouseDown(MouseButton::Right));
    // The last button event with a known button, the right press at the default position, decides
    // this value, not the left click at 40 and 41.
    EXPECT_FLOAT_EQ(s.MouseX, 10);
    EXPECT_FLOAT_EQ(s.WheelDelta, 1.0f);
    // Six events were pushed, the ignored button 200 among them. The check is a lower bound
    // because SDL may queue events of its own.
    EXPECT_GE(s.Events.size(), 6u);

    const InputSnapshot& next = window->PumpEvents();
    // The release already came in the first pump, so a click that began and ended there shows as
    // down for one snapshot only.
    EXPECT_FALSE(next.IsMouseDown(MouseButton::Left));
    EXPECT_TRUE(next.IsMouseDown(MouseButton::Right)); // still held
    EXPECT_FLOAT_EQ(next.WheelDelta, 0.0f);
    EXPECT_TRUE(next.KeyEvents.empty());
}

TEST_F(DesktopWindowTest, SetCursorOnlyCallsSdlOnChange) {
    EXPECT_EQ(window->Cursor(), CursorKind::Arrow);
    window->SetCursor(CursorKind::Arrow);
    EXPECT_EQ(window->CursorChangeCount(), 0);
    window->SetCursor(CursorKind::Hand);
    window->SetCursor(CursorKind::Hand);
    EXPECT_EQ(window->CursorChangeCount(), 1);
    window->SetCursor(CursorKind::Wait);
    EXPECT_EQ(window->Cursor(), CursorKind::Wait);
    EXPECT_EQ(window->CursorChangeCount(), 2);
}

TEST_F(DesktopWindowTest, AWarpGoesToTheWarpHandlerInsteadOfThePointerWhenOneIsSet) {
    window->SetMousePosition(12.9f, 7.2f); // the offscreen driver's warp arrives as a motion event
    EXPECT_FLOAT_EQ(window->PumpEvents().MouseX, 12);

    std::vector<std::pair<int, int>> warps;
    window->WarpMouse = [&](int x, int y) { warps.emplace_back(x, y); };
    // Coordinates are cut to whole pixels, 40.7 to 40. 1e30 does not fit an int, and converting it
    // directly would be undefined behaviour, so it has to be clamped to INT_MAX first.
    window->SetMousePosition(40.7f, 1e30f);
    const InputSnapshot& s = window->PumpEvents();
    EXPECT_EQ(warps, (std::vector<std::pair<int, int>>{{40, INT_MAX}}));
    EXPECT_FLOAT_EQ(s.MouseX, 12) << "the display's pointer stays where it was";
    EXPECT_FLOAT_EQ(s.MouseY, 7);
}

TEST_F(DesktopWindowTest, ScriptedEventsDriveTheInputContext) {
    InputContext input(*window);
    // The names the context writes must be declared here, because the fake throws on a write to an
    // undeclared one.
    testing::FakeSystemVariables vars(testing::InputVariableNames());
    PushKey(SDLK_SPACE, true);
    // Update pumps the window itself; the test never calls PumpEvents.
    input.Update(vars);
    EXPECT_TRUE(input.WasActionPressed(InputAction::Advance));
    EXPECT_EQ(vars.Bool("SYSTEM_XBOX360_button_a_down"), true);
    PushKey(SDLK_SPACE, false);
    PushButton(SDL_BUTTON_RIGHT, true);
    input.Update(vars);
    EXPECT_FALSE(input.IsActionHeld(InputAction::Advance));
    EXPECT_TRUE(input.WasActionPressed(InputAction::Cancel));
    EXPECT_EQ(vars.Bool("SYSTEM_r_button_down"), true);
    // A release must be written as false. Leaving the variable unset would give an empty optional,
    // which does not equal false.
    EXPECT_EQ(vars.Bool("SYSTEM_XBOX360_button_a_down"), false);
}

// A virtual controller goes through SDL's own controller layer: device added, button and axis events.
TEST_F(DesktopWindowTest, VirtualControllerReplacesTheStandIn) {
    InputContext input(*window);
    testing::FakeSystemVariables vars(testing::InputVariableNames());
    input.Update(vars);
    EXPECT_NE(dynamic_cast<const NullGamepad*>(&input.Raw().CurrentGamepad()), nullptr);

    // The virtual device has 6 axes, 15 buttons and no hats. The result is a device index, or
    // negative on failure.
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    input.Update(vars);
    const auto* pad = dynamic_cast<const SdlGamepad*>(&input.Raw().CurrentGamepad());
    ASSERT_NE(pad, nullptr);

    // The lookup takes the instance id, not the device index, and finds only joysticks that are
    // already open, so it also shows that the pad opened the device.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(pad->InstanceId());
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
    // 32767 is the top of SDL's axis range and must come out as exactly 1.0.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    input.Update(vars);
    EXPECT_TRUE(input.WasActionPressed(InputAction::Activate));
    EXPECT_EQ(vars.Bool("SYSTEM_XBOX360_button_start_down"), true);
    EXPECT_FLOAT_EQ(input.GetTriggerValue(1), 1.0f);

    // A second controller keeps the first.
    int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(second, 0);
    input.Update(vars);
    // Comparing addresses shows that the same pad object is still in use, not a new one for the
    // same device.
    EXPECT_EQ(&input.Raw().CurrentGamepad(), pad);

    // The later device goes first: device indices can shift when a device is removed, so detaching
    // the first one earlier could leave the second index stale.
    SDL_JoystickDetachVirtual(second);
    SDL_JoystickDetachVirtual(device);
    input.Update(vars);
    // The virtual buttons were never released, so it is the removal of the controller that must
    // end the held action.
    EXPECT_FALSE(input.IsActionHeld(InputAction::Activate));
    input.Dispose();
}

TEST(SdlGamepadEvents, OutOfRangeIndicesAreIgnored) {
    // There is no fixture here to start SDL, so the test starts the controller subsystem itself.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    SDL_GameController* controller = SDL_GameControllerOpen(device);
    ASSERT_NE(controller, nullptr);
    SdlGamepad pad(controller);
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = pad.InstanceId();
    // Button 15 is the last one the pad keeps, as checked below. 16 is the first past it and 255
    // the largest value the event's 8-bit field can hold.
    for (std::uint8_t b : {16, 20, 255}) {
        e.cbutton.button = b;
        pad.ProcessEvent(e);
    }
    e.cbutton.button = 15;
    pad.ProcessEvent(e);
    EXPECT_TRUE(pad.IsButtonDown(15));
    EXPECT_FALSE(pad.IsButtonDown(16));
    e.cbutton.which = pad.InstanceId() + 1; // another controller's event
    e.cbutton.button = 0;
    pad.ProcessEvent(e);
    EXPECT_FALSE(pad.IsButtonDown(0));
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.which = pad.InstanceId();
    axis.caxis.axis = 200;
    axis.caxis.value = 1000;
    pad.ProcessEvent(axis);
    axis.caxis.axis = 1;
    // The negative side reaches one step further than the positive. Dividing by 32767 alone would
    // give about -1.00003, which EXPECT_FLOAT_EQ would reject, so the result has to be limited to
    // -1.
    axis.caxis.value = -32768;
    pad.ProcessEvent(axis);
    EXPECT_FLOAT_EQ(pad.GetAxis(1), -1.0f);
    EXPECT_FLOAT_EQ(pad.GetAxis(200), 0.0f);
    pad.Dispose();
    SDL_JoystickDetachVirtual(device);
}

} // namespace
} // namespace kv::engine
