// Choices: the state events, what each event does to the state items and threads, and focus links.
#include "graphics/items/Choice.h"

#include "graphics/RenderTestSupport.h"
#include "common/Errors.h"
#include "engine/World.h"
#include "engine/entities/VmThread.h"
#include "graphics/RenderItem2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kv::graphics {
namespace {

using engine::Entity;
using engine::EntityId;
using Event = Choice::ChoiceEvent;

// A flat item of a fixed size, hit on its rectangle.
class Panel final : public RenderItem2D {
public:
    Panel(EntityId id, Entity* parent, SizeF size) : RenderItem2D(std::move(id), parent, 0), size_(size) {}
    engine::EntityKind Kind() const override { return engine::EntityKind::Sprite; }
    SizeF GetSize(RenderContext*) const override { return size_; }

private:
    SizeF size_;
};

// Only counts termination requests and does not end by itself: a thread that was asked to stop
// still reports that it is running until a test sets ended.
struct FakeThread final : engine::ScriptThreadHandle {
    explicit FakeThread(std::uint32_t id) : id(id) {}
    std::uint32_t ThreadId() const override { return id; }
    bool HasEnded() const override { return ended; }
    bool HasCallFrames() const override { return !ended; }
    void QueueTerminate() override { ++terminates; }
    void QueueSuspend() override {}
    void QueueResume() override {}
    std::uint32_t id;
    bool ended = false;
    int terminates = 0;
};

// Stands in for the script engine when a thread is restarted. It logs the entry name and keeps a
// shared reference to each new thread, so a test can inspect threads[0] after the restart. Ids
// start at 100, since the size is read before the push.
struct FakeFactory final : engine::ScriptThreadFactory {
    std::shared_ptr<engine::ScriptThreadHandle> CreateThread(const std::string& target) override {
        created.push_back(target);
        threads.push_back(std::make_shared<FakeThread>(100 + static_cast<std::uint32_t>(threads.size())));
        return threads.back();
    }
    std::vector<std::string> created;
    std::vector<std::shared_ptr<FakeThread>> threads;
};

// The mouse starts at (-100, -100), off all the items. SetMousePosition() only records the request
// and leaves mouse unchanged, so warping the cursor does not feed back into the next frame. The
// renderer may be null, which one test relies on.
class FakeUi final : public UiContext {
public:
    FakeUi(engine::World& world, RenderContext* render) : world_(world), render_(render) {}
    engine::World& ActiveWorld() override { return world_; }
    RenderContext* Render() override { return render_; }
    Vector2 MousePosition() const override { return mouse; }
    bool IsLeftButtonDown() const override { return left; }
    void SetMousePosition(float x, float y) override { warps.push_back({x, y}); }

    Vector2 mouse{-100, -100};
    bool left = false;
    std::vector<Vector2> warps;

private:
    engine::World& world_;
    RenderContext* render_;
};

// "menu" with a 20×10 picture at (10, 10) under MouseUsual, one item under MouseOver and one under MouseClick, and
// a thread under MouseOver and MouseLeave.
class ChoiceTest : public ::testing::Test {
protected:
    // Parents are added before their children, because each new path is resolved to a parent
    // pointer on creation. The choice is not constructed here but fetched as the UI element of
    // "menu" once its state children exist; the cast leaves null if there is none, which the first
    // event test asserts against.
    ChoiceTest() {
        Basic("menu");
        Basic("menu/MouseUsual");
        picture = Item("menu/MouseUsual/pic", {20, 10});
        picture->ItemTransform.Position = {10, 10, 0};
        Basic("menu/MouseOver");
        over = Item("menu/MouseOver/hi", {20, 10});
        Basic("menu/MouseClick");
        click = Item("menu/MouseClick/down", {20, 10});
        Basic("menu/MouseLeave");
        overThread = Thread("menu/MouseOver/run", "over");
        leaveThread = Thread("menu/MouseLeave/run", "leave");
        choice = dynamic_cast<Choice*>(world.GetByPath(1, "menu")->GetUiElement());
        Layout();
    }

