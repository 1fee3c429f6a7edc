/*
 * Runs scripted window snapshots and fake controllers through the input classes and compares the
 * resulting actions, variable writes and trigger values with expected ones. An InputContext test
 * queues snapshots in a ScriptedWindow, passes a factory that builds the gamepad, and calls Update
 * once per frame; an Update consumes one snapshot, so the position in the queue is the frame
 * number. The controller replacement test drives RawInput directly with SDL device events, and the
 * axis test calls a static function with no window at all.
 */
#include "engine/input/InputContext.h"

#include "engine/support/FakeSystemVariables.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace kv::engine {
namespace {

using testing::FakeSystemVariables;

// A window whose pumps return scripted snapshots (an empty one when the script runs out).
class ScriptedWindow final : public GameWindow {
public:
    bool Exists() const override { return true; }
    platform::SwapchainSource SwapchainSource() const override { return {}; }
    // Copies the front snapshot into a member before popping it, because the caller receives a
    // reference and the deque element is destroyed by pop_front. The reference stays valid, but
    // its contents change at the next pump.
    const InputSnapshot& PumpEvents() override {
        current_ = InputSnapshot{};
        if (!frames.empty()) {
            current_ = frames.front();
            frames.pop_front();
        }
        return current_;
    }
    void SetMousePosition(float, float) override {}
    void SetCursor(CursorKind) override {}

    std::deque<InputSnapshot> frames;

private:
    InputSnapshot current_;
};

class FakeGamepad final : public Gamepad {
public:
    // The disposal counter belongs to the test and is optional. It lives outside the pad, so the
    // count can still be read after the pad has been destroyed.
    explicit FakeGamepad(bool wantsReplacement, int* disposed = nullptr)
        : wantsReplacement_(wantsReplacement), disposed_(disposed) {}
    // The answer is fixed at construction and ignores the event, so a test decides in advance
    // which pad gives way to a newly attached controller.
    bool WantsReplacement(const SDL_ControllerDeviceEvent&) const override { return wantsReplacement_; }
    // Axes 4 and 5 are SDL's left and right trigger; the stick axes read as 0, so they cannot
    // disturb a test.
    float GetAxis(int axis) const override { return axis == 4 ? leftTrigger : axis == 5 ? rightTrigger : 0; }
    bool IsButtonDown(int button) const override { return buttons.count(button) != 0; }
    void Dispose() override {
        if (disposed_) ++*disposed_;
    }

