// Scroll bars: where the knob starts, how the drag moves it along its track, the value read from it, and focus.
#include "graphics/items/Scrollbar.h"

#include "graphics/RenderTestSupport.h"
#include "common/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kv::graphics {
namespace {

using script::KvScrollDirection;

// Stands in for the user interface with a scripted mouse. Tests set the mouse and left fields
// directly, cursor moves are only recorded in warps and never change mouse, and code that reached
// for the world would fail on the throw.
class FakeUi final : public UiContext {
public:
    explicit FakeUi(RenderContext* render) : render_(render) {}
    engine::World& ActiveWorld() override { throw InvalidOperationException("no world here"); }
    RenderContext* Render() override { return render_; }
    Vector2 MousePosition() const override { return mouse; }
    bool IsLeftButtonDown() const override { return left; }
    void SetMousePosition(float x, float y) override { warps.push_back({x, y}); }
    Vector2 mouse{-1000, -1000};
    bool left = false;
    std::vector<Vector2> warps;

private:
    RenderContext* render_;
};

struct BarFixture {
    fakes::RenderFixture render;
    // Takes a raw pointer out of render, so render has to be declared first: it is then built
    // before the pointer is read and destroyed after ui.
    FakeUi ui{render.context.get()};

    // A 20×10 knob.
    std::unique_ptr<Scrollbar> Make(KvScrollDirection direction, Vector2 start, Vector2 end, float value) {
        auto bar = std::make_unique<Scrollbar>(engine::EntityId("bar", 1), nullptr, 0, direction,
                                               SpriteTexture::SolidColor({1, 1, 1, 1}, 20, 10), start, end, value);
        // Frame handles input before it lays out, so without this call the first Frame of a test
        // would run on a bar that was never laid out.
        bar->Layout(*render.context);
        return bar;
    }
    // Plays one frame: input against the last layout, then a new layout. Returns what HandleEvents
    // reported, true while the knob is dragged.
    bool Frame(Scrollbar& bar, Vector2 mouse, bool left) {
        ui.mouse = mouse;
        ui.left = left;
        const bool dragging = bar.HandleEvents(ui);
        bar.Layout(*render.context);
        return dragging;
    }
};

TEST(Scrollbar, TheKnobStartsAtItsValueAlongTheTrack) {
    struct Case {
        const char* Name;
        KvScrollDirection Direction;
        Vector2 Start, End;
        float Value;
        Vector3 Position;
    };
    // The knob sits at start + value * (end - start) on the bar's axis: 50 + 0.25 * 400 = 150, or
    // 450 - 0.25 * 400 = 350 when the end comes first. The values 3 and -1 are clamped to the
    // ends.
    const Case cases[] = {
        {"vertical", KvScrollDirection::Vertical, {100, 50}, {100, 450}, 0.25f, {100, 150, 0}},
        {"vertical, end before start", KvScrollDirection::Vertical, {100, 450}, {100, 50}, 0.25f, {100, 350, 0}},
        {"horizontal, other coordinate from the start", KvScrollDirection::Horizontal, {0, 7}, {200, 9}, 0.5f, {100, 7, 0}},
        {"value beyond 1", KvScrollDirection::Horizontal, {0, 0}, {200, 0}, 3.0f, {200, 0, 0}},
        {"value below 0", KvScrollDirection::Horizontal, {0, 0}, {200, 0}, -1.0f, {0, 0, 0}},
    };
    BarFixture f;
    for (const Case& c : cases) {
        auto bar = f.Make(c.Direction, c.Start, c.End, c.Value);
        EXPECT_EQ(bar->ItemTransform.Position, c.Position) << c.Name;
        EXPECT_FLOAT_EQ(bar->GetValue(), std::clamp(c.Value, 0.0f, 1.0f)) << c.Name;
        EXPECT_EQ(bar->GetSize(f.render.context.get()), (SizeF{20, 10})) << c.Name;
    }
}

TEST(Scrollbar, DraggingMovesTheKnobAlongTheTrackEvenOffTheKnob) {
    BarFixture f;
    auto bar = f.Make(KvScrollDirection::Vertical, {100, 50}, {100, 450}, 0.25f);
    EXPECT_FALSE(f.Frame(*bar, {0, 0}, false));
    EXPECT_EQ(bar->State, 0);
    // The knob covers (100, 150) to (120, 160) here, so this point hits it.
    EXPECT_FALSE(f.Frame(*bar, {105, 152}, false)) << "hovering";
    EXPECT_EQ(bar->State, 1);
    EXPECT_TRUE(bar->IsHovered());
    EXPECT_TRUE(f.Frame(*bar, {105, 152}, true));
    // The knob's top edge goes to the mouse's Y itself: the 2 units between them at the press are
    // not kept as an offset.
    EXPECT_EQ(bar->ItemTransform.Position, (Vector3{100, 152, 0}));
    // Held off the knob and past the end: the knob stops at the end; the other coordinate stays.
    EXPECT_TRUE(f.Frame(*bar, {300, 600}, true));
    EXPECT_EQ(bar->ItemTransform.Position, (Vector3{100, 450, 0}));
    EXPECT_FLOAT_EQ(bar->GetValue(), 1.0f);
    EXPECT_TRUE(f.Frame(*bar, {300, -20}, true));
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);
    // Y 250 would read as 0.5 on this track, but a frame with the button up moves nothing, so the
    // value of the last dragged frame stays.
    EXPECT_FALSE(f.Frame(*bar, {300, 250}, false)) << "released off the knob";
    EXPECT_EQ(bar->State, 0);
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);
    // A press that starts off the knob drags nothing.
    EXPECT_FALSE(f.Frame(*bar, {300, 250}, true));
    EXPECT_EQ(bar->ItemTransform.Position.Y, 50.0f);
    EXPECT_TRUE(f.Frame(*bar, {105, 55}, true)) << "moving onto the knob with the button held takes it";
    EXPECT_EQ(bar->ItemTransform.Position.Y, 55.0f);

    // Measured from the start, when the end lies before it.
    auto reverse = f.Make(KvScrollDirection::Vertical, {100, 450}, {100, 50}, 0);
    f.Frame(*reverse, {105, 452}, true);
    // The distance from the start is 450 - 150 = 300 of 400, hence 0.75.
    f.Frame(*reverse, {105, 150}, true);
    EXPECT_FLOAT_EQ(reverse->GetValue(), 0.75f);
}