    void Basic(const std::string& path) {
        auto target = *world.ResolveForCreate(1, path);
        world.Add(std::make_unique<engine::BasicEntity>(target.Id, target.Parent), world.BasicEntities(), true);
    }
    Panel* Item(const std::string& path, SizeF size) {
        auto target = *world.ResolveForCreate(1, path);
        return world.Add(std::make_unique<Panel>(target.Id, target.Parent, size), world.RenderItems(), true);
    }
    // Adds a thread that already has a running handle. The factory and entry name are passed along
    // for restarts, which ask the factory for a new handle. The fixture keeps its own reference to
    // the first handle, so the returned pointer stays valid after a restart replaces it.
    FakeThread* Thread(const std::string& path, const std::string& entry) {
        auto target = *world.ResolveForCreate(1, path);
        auto handle = std::make_shared<FakeThread>(static_cast<std::uint32_t>(world.EntityCount()));
        FakeThread* raw = handle.get();
        world.Add(std::make_unique<engine::VmThread>(target.Id, target.Parent, factory, entry, handle),
                  world.VmThreads(), true);
        handles.push_back(std::move(handle));
        return raw;
    }
    // Called once, at the end of the constructor. Frame() does not repeat it, so a test that moves
    // an item afterwards works with the old layout unless it calls this again.
    void Layout() {
        for (Panel* p : {picture, over, click}) p->Layout(*render.context);
    }
    // Feeds one frame of input to the choice and returns what it reports, which is true only for a
    // click. The state carries over between calls, so the order of frames within a test matters.
    bool Frame(Vector2 mouse, bool left) {
        ui.mouse = mouse;
        ui.left = left;
        return choice->HandleEvents(ui);
    }
    // The opacity an item shows now, or the one its running fade goes to.
    static float Target(const RenderItem& item) {
        return item.FadeAnimation() ? item.FadeAnimation()->End : item.Color.W;
    }