    std::set<int> buttons;
    float leftTrigger = 0, rightTrigger = 0;

private:
    bool wantsReplacement_;
    int* disposed_;
};

// Event order is kept, so one snapshot can hold a press and the release of the same key.
InputSnapshot Keys(std::initializer_list<KeyEvent> keys) {
    InputSnapshot s;
    s.KeyEvents = keys;
    return s;
}

InputSnapshot Mouse(MouseButton button) {
    InputSnapshot s;
    s.MouseDown[static_cast<std::size_t>(button)] = true;
    return s;
}

InputSnapshot Wheel(float delta) {
    InputSnapshot s;
    s.WheelDelta = delta;
    return s;
}

// Asks about every action instead of the expected ones, so a comparison with its result also fails
// on an action that should not be down.
std::set<InputAction> DownActions(const InputContext& input) {
    std::set<InputAction> down;
    for (std::size_t i = 0; i < InputActionCount; ++i)
        if (input.IsActionDown(static_cast<InputAction>(i))) down.insert(static_cast<InputAction>(i));
    return down;
}

TEST(InputContext, ActionTable) {
    using A = InputAction;
    struct Row { const char* name; InputSnapshot snapshot; std::set<int> buttons; std::set<A> down; };
    const Row rows[] = {
        {"left mouse", Mouse(MouseButton::Left), {}, {A::Activate, A::Advance}},
        {"right mouse", Mouse(MouseButton::Right), {}, {A::Cancel}},
        {"middle mouse", Mouse(MouseButton::Middle), {}, {}},
        {"Enter", Keys({{SDLK_RETURN, true}}), {}, {A::Activate, A::Advance}},
        {"keypad Enter", Keys({{SDLK_KP_ENTER, true}}), {}, {A::Activate, A::Advance}},
        {"Space", Keys({{SDLK_SPACE, true}}), {}, {A::Advance}},
        {"BackSpace", Keys({{SDLK_BACKSPACE, true}}), {}, {A::Cancel}},
        {"Escape", Keys({{SDLK_ESCAPE, true}}), {}, {A::Cancel}},
        {"arrows", Keys({{SDLK_LEFT, true}, {SDLK_UP, true}, {SDLK_RIGHT, true}, {SDLK_DOWN, true}}), {},
         {A::Left, A::Up, A::Right, A::Down}},
        {"left Control", Keys({{SDLK_LCTRL, true}}), {}, {A::Skip}},
        {"right Control", Keys({{SDLK_RCTRL, true}}), {}, {A::Skip}},
        {"wheel up", Wheel(1), {}, {A::Up}},
        {"wheel down", Wheel(-0.5f), {}, {A::Down}},
        {"controller A", {}, {SDL_CONTROLLER_BUTTON_A}, {A::Activate, A::Advance}},
        {"controller B", {}, {SDL_CONTROLLER_BUTTON_B}, {A::Cancel}},
        {"controller D-pad", {}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_UP,
                                  SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
         {A::Left, A::Up, A::Right, A::Down}},
        {"controller X, Y, Start", {}, {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START}, {}},
        {"other key", Keys({{SDLK_a, true}}), {}, {}},
    };
    // A new window and context per row keep a key held in one row from leaking into the next.
    for (const auto& r : rows) {
        ScriptedWindow window;
        window.frames.push_back(r.snapshot);
        // The pad gets its buttons inside the factory, so they are already down when the first
        // Update reads it.
        InputContext input(window, [&] {
            auto pad = std::make_unique<FakeGamepad>(false);
            pad->buttons = r.buttons;
            return pad;
        });
        FakeSystemVariables vars({});
        input.Update(vars);
        EXPECT_EQ(DownActions(input), r.down) << r.name;
    }
}

TEST(InputContext, HeldAndPressedAcrossFrames) {
    ScriptedWindow window;
    // Enter goes down in frame 0 and up in frame 3. The two empty snapshots between them carry no
    // key event, so the key must be remembered as held. The wheel turns in frame 4 only.
    window.frames = {Keys({{SDLK_RETURN, true}}), {}, {}, Keys({{SDLK_RETURN, false}}), Wheel(1), {}};
    InputContext input(window, [] { return std::make_unique<NullGamepad>(); });
    FakeSystemVariables vars({});
    struct Expect { bool advanceHeld, advancePressed, upHeld, upPressed; };
    // Pressed is true just in the frame where the action begins, held for as long as it lasts. A
    // wheel step has no release event, so Up is held and pressed in frame 4 and gone in frame 5 by
    // itself.
    const Expect frames[] = {
        {true, true, false, false}, {true, false, false, false}, {true, false, false, false},
        {false, false, false, false}, {false, false, true, true}, {false, false, false, false},
    };
    for (std::size_t f = 0; f < std::size(frames); ++f) {
        input.Update(vars);
        EXPECT_EQ(input.IsActionHeld(InputAction::Advance), frames[f].advanceHeld) << "frame " << f;
        EXPECT_EQ(input.WasActionPressed(InputAction::Advance), frames[f].advancePressed) << "frame " << f;
        EXPECT_EQ(input.IsActionHeld(InputAction::Up), frames[f].upHeld) << "frame " << f;
        EXPECT_EQ(input.WasActionPressed(InputAction::Up), frames[f].upPressed) << "frame " << f;
    }
}

TEST(InputContext, KeyTappedBetweenFramesCountsForOneFrame) {
    ScriptedWindow window;
    // After both events the key is up, so looking at the final key state alone would lose the tap.
    window.frames = {Keys({{SDLK_ESCAPE, true}, {SDLK_ESCAPE, false}}), {}};
    InputContext input(window, [] { return std::make_unique<NullGamepad>(); });
    FakeSystemVariables vars({});
    input.Update(vars);
    EXPECT_TRUE(input.WasActionPressed(InputAction::Cancel));
    input.Update(vars);
    EXPECT_FALSE(input.IsActionHeld(InputAction::Cancel));
}

TEST(InputContext, WritesDeclaredInputVariables) {
    ScriptedWindow window;
    window.frames = {Keys({{SDLK_ESCAPE, true}, {SDLK_LEFT, true}, {SDLK_SPACE, true}})};
    FakeGamepad* padView = nullptr;
    InputContext input(window, [&] {
        auto pad = std::make_unique<FakeGamepad>(false);
        pad->buttons = {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
        // The context owns the pad; this raw pointer merely shows, by being set before any Update,
        // that the constructor calls the factory.
        padView = pad.get();
        return pad;
    });
    ASSERT_NE(padView, nullptr);
    FakeSystemVariables all(testing::InputVariableNames());
    input.Update(all);
    // The variables follow actions as well as pad buttons: a_down is true from Space and b_down
    // from Escape, though the pad holds neither A nor B. Likewise r_button_down is true with no
    // mouse button down. Start and rb come from the pad.
    const std::map<std::string, std::optional<bool>> expected = {
        {"SYSTEM_r_button_down", true},          {"SYSTEM_XBOX360_button_start_down", true},
        {"SYSTEM_XBOX360_button_a_down", true},  {"SYSTEM_XBOX360_button_b_down", true},
        {"SYSTEM_XBOX360_button_y_down", false}, {"SYSTEM_XBOX360_button_left_down", true},
        {"SYSTEM_XBOX360_button_down_down", false}, {"SYSTEM_XBOX360_button_right_down", false},
        {"SYSTEM_XBOX360_button_up_down", false}, {"SYSTEM_XBOX360_button_lb_down", false},
        {"SYSTEM_XBOX360_button_rb_down", true},
    };
    EXPECT_EQ(all.Bools(), expected);
    EXPECT_EQ(all.writes, testing::InputVariableNames()); // in the documented order

    // A game that declares only some of them gets only those.
    FakeSystemVariables some({"SYSTEM_r_button_down", "SYSTEM_unrelated"});
    // The script has run out, so this frame has no key events. The declared input variable is
    // still written once, and the unrelated one stays unset.
    input.Update(some);
    EXPECT_EQ(some.writes, std::vector<std::string>{"SYSTEM_r_button_down"});
    EXPECT_EQ(some.Bool("SYSTEM_unrelated"), std::nullopt);
}

TEST(InputContext, TriggerValues) {
    ScriptedWindow window;
    // In the first frame the pad's own values come through. In the second the Left key lifts
    // trigger 0 from 0.25 to 1, while trigger 1 keeps its 0.75.
    window.frames = {{}, Keys({{SDLK_LEFT, true}})};
    InputContext input(window, [] {
        auto pad = std::make_unique<FakeGamepad>(false);
        pad->leftTrigger = 0.25f;
        pad->rightTrigger = 0.75f;
        return pad;
    });
    FakeSystemVariables vars({});
    input.Update(vars);
    EXPECT_FLOAT_EQ(input.GetTriggerValue(0), 0.25f);
    EXPECT_FLOAT_EQ(input.GetTriggerValue(1), 0.75f);
    // Indices other than 0 and 1, negative ones included, read as 0 instead of failing.
    EXPECT_FLOAT_EQ(input.GetTriggerValue(2), 0.0f);
    EXPECT_FLOAT_EQ(input.GetTriggerValue(-1), 0.0f);
    input.Update(vars);
    EXPECT_FLOAT_EQ(input.GetTriggerValue(0), 1.0f);
    EXPECT_FLOAT_EQ(input.GetTriggerValue(1), 0.75f);
}

SDL_Event DeviceEvent(std::uint32_t type) {
    SDL_Event e{};
    e.type = type;
    e.cdevice.which = 0;
    return e;
}

TEST(RawInput, GamepadReplacement) {
    ScriptedWindow window;
    int created = 0, disposed = 0;
    std::vector<bool> wants = {true, false, true}; // a null pad, then a real one, then a null one again
    // The creation number picks the answer for each pad. Using at() makes a fourth creation throw
    // instead of reading past the list.
    RawInput raw(window, [&] { return std::make_unique<FakeGamepad>(wants.at(static_cast<std::size_t>(created++)), &disposed); });
    EXPECT_EQ(created, 1);
    raw.ProcessEvent(DeviceEvent(SDL_CONTROLLERDEVICEADDED)); // replaces the stand-in
    EXPECT_EQ(created, 2);
    EXPECT_EQ(disposed, 1);
    raw.ProcessEvent(DeviceEvent(SDL_CONTROLLERDEVICEADDED)); // a second controller keeps the first
    EXPECT_EQ(created, 2);
    EXPECT_EQ(disposed, 1);
    // The current pad answers false to WantsReplacement, yet removal replaces it: the third pad is
    // created and the second one disposed.
    raw.ProcessEvent(DeviceEvent(SDL_CONTROLLERDEVICEREMOVED)); // removal always recreates
    EXPECT_EQ(created, 3);
    EXPECT_EQ(disposed, 2);
}

TEST(SdlGamepad, NormalisesAxes) {
    struct Row { int in; float out; };
    // The divisor is 32767, so full positive deflection gives exactly 1. The range of a signed
    // 16-bit axis is lopsided: -32768 / 32767 would fall just below -1 and has to be clamped.
    const Row rows[] = {{0, 0.0f}, {32767, 1.0f}, {-32767, -1.0f}, {-32768, -1.0f}, {16384, 16384.0f / 32767.0f}};
    for (const auto& r : rows) EXPECT_FLOAT_EQ(SdlGamepad::NormalizeAxis(r.in), r.out) << r.in;
}

} // namespace
} // namespace kv::engine