TEST(Scrollbar, TheValueStaysANumberFrom0To1) {
    BarFixture f;
    // Start and end share x = 40, so a value taken as offset over length would be 0 / 0. It must
    // read as 0, even though 0.5 was passed in.
    auto flat = f.Make(KvScrollDirection::Horizontal, {40, 10}, {40, 90}, 0.5f); // no length along x
    EXPECT_EQ(flat->TrackLength(), 0.0f);
    EXPECT_EQ(flat->GetValue(), 0.0f);
    auto bar = f.Make(KvScrollDirection::Horizontal, {0, 0}, {100, 0}, 0);
    // GetValue works from the knob's current position, so it has to clamp by itself: 250 / 100 is
    // 2.5 and reads as 1.
    bar->ItemTransform.Position.X = 250; // a script's move takes the knob off its track
    EXPECT_EQ(bar->GetValue(), 1.0f);
    bar->ItemTransform.Position.X = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(bar->GetValue(), 0.0f);
}

TEST(Scrollbar, ANaNEndPointFailsTheDragInsteadOfMovingTheKnobAnywhere) {
    BarFixture f;
    auto bar = f.Make(KvScrollDirection::Horizontal, {0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, 0);
    f.Frame(*bar, {5, 5}, false);
    // The press goes straight to HandleEvents instead of through Frame, so the exception is known
    // to come from the input step and not from the layout after it.
    f.ui.mouse = {5, 5};
    f.ui.left = true;
    EXPECT_THROW(bar->HandleEvents(f.ui), ArgumentException);
}

TEST(Scrollbar, IsItsOwnInterfaceElementAndFocusCentresTheCursorOnTheKnob) {
    BarFixture f;
    auto bar = f.Make(KvScrollDirection::Vertical, {100, 50}, {100, 450}, 0.25f);
    EXPECT_EQ(bar->GetUiElement(), static_cast<UiElement*>(bar.get()));
    EXPECT_EQ(static_cast<UiElement&>(*bar).Id(), engine::EntityId("bar", 1));
    bar->Focus(f.ui);
    ASSERT_EQ(f.ui.warps.size(), 1u);
    // The knob's corner (100, 150) plus half its size of 20 by 10.
    EXPECT_EQ(f.ui.warps[0], (Vector2{110, 155}));
}

} // namespace
} // namespace kv::graphics