    engine::World world;
    fakes::RenderFixture render;
    FakeUi ui{world, render.context.get()};
    FakeFactory factory;
    std::vector<std::shared_ptr<FakeThread>> handles;
    Panel* picture = nullptr;
    Panel* over = nullptr;
    Panel* click = nullptr;
    FakeThread* overThread = nullptr;
    FakeThread* leaveThread = nullptr;
    Choice* choice = nullptr;
};

TEST(ChoiceEvents, FollowFromTheOldAndNewState) {
    struct Case {
        std::uint8_t Old, New;
        Event Expected;
    };
    // State 0 is off the picture, 1 is hovering and 2 is pressed on it. A click needs 1 -> 2, so a
    // button already held when the cursor arrives (0 -> 2) gives no event, while releasing on the
    // picture (2 -> 1) counts as entering again.
    const Case cases[] = {
        {0, 0, Event::None},  {0, 1, Event::Enter}, {0, 2, Event::None}, // pressed outside, then moved on
        {1, 0, Event::Leave}, {1, 1, Event::None},  {1, 2, Event::Click},
        {2, 0, Event::Leave}, {2, 1, Event::Enter}, {2, 2, Event::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Choice::EventFor(c.Old, c.New), c.Expected) << int(c.Old) << " -> " << int(c.New);
}

TEST_F(ChoiceTest, EnterClickAndLeaveSwitchTheStateItemsAndThreads) {
    ASSERT_NE(choice, nullptr);
    // The picture covers x 10 to 30 and y 10 to 20, so (5, 5) misses it and (15, 12) below hits
    // it.
    EXPECT_FALSE(Frame({5, 5}, false));
    EXPECT_EQ(choice->State, 0);

    // Enter: the picture fades out, the over item shows at once, the leave thread stops, the over thread restarts.
    EXPECT_FALSE(Frame({15, 12}, false));
    EXPECT_TRUE(choice->IsHovered());
    EXPECT_FLOAT_EQ(Target(*picture), 0.0f);
    ASSERT_NE(picture->FadeAnimation(), nullptr);
    EXPECT_FLOAT_EQ(picture->FadeAnimation()->ToSaveData().Animation.DurationMilliseconds, 200.0f);
    EXPECT_FLOAT_EQ(over->Color.W, 1.0f);
    EXPECT_FLOAT_EQ(click->Color.W, 0.0f);
    EXPECT_EQ(leaveThread->terminates, 1);
    EXPECT_EQ(overThread->terminates, 1) << "restarted: the running thread ends and a new one starts";
    // The leave thread was only stopped, so the restart of the over thread is the single creation.
    // From here the running over thread is factory.threads[0]; overThread still points to the old
    // handle.
    EXPECT_EQ(factory.created, (std::vector<std::string>{"over"}));

    // Held on the picture: nothing new.
    EXPECT_FALSE(Frame({16, 12}, false));
    EXPECT_EQ(factory.created.size(), 1u);

    // Click: picture and over item hidden at once, the click item shown; only the click reports true.
    EXPECT_TRUE(Frame({16, 12}, true));
    EXPECT_EQ(choice->State, 2);
    EXPECT_FLOAT_EQ(picture->Color.W, 0.0f);
    EXPECT_EQ(picture->FadeAnimation(), nullptr);
    EXPECT_FLOAT_EQ(over->Color.W, 0.0f);
    EXPECT_FLOAT_EQ(click->Color.W, 1.0f);
    EXPECT_EQ(factory.threads[0]->terminates, 1) << "the restarted over thread is stopped";
    EXPECT_FALSE(Frame({16, 12}, true)) << "holding the button is not a second click";

    // Pressed, then straight off the picture: Leave. The picture fades back in, the leave thread restarts.
    EXPECT_FALSE(Frame({100, 100}, true));
    EXPECT_EQ(choice->State, 0);
    EXPECT_FLOAT_EQ(Target(*picture), 1.0f);
    // The over item was already hidden by the click, so leaving must not bring it back.
    EXPECT_FLOAT_EQ(Target(*over), 0.0f);
    EXPECT_FLOAT_EQ(click->Color.W, 0.0f);
    // The log is cumulative: "over" dates from the Enter above, and only "leave" was added by this
    // event.
    EXPECT_EQ(factory.created, (std::vector<std::string>{"over", "leave"}));
}

TEST_F(ChoiceTest, ThreadsThatHaveEndedAreNotStoppedAgain) {
    leaveThread->ended = true;
    overThread->ended = true;
    // Enter still restarts the over thread although the old one has ended, which is why
    // factory.threads[0] exists below. Only the termination request is skipped.
    Frame({15, 12}, false); // Enter
    EXPECT_EQ(leaveThread->terminates, 0);
    EXPECT_EQ(overThread->terminates, 0);
    factory.threads[0]->ended = true;
    Frame({15, 12}, true); // Click stops both threads, and both have ended
    EXPECT_EQ(factory.threads[0]->terminates, 0);
    EXPECT_EQ(leaveThread->terminates, 0);
}

TEST_F(ChoiceTest, WithoutAPictureOrARendererNothingHappens) {
    FakeUi blind(world, nullptr);
    // The cursor is on the picture, so the missing renderer is the only reason for the state to
    // stay 0.
    blind.mouse = {15, 12};
    EXPECT_FALSE(choice->HandleEvents(blind));
    EXPECT_EQ(choice->State, 0);
    // The picture pointer dangles after this. Frame() is still fine to call because it only passes
    // on the input, but Layout() would use the destroyed item.
    world.Destroy(picture->Id());
    EXPECT_FALSE(Frame({15, 12}, true));
    EXPECT_EQ(choice->State, 0);
}

// The mouse stays at its off-screen start and the button is up, so the item and thread changes
// come from Activate() alone. They match those of a mouse click: picture hidden, click item shown,
// both threads stopped.
TEST_F(ChoiceTest, ActivateClicksWithoutTheMouse) {
    choice->Activate(ui);
    EXPECT_FLOAT_EQ(picture->Color.W, 0.0f);
    EXPECT_FLOAT_EQ(click->Color.W, 1.0f);
    EXPECT_EQ(leaveThread->terminates, 1);
    EXPECT_EQ(overThread->terminates, 1);
}

TEST_F(ChoiceTest, FocusLinksAndTheCursorOnThePicture) {
    const EntityId other = world.ResolvePath(1, "other");
    // Directions run from 0 to 3, so this is the highest valid one. Setting a direction outside
    // the range is ignored, while reading one throws; the calls below check both, and that the
    // other three links stay at their default.
    choice->SetNextFocus(3, other);
    choice->SetNextFocus(4, other);  // no such direction: nothing
    choice->SetNextFocus(-1, other);
    EXPECT_EQ(choice->GetNextFocus(3), other);
    for (int d : {0, 1, 2}) EXPECT_TRUE(choice->GetNextFocus(d).IsDefault());
    EXPECT_THROW(choice->GetNextFocus(4), InvalidOperationException);

    // Focusing a choice puts the cursor on the centre of its picture, truncated; far-off positions saturate.
    picture->ItemTransform.Position = {10.7f, 10, 0};
    // The 20×10 picture at (10.7, 10) has its centre at (20.7, 15), which truncates to (20, 15).
    choice->Focus(ui);
    // NaN becomes 0 and 1e30 is held at the largest 32-bit integer. Converting such values to an
    // integer without a range check is undefined behaviour in C++, hence the explicit case.
    picture->ItemTransform.Position = {std::numeric_limits<float>::quiet_NaN(), 1e30f, 0};
    choice->Focus(ui);
    ASSERT_EQ(ui.warps.size(), 2u);
    EXPECT_EQ(ui.warps[0], (Vector2{20, 15}));
    EXPECT_EQ(ui.warps[1].X, 0.0f);
    // The limit 2147483647 has no exact float and rounds to 2147483648, so the expected value goes
    // through the same conversion.
    EXPECT_EQ(ui.warps[1].Y, static_cast<float>(std::numeric_limits<std::int32_t>::max()));
}

} // namespace
} // namespace kv::graphics
