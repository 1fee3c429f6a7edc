/*
 * Checks how render items are ordered, animated, positioned, laid out, drawn, hit-tested and
 * saved, using two small item types in place of real sprites and cubes. A request such as Fade or
 * Move applies at once when its duration is zero; otherwise it fills an animation slot that Update
 * advances until the end value is reached and the slot is emptied. Layout turns size and transform
 * into a quad, and Render and HitTest work from that quad, so Layout has to run first. Items with
 * an offscreen target are also drawn inside a frame before their pixels are read. Save tests write
 * a record, read it back and let the restored item go on from there.
 */
#include "graphics/RenderItem2D.h"

#include "RenderTestSupport.h"
#include "common/Errors.h"
#include "engine/SaveRecords.h"
#include "engine/World.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kv::graphics {
namespace {

using engine::Entity;
using engine::EntityId;
using engine::EntityKind;
using script::KvAlignment;
using script::KvCoordinate;
using script::KvDeltaNumber;
using script::KvEaseFunction;
using script::TimeSpan;

// The value must fit a TimeSpan, because the optional result is dereferenced directly.
TimeSpan Ms(double ms) { return *TimeSpan::TryFromMilliseconds(ms); }

// A flat item of a fixed size that logs what it draws.
class Box final : public RenderItem2D {
public:
    // The base constructor is told the parent, but the parent's child list is filled here through
    // AddChild. It takes a plain pointer, so the test still owns the box.
    Box(std::string path, Entity* parent, SizeF size, std::int32_t priority = 0)
        : RenderItem2D(EntityId(std::move(path), 1), parent, priority), size_(size) {
        if (parent) parent->AddChild(this);
    }
    // As a World creates it.
    Box(EntityId id, SizeF size, std::int32_t priority) : RenderItem2D(std::move(id), nullptr, priority), size_(size) {}
    // Rebuilt from a save, with no parent.
    Box(std::string path, const RenderItemSaveData& data, SizeF size = {10, 10})
        : RenderItem2D(EntityId(std::move(path), 1), nullptr, data), size_(size) {}
    EntityKind Kind() const override { return EntityKind::Sprite; }
    SizeF GetSize(RenderContext*) const override { return size_; }
    bool UsesOffscreenTarget() const override { return offscreen; }
    int AnimationPropagation() const override { return propagation; }

    // Tests set these switches before the call under test; the overrides above just report them.
    bool offscreen = false;
    // 1 passes requests on to the children, 0 keeps them to this item.
    int propagation = 1;
    // When set, this item lays out its children itself and clamps them into its own rectangle.
    bool clipsChildren = false;
    // One entry per RenderCore call: the width of the batch's target, or "none" when the batch has
    // no target.
    std::vector<std::string> drawn;
    // Copies taken at the moment of drawing, because an offscreen pass draws with a different quad
    // from the one Vertices gives afterwards.
    std::vector<std::array<QuadVertex, 4>> drawnVertices;

protected:
    bool LaysOutChildren() const override { return clipsChildren; }
    // Pushes nothing into the batch, so an offscreen target keeps the colour it was cleared to.
    void RenderCore(RenderContext&, DrawBatch& batch) override {
        drawn.push_back(batch.Target() ? std::to_string(batch.Target()->Width()) : "none");
        drawnVertices.push_back(Vertices());
    }

private:
    SizeF size_;
};

// A render item that is not flat (as a cube is).
class Solid final : public RenderItem {
public:
    // Derives from RenderItem directly, which lets a test show that requests also reach children
    // that are not RenderItem2D.
    Solid(std::string path, Entity* parent) : RenderItem(EntityId(std::move(path), 1), parent, 0) {
        if (parent) parent->AddChild(this);
    }
    EntityKind Kind() const override { return EntityKind::Cube; }
    bool IsIdle() const override { return true; }
};

TEST(RenderItemKey, OrdersByPriorityThenCreationAndPrintsBothFields) {
    // a and b share priority 5, so creation order decides between them. c is created last but its
    // priority of -1 puts it first.
    Box a("a", nullptr, {1, 1}, 5), b("b", nullptr, {1, 1}, 5), c("c", nullptr, {1, 1}, -1);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(c < a);
    EXPECT_EQ(a.CompareTo(b), -1);
    EXPECT_EQ(b.CompareTo(a), 1);
    EXPECT_EQ(a.CompareTo(a), 0);
    EXPECT_EQ((RenderItemKey{3, 7}).ToString(), "RenderItemKey { Priority = 3, Id = 7 }");
    // Equal keys must hash alike, or lookups in hash containers would miss them.
    EXPECT_EQ(std::hash<RenderItemKey>{}({3, 7}), std::hash<RenderItemKey>{}({3, 7}));
}

TEST(RenderItemKey, RestoredItemKeepsItsIdAndLaterItemsComeAfter) {
    RenderItemSaveData data;
    // Puts the saved id 100 ahead of the counter, so the restore has to move the counter forward.
    data.Key = {2, RenderItem::NextId() + 100};
    Box restored("r", data);
    EXPECT_EQ(restored.Key(), data.Key);
    Box later("l", nullptr, {1, 1}, 2);
    EXPECT_EQ(later.Key().Id, data.Key.Id + 1);
    // An older saved id does not lower the counter.
    RenderItemSaveData old;
    old.Key = {0, 0};
    Box again("o", old);
    Box next("n", nullptr, {1, 1});
    // later took id + 1 and the restored item with id 0 took none from the counter, so this one
    // gets id + 2.
    EXPECT_EQ(next.Key().Id, data.Key.Id + 2);
}

TEST(RenderItemRequests, RotateNegatesYAndPropagatesToEveryRenderItemChild) {
    Box parent("p", nullptr, {10, 10});
    Box child("p/c", &parent, {10, 10});
    Solid solid("p/s", &parent);
    // The flag in each pair says whether the number is relative. A zero TimeSpan applies the
    // rotation at once without starting an animation.
    parent.Rotate({0, false}, {90, false}, {0, false}, TimeSpan{}, KvEaseFunction::None);
    for (const RenderItem* item : {static_cast<RenderItem*>(&parent), static_cast<RenderItem*>(&child),
                                   static_cast<RenderItem*>(&solid)})
        EXPECT_EQ(item->ItemTransform.Rotation, (Vector3{0, -90, 0}));
    // Relative: added to the current rotation, y still negated.
    parent.Rotate({10, true}, {10, true}, {5, false}, TimeSpan{}, KvEaseFunction::None);
    // x is 0 + 10 and y is -90 - 10 = -100, while z is absolute and becomes 5. The child has no
    // rotation request of its own, so these values came through the parent.
    EXPECT_EQ(child.ItemTransform.Rotation, (Vector3{10, -100, 5}));
    EXPECT_FALSE(parent.IsAnimationActive(static_cast<int>(AnimationKind::Rotate)));

    // An item that keeps requests to itself.
    parent.propagation = 0;
    parent.Rotate({0, false}, {0, false}, {0, false}, TimeSpan{}, KvEaseFunction::None);
    parent.Fade(0, TimeSpan{}, KvEaseFunction::None);
    parent.Zoom({3, 3, 1}, TimeSpan{}, KvEaseFunction::None);
    EXPECT_EQ(parent.ItemTransform.Rotation, (Vector3{0, 0, 0}));
    // The child keeps the values from before, which shows that the parent alone took the last
    // three requests.
    EXPECT_EQ(child.ItemTransform.Rotation, (Vector3{10, -100, 5}));
    EXPECT_EQ(child.Color.W, 1.0f);
    EXPECT_EQ(child.ItemTransform.Scale, (Vector3{1, 1, 1}));
}

TEST(RenderItemRequests, FadeAtOnceOrOverTimeAndTheItemIsIdleAgainAfterwards) {
    Box parent("p", nullptr, {10, 10});
    Box child("p/c", &parent, {10, 10});
    parent.Fade(0.25f, TimeSpan{}, KvEaseFunction::None);
    EXPECT_EQ(parent.Color.W, 0.25f);
    EXPECT_EQ(child.Color.W, 0.25f);
    EXPECT_FALSE(parent.IsAnimationActive(static_cast<int>(AnimationKind::Fade)));
    // Applied at once, the fade leaves no slot filled, so the item counts as idle straight away.
    EXPECT_TRUE(parent.IsIdle());

    parent.Fade(1.0f, Ms(100), KvEaseFunction::None);
    EXPECT_TRUE(child.IsAnimationActive(static_cast<int>(AnimationKind::Fade)));
    EXPECT_FALSE(parent.IsIdle());
    parent.Update(nullptr, 0, true); // the first update shows the start
    parent.Update(nullptr, 50, true);
    // Half of the 100 ms has passed: 0.25 + 0.5 * (1.0 - 0.25) = 0.625.
    EXPECT_NEAR(parent.Color.W, 0.625f, 1e-5);
    // The total is now 110 ms. Running past the end must stop at the end value and empty the slot.
    parent.Update(nullptr, 60, true);
    EXPECT_EQ(parent.Color.W, 1.0f);
    EXPECT_FALSE(parent.IsAnimationActive(static_cast<int>(AnimationKind::Fade)));
    EXPECT_TRUE(parent.IsIdle());
}

TEST(RenderItemRequests, ZoomMoveAndBezierSlotsAndIdleness) {
    Box parent("p", nullptr, {10, 10});
    Box child("p/c", &parent, {10, 10});
    parent.Zoom({2, 3, 1}, TimeSpan{}, KvEaseFunction::None);
    EXPECT_EQ(child.ItemTransform.Scale, (Vector3{2, 3, 1}));
    parent.Zoom({1, 1, 1}, Ms(10), KvEaseFunction::None);
    EXPECT_TRUE(parent.IsAnimationActive(static_cast<int>(AnimationKind::Zoom)));
    EXPECT_FALSE(parent.IsIdle());
    parent.Update(nullptr, 0, true);
    // 20 ms is past the 10 ms of the zoom, so one update finishes it.
    parent.Update(nullptr, 20, true);
    EXPECT_TRUE(parent.IsIdle());

    script::CompositeBezier curve({script::CubicBezierSegment{
        {KvCoordinate::FromValue(0, false), KvCoordinate::FromValue(0, false)},
        {KvCoordinate::FromValue(10, false), KvCoordinate::FromValue(0, false)},
        {KvCoordinate::FromValue(20, false), KvCoordinate::FromValue(0, false)},
        {KvCoordinate::FromValue(30, false), KvCoordinate::FromValue(40, false)}}});
    // Absolute control points on an item without a parent need no design screen, so a null context
    // is enough here.
    parent.BezierMove(nullptr, curve, Ms(100), KvEaseFunction::None);
    EXPECT_TRUE(parent.IsAnimationActive(static_cast<int>(AnimationKind::BezierMove)));
    EXPECT_TRUE(parent.IsIdle()); // a Bézier move does not count
    // Unlike Zoom above, a Bézier move stays with the item even though propagation is on.
    EXPECT_FALSE(child.IsAnimationActive(static_cast<int>(AnimationKind::BezierMove)));
    parent.Update(nullptr, 0, true);
    parent.Update(nullptr, 100, true);
    // The curve ends on its last control point, (30, 40).
    EXPECT_EQ(parent.ItemTransform.Position, (Vector3{30, 40, 0}));
    EXPECT_FALSE(parent.IsAnimationActive(static_cast<int>(AnimationKind::BezierMove)));
}

TEST(RenderItemRequests, BezierControlPointsResolveAgainstTheDesignScreen) {
    fakes::RenderFixture f; // design 64 x 48
    const KvCoordinate left = KvCoordinate::FromAlignment(KvAlignment::Left, 0);
    const KvCoordinate top = KvCoordinate::FromAlignment(KvAlignment::Top, 0);
    // The second argument is the anchor, the share of the item's own size that is subtracted from
    // the aligned point.
    const KvCoordinate center = KvCoordinate::FromAlignment(KvAlignment::Center, 0.5f);
    const KvCoordinate right = KvCoordinate::FromAlignment(KvAlignment::Right, 1);
    const KvCoordinate bottom = KvCoordinate::FromAlignment(KvAlignment::Bottom, 1);
    struct Case {
        const char* name;
        script::BezierControlPoint p0, p1, p2, p3;
        Vector3 half, end; // a 10 x 10 item at 50 ms and at 100 ms
    };
    // Centre is 64/2 - 0.5 * 10 = 27 and 48/2 - 0.5 * 10 = 19; right and bottom with anchor 1 are
    // 64 - 10 = 54 and 48 - 10 = 38. In the second case the first two and the last two points
    // coincide, so at half time the weights are 4/8 each and the item is midway, at (27, 19).
    const Case cases[] = {
        {"centred throughout", {center, center}, {center, center}, {center, center}, {center, center}, {27, 19, 0},
         {27, 19, 0}},
        {"top left to bottom right", {left, top}, {left, top}, {right, bottom}, {right, bottom}, {27, 19, 0},
         {54, 38, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Box item("b", nullptr, {10, 10});
        item.BezierMove(f.context.get(), script::CompositeBezier({script::CubicBezierSegment{c.p0, c.p1, c.p2, c.p3}}),
                        Ms(100), KvEaseFunction::None);
        item.Update(f.context.get(), 0, true); // the first update starts the clock
        item.Update(f.context.get(), 50, true);
        EXPECT_EQ(item.ItemTransform.Position, c.half);
        item.Update(f.context.get(), 50, true);
        EXPECT_EQ(item.ItemTransform.Position, c.end);
    }
}

TEST(RenderItemRequests, MovePropagatesBeforeTheParentResolvesItsOwnTarget) {
    fakes::RenderFixture f; // design 64 x 48
    Box parent("p", nullptr, {20, 10});
    Box child("p/c", &parent, {4, 4});
    parent.ItemTransform.Position = {5, 5, 0};
    child.ItemTransform.Position = {7, 9, 0};
    // The child resolves against the parent's old position: 5 + 10.
    parent.Move(f.context.get(), KvCoordinate::FromValue(10, false), KvCoordinate::FromValue(3, true), TimeSpan{},
                KvEaseFunction::None);
    // Had the parent moved first, x would be 10 + 10 = 20. y is relative to each item's own
    // position: 9 + 3 = 12 here and 5 + 3 = 8 for the parent.
    EXPECT_EQ(child.ItemTransform.Position, (Vector3{15, 12, 0}));
    EXPECT_EQ(parent.ItemTransform.Position, (Vector3{10, 8, 0}));

    parent.Move(f.context.get(), KvCoordinate::FromValue(0, false), KvCoordinate::FromValue(0, false), Ms(10),
                KvEaseFunction::None);
    // With a duration nothing jumps; parent and child each get their own move animation.
    EXPECT_TRUE(parent.IsAnimationActive(static_cast<int>(AnimationKind::Move)));
    EXPECT_TRUE(child.IsAnimationActive(static_cast<int>(AnimationKind::Move)));
}

TEST(RenderItemPosition, ResolvesEachCoordinateKindAgainstParentOrDesignScreen) {
    fakes::RenderFixture f; // design 64 x 48
    Box parent("p", nullptr, {20, 10});
    parent.ItemTransform.Position = {5, 6, 0};
    Box child("p/c", &parent, {4, 2});
    // The z of 3 must come through unchanged in the child's cases, as resolving deals with x and
    // y.
    child.ItemTransform.Position = {1, 1, 3};
    Box top("t", nullptr, {4, 2});
    struct Case {
        const char* name;
        RenderItem2D* item;
        KvCoordinate x, y;
        Vector3 expected;
    };
    // Absolute values and edges start from the parent at (5, 6): right is 5 + 20 - 4 = 21 and
    // bottom is 6 + 10 - 2 = 14. Relative values start from the child itself: 1 + 10 = 11 and 1 -
    // 1 = 0. Centre leaves out the parent's position as well as its size: 64/2 - 2 = 30 and 48/2 -
    // 1 = 23. Without a parent the edges are the screen's: 64 - 4 = 60, and 48 with anchor 0.
    const Case cases[] = {
        {"absolute in parent", &child, KvCoordinate::FromValue(10, false), KvCoordinate::FromValue(2, false), {15, 8, 3}},
        {"relative to itself", &child, KvCoordinate::FromValue(10, true), KvCoordinate::FromValue(-1, true), {11, 0, 3}},
        {"inherit is the origin", &child, KvCoordinate::Inherit(), KvCoordinate::Inherit(), {5, 6, 3}},
        {"right and bottom edges with anchor 1", &child, KvCoordinate::FromAlignment(KvAlignment::Right, 1),
         KvCoordinate::FromAlignment(KvAlignment::Bottom, 1), {21, 14, 3}},
        {"centre is half the design size, not the parent's", &child, KvCoordinate::FromAlignment(KvAlignment::Center, 0.5f),
         KvCoordinate::FromAlignment(KvAlignment::Center, 0.5f), {30, 23, 3}},
        {"left and top", &child, KvCoordinate::FromAlignment(KvAlignment::Left, 0),
         KvCoordinate::FromAlignment(KvAlignment::Top, 0), {5, 6, 3}},
        {"no parent: design screen", &top, KvCoordinate::FromAlignment(KvAlignment::Right, 1),
         KvCoordinate::FromAlignment(KvAlignment::Bottom, 0), {60, 48, 0}},
    };
    // ResolvePosition returns a position without moving the item, so the cases can share one
    // child: the relative case still starts from (1, 1).
    for (const Case& c : cases)
        EXPECT_EQ(c.item->ResolvePosition(f.context.get(), c.x, c.y), c.expected) << c.name;
}

TEST(RenderItemPosition, AlignmentOnTheWrongAxisIsRefused) {
    Box item("i", nullptr, {4, 4});
    // Written as try and catch because the message is checked as well as the type.
    const auto expectRefused = [&](KvCoordinate x, KvCoordinate y) {
        try {
            item.ResolvePosition(nullptr, x, y);
            ADD_FAILURE() << "no error";
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "Unexpected value of type KvAlignment.");
        }
    };
    // The other axis is given Inherit, which is valid on both, so the error must come from the
    // misplaced alignment. It is raised even with a null context.
    expectRefused(KvCoordinate::FromAlignment(KvAlignment::Top, 0), KvCoordinate::Inherit());
    expectRefused(KvCoordinate::FromAlignment(KvAlignment::Bottom, 0), KvCoordinate::Inherit());
    expectRefused(KvCoordinate::Inherit(), KvCoordinate::FromAlignment(KvAlignment::Left, 0));
    expectRefused(KvCoordinate::Inherit(), KvCoordinate::FromAlignment(KvAlignment::Right, 0));
}

// Multiplies the row vector (x, y, 0, 1) by the matrix, so row 4 supplies the translation. There
// is no division by w, which suits the flat transforms used here.
Vector2 MapPoint(const Matrix4x4& m, float x, float y) {
    return {x * m.At(1, 1) + y * m.At(2, 1) + m.At(4, 1), x * m.At(1, 2) + y * m.At(2, 2) + m.At(4, 2)};
}

TEST(TransformMatrix, ScalesAndRotatesAboutTheCentreThenTranslates) {
    Transform t;
    t.Scale = {2, 2, 1};
    Matrix4x4 m = Transform::GetMatrix(t, SizeF{100, 50});
    // The centre is (50, 25). The corner lies (-50, -25) from it, doubled to (-100, -50), which
    // lands at (-50, -25).
    EXPECT_EQ(MapPoint(m, 0, 0), (Vector2{-50, -25}));
    // The centre itself does not move under scaling.
    EXPECT_EQ(MapPoint(m, 50, 25), (Vector2{50, 25}));
    EXPECT_EQ(MapPoint(m, 100, 50), (Vector2{150, 75}));

    Transform r;
    r.Rotation = {0, 0, 90};
    r.Position = {10, 20, 0};
    m = Transform::GetMatrix(r, SizeF{100, 50});
    const Vector2 corner = MapPoint(m, 0, 0); // (-50, -25) about the centre turns to (25, -50)
    // Turned offset plus centre plus position: x = 25 + 50 + 10 = 85, and y = -50 + 25 + 20 = -5
    // on the next line.
    EXPECT_NEAR(corner.X, 50 + 25 + 10, 1e-4);
    EXPECT_NEAR(corner.Y, 25 - 50 + 20, 1e-4);
    // Without a size the origin is the centre.
    m = Transform::GetMatrix(r);
    // (1, 0) turns by 90 degrees to (0, 1), and adding the position (10, 20) gives (10, 21).
    const Vector2 p = MapPoint(m, 1, 0);
    EXPECT_NEAR(p.X, 10, 1e-5);
    EXPECT_NEAR(p.Y, 21, 1e-5);
}

TEST(TransformRecord, WritesThreeVectorsAndRefusesNonFiniteNumbers) {
    Transform t;
    t.Position = {1, 2, 0};
    t.Rotation = {0, -90, 0};
    platform::MsgPackWriter w;
    t.Write(w);
    const auto bytes = w.Data();
    // One byte for the outer array header, then for each vector one header byte and three floats
    // of five bytes, a marker and four of data: 1 + 3 * 16 = 49.
    ASSERT_EQ(bytes.size(), 1u + 3 * (1 + 3 * 5));
    // 0x93 is the MessagePack header of an array of three. It appears twice, for the record and
    // then for its first vector.
    EXPECT_EQ(bytes[0], 0x93);
    EXPECT_EQ(bytes[1], 0x93);
    EXPECT_EQ(bytes[2], 0xCA); // float32
    platform::MsgPackReader r(bytes);
    EXPECT_EQ(Transform::Read(r), t);

    platform::MsgPackWriter bad;
    bad.WriteArrayHeader(3);
    // The shape is a valid record and the one bad number is the x of the second vector, so it is
    // the NaN that has to be refused.
    for (int i = 0; i < 3; ++i) {
        bad.WriteArrayHeader(3);
        bad.WriteFloat(i == 1 ? NAN : 0.0f);
        bad.WriteFloat(0);
        bad.WriteFloat(0);
    }
    platform::MsgPackReader badReader(bad.Data());
    EXPECT_ANY_THROW(Transform::Read(badReader));
}

TEST(RenderItemDrawing, LaysOutTheQuadAndDrawsUnlessEmptyOrHidden) {
    fakes::RenderFixture f;
    Box item("i", nullptr, {10, 5});
    item.ItemTransform.Position = {3, 4, 0};
    item.Color = {1, 0.5f, 0.25f, 0.75f};
    item.Layout(*f.context);
    EXPECT_EQ(item.BoundingRect(), (RectF{3, 4, 10, 5}));
    // Corners run top left, top right, bottom left, bottom right. v[3] is therefore (3 + 10, 4 +
    // 5) = (13, 9).
    const auto& v = item.Vertices();
    EXPECT_EQ(v[0].X, 3);
    EXPECT_EQ(v[3].X, 13);
    EXPECT_EQ(v[3].Y, 9);
    EXPECT_EQ(v[1].U, 1);
    EXPECT_EQ(v[1].V, 0);
    EXPECT_EQ(v[2].U, 0);
    EXPECT_EQ(v[2].V, 1);
    EXPECT_EQ(v[2].A, 0.75f);
    item.Render(*f.context, f.context->MainBatch());
    EXPECT_EQ(item.drawn.size(), 1u);
    item.Hidden = 1;
    // The count stays at 1: the quad is still laid out, but a non-zero Hidden stops the draw.
    item.Render(*f.context, f.context->MainBatch());
    EXPECT_EQ(item.drawn.size(), 1u);

    Box empty("e", nullptr, {0, 5});
    // Asking for an offscreen target must not create one for an item without area.
    empty.offscreen = true;
    empty.Layout(*f.context);
    empty.Render(*f.context, f.context->MainBatch());
    EXPECT_TRUE(empty.drawn.empty());
    EXPECT_EQ(empty.OffscreenTarget(), nullptr);

    Box lost("n", nullptr, {4, 4});
    lost.offscreen = true;
    // An infinite scale leaves no finite rectangle to draw or to size a target from, so Render has
    // to skip the item without throwing.
    lost.ItemTransform.Scale = {INFINITY, 1, 1};
    lost.Layout(*f.context);
    EXPECT_NO_THROW(lost.Render(*f.context, f.context->MainBatch()));
    EXPECT_TRUE(lost.drawn.empty());
    EXPECT_EQ(lost.OffscreenTarget(), nullptr);
}

TEST(RenderItemDrawing, ChildrenAreLaidOutWithTheParentAndClipClampsCornersAndTexture) {
    fakes::RenderFixture f;
    Box parent("p", nullptr, {10, 10});
    Box child("p/c", &parent, {4, 4});
    child.ItemTransform.Position = {2, 2, 0};
    parent.Layout(*f.context);
    EXPECT_EQ(child.BoundingRect(), (RectF{2, 2, 4, 4}));

    // A clipping parent: its children skip their own layout and are clamped into its rectangle by it.
    Box box("b", nullptr, {10, 10});
    box.clipsChildren = true;
    Box inside("b/i", &box, {8, 8});
    inside.ItemTransform.Position = {6, 6, 0};
    // Has no effect, since the clipping parent lays out this child; the rectangle stays empty
    // until box.Layout runs.
    inside.Layout(*f.context);
    EXPECT_EQ(inside.BoundingRect(), (RectF{}));
    box.Layout(*f.context);
    // The child spans 6 to 14 on both axes and the parent ends at 10, so 4 of its 8 units remain.
    // The texture is cut in step, which puts the far corner at 4/8 = 0.5.
    EXPECT_EQ(inside.BoundingRect(), (RectF{6, 6, 4, 4}));
    EXPECT_EQ(inside.Vertices()[3].U, 0.5f);

    // The clip halves the width and leaves the height alone, so U stops at 5/10 = 0.5 while V
    // still reaches 1.
    const LaidOutQuad q = LaidOutQuad::Build({10, 10}, Matrix4x4::Identity(), {0, 0}, {1, 1}, {1, 1, 1, 1},
                                             RectF{0, 0, 5, 10});
    EXPECT_EQ(q.Bounds, (RectF{0, 0, 5, 10}));
    EXPECT_EQ(q.Vertices[1].X, 5);
    EXPECT_EQ(q.Vertices[1].U, 0.5f);
    EXPECT_EQ(q.Vertices[3].V, 1);
}

TEST(RenderItemDrawing, AChoiceChildLaysOutItsUsualItemAndEveryOverAndClickItem) {
    fakes::RenderFixture f;
    Box parent("p", nullptr, {10, 10});
    engine::BasicEntity button(EntityId("p/b", 1), &parent);
    parent.AddChild(&button);
    button.EnsureChoice();
    engine::BasicEntity usual(EntityId("p/b/MouseUsual", 1), &button), over(EntityId("p/b/MouseOver", 1), &button),
        leave(EntityId("p/b/MouseLeave", 1), &button);
    for (Entity* state : {&usual, &over, &leave}) button.AddChild(state);
    // Each box adds itself to its state entity, so the order of declaration is the order among the
    // state's children.
    Box usual1("p/b/MouseUsual/1", &usual, {2, 2}), usual2("p/b/MouseUsual/2", &usual, {2, 2});
    Box over1("p/b/MouseOver/1", &over, {2, 2}), over2("p/b/MouseOver/2", &over, {2, 2});
    Box leave1("p/b/MouseLeave/1", &leave, {2, 2});
    // The layout starts at the parent and passes through the button and its states, which are not
    // render items themselves.
    parent.Layout(*f.context);
    const RectF laid{0, 0, 2, 2};
    EXPECT_EQ(usual1.BoundingRect(), laid);
    // The usual state lays out one item, here its first, whereas both items under the over state
    // are laid out.
    EXPECT_EQ(usual2.BoundingRect(), RectF{});
    EXPECT_EQ(over1.BoundingRect(), laid);
    EXPECT_EQ(over2.BoundingRect(), laid);
    EXPECT_EQ(leave1.BoundingRect(), RectF{});
}

TEST(RenderItemDrawing, OffscreenPassDrawsAtTheTargetOriginAndKeepsTheLaidOutQuad) {
    fakes::RenderFixture f;
    // The fractional width shows that target sizes round up: 10.5 becomes 11.
    Box item("i", nullptr, {10.5f, 5});
    item.offscreen = true;
    item.ItemTransform.Position = {20, 30, 0};
    item.Layout(*f.context);
    f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), true);
    item.Render(*f.context, f.context->MainBatch());
    ASSERT_NE(item.OffscreenTarget(), nullptr);
    EXPECT_EQ(item.OffscreenTarget()->Width(), 11u);
    EXPECT_EQ(item.OffscreenTarget()->Height(), 5u);
    // One Render call draws twice, once into the item's target and once into the given batch.
    ASSERT_EQ(item.drawn.size(), 2u);
    EXPECT_EQ(item.drawn[0], "11"); // into the target first
    EXPECT_EQ(item.drawnVertices[0][0].X, 0);
    EXPECT_EQ(item.drawnVertices[1][0].X, 20); // then on screen where it was laid out
    // The quad at the target's origin was temporary; the laid-out position is back once Render
    // returns.
    EXPECT_EQ(item.Vertices()[0].Y, 30);
    // Drawing into another batch does not redo the offscreen pass.
    item.Render(*f.context, f.context->SecondaryBatch());
    // One more draw and not two.
    EXPECT_EQ(item.drawn.size(), 3u);
    f.context->EndFrame();
    // Disposing also lets go of the offscreen target, here after the frame that drew into it has
    // ended.
    item.Dispose();
    EXPECT_EQ(item.OffscreenTarget(), nullptr);
}

TEST(RenderItemDrawing, HitTestOnTheRectangleIsHalfOpen) {
    fakes::RenderFixture f;
    Box item("i", nullptr, {10, 5});
    item.ItemTransform.Position = {3, 4, 0};
    item.Layout(*f.context);
    struct Case {
        Vector2 mouse;
        bool hit;
    };
    // The rectangle covers x from 3 up to but not including 13 and y from 4 up to but not
    // including 9, so items that touch do not both claim the shared edge. NaN must count as a
    // miss.
    for (const Case& c : {Case{{3, 4}, true}, Case{{12.9f, 8.9f}, true}, Case{{13, 4}, false}, Case{{3, 9}, false},
                          Case{{2.9f, 5}, false}, Case{{NAN, 5}, false}})
        EXPECT_EQ(item.HitTest(*f.context, c.mouse), c.hit) << c.mouse.X << "," << c.mouse.Y;
}

TEST(RenderItemDrawing, PixelHitTestReadsTheOffscreenTargetAndMissesOutsideIt) {
    fakes::RenderFixture f;
    Box item("i", nullptr, {4, 4});
    item.offscreen = true;
    item.ItemTransform.Position = {10, 10, 0};
    item.Layout(*f.context);
    // The frame has to run to its end so that the clear of the target is submitted before its
    // pixels are read.
    f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), true);
    item.Render(*f.context, f.context->MainBatch());
    f.context->EndFrame();
    // The target was cleared to transparent black and the fake draws nothing: no pixel is a hit.
    EXPECT_FALSE(item.HitTest(*f.context, {11, 11}));
    // This point lies outside the 4 x 4 target and NaN names no pixel, so neither may lead to a
    // read. The point (11, 11) above is inside the rectangle, and there the transparent pixel
    // decides.
    EXPECT_FALSE(item.HitTest(*f.context, {100, 11}));
    EXPECT_FALSE(item.HitTest(*f.context, {NAN, NAN}));
}

TEST(RenderItemSaveRecord, RoundTripsWithAnimationsAndRestartsThem) {
    Box item("i", nullptr, {10, 10}, 3);
    item.ItemTransform.Position = {1, 2, 0};
    item.Color = {1, 0.5f, 0, 1};
    item.BlendMode = BlendMode::Additive;
    item.FilterMode = FilterMode::Linear;
    item.Fade(0, Ms(100), KvEaseFunction::None);
    item.Zoom({2, 2, 1}, Ms(200), KvEaseFunction::None);
    item.Update(nullptr, 0, true);
    // Stops halfway through the fade and a quarter of the way through the zoom, so the record has
    // to carry progress as well as end values.
    item.Update(nullptr, 50, true);

    // Filled by hand because ToSaveData needs a World and this item is in none.
    RenderItemSaveData data;
    data.Color = item.Color;
    data.Key = item.Key();
    data.Transform = item.ItemTransform;
    // Modes are saved as numbers; the restored item below shows that 1 stands for Additive here
    // and for Linear in FilterMode.
    data.BlendMode = 1;
    data.FilterMode = 1;
    data.Fade = item.FadeAnimation()->ToSaveData();
    data.Zoom = item.ZoomAnimation()->ToSaveData();
    platform::MsgPackWriter w;
    data.Write(w);
    const auto bytes = w.Data();
    EXPECT_EQ(bytes[0], 0x9B); // eleven fields
    platform::MsgPackReader r(bytes);
    const RenderItemSaveData read = RenderItemSaveData::Read(r);
    EXPECT_EQ(read, data);

    Box restored("i", read);
    EXPECT_EQ(restored.BlendMode, BlendMode::Additive);
    EXPECT_EQ(restored.FilterMode, FilterMode::Linear);
    EXPECT_TRUE(restored.IsAnimationActive(static_cast<int>(AnimationKind::Fade)));
    EXPECT_TRUE(restored.IsAnimationActive(static_cast<int>(AnimationKind::Zoom)));
    EXPECT_FALSE(restored.IsAnimationActive(static_cast<int>(AnimationKind::Move)));
    // A restored animation also needs a first update to start its clock before time counts.
    restored.Update(nullptr, 0, true);
    // The 50 ms run before saving and these 50 ms add up to the 100 ms of the fade.
    restored.Update(nullptr, 50, true);
    EXPECT_EQ(restored.Color.W, 0.0f); // finished where the original would have
    EXPECT_FALSE(restored.IsAnimationActive(static_cast<int>(AnimationKind::Fade)));
}

TEST(RenderItemSaveRecord, AFlatItemInAWorldSavesItsModesAndEveryRunningAnimation) {
    engine::World world;
    auto target = world.ResolveForCreate(1, "s");
    // Asserted because the target is dereferenced to get the id.
    ASSERT_TRUE(target);
    // The world takes ownership, and the plain pointer is good until the world is disposed.
    Box* item = world.Add(std::make_unique<Box>(target->Id, SizeF{10, 10}, 4), world.RenderItems(), true);
    item->IsLocked = true;
    item->BlendMode = BlendMode::Multiplicative;
    item->Move(nullptr, KvCoordinate::FromValue(5, false), KvCoordinate::FromValue(5, false), Ms(100),
               KvEaseFunction::None);
    item->Rotate({0, false}, {0, false}, {45, false}, Ms(100), KvEaseFunction::None);
    const RenderItemSaveData data = item->ToSaveData(world);
    EXPECT_EQ(data.Entity.IsEnabled, world.IsEnabled(item->Id()));
    EXPECT_EQ(data.Entity.Id, item->Id());
    EXPECT_TRUE(data.Entity.IsLocked);
    EXPECT_EQ(data.Key, item->Key());
    // Multiplicative is stored as 3.
    EXPECT_EQ(data.BlendMode, 3);
    ASSERT_TRUE(data.Move);
    // The record keeps the resolved target position and not the coordinates passed to Move.
    EXPECT_EQ(data.Move->End, (Vector3{5, 5, 0}));
    ASSERT_TRUE(data.Rotation);
    EXPECT_EQ(data.Rotation->End, (Vector3{0, 0, 45}));
    // Slots without a running animation are left empty in the record.
    EXPECT_FALSE(data.Fade);
    EXPECT_FALSE(data.Zoom);
    EXPECT_FALSE(data.BezierMove);

    Box restored("s", data);
    EXPECT_TRUE(restored.IsLocked);
    EXPECT_TRUE(restored.IsAnimationActive(static_cast<int>(AnimationKind::Move)));
    EXPECT_TRUE(restored.IsAnimationActive(static_cast<int>(AnimationKind::Rotate)));
    world.Dispose();
}

TEST(RenderItemSaveRecord, RefusesUnknownModesAndShortRecords) {
    RenderItemSaveData data;
    platform::MsgPackWriter w;
    data.Write(w);
    // Copied into a vector because one byte is changed further down.
    std::vector<std::uint8_t> copy(w.Data().begin(), w.Data().end());
    // The same record by hand, with a blend mode that names nothing.
    RenderItemSaveData bad = data;
    platform::MsgPackWriter bw;
    // The eleven fields in order: entity, colour, key, transform, blend mode, filter mode and five
    // animation slots.
    bw.WriteArrayHeader(11);
    bad.Entity.Write(bw);
    engine::WriteVector4(bw, bad.Color);
    // The key is a nested array of two, priority and id.
    bw.WriteArrayHeader(2);
    bw.WriteInt(0);
    bw.WriteInt(0);
    bad.Transform.Write(bw);
    bw.WriteUInt(4); // no such blend mode
    bw.WriteUInt(0);
    // Nil marks an animation slot as empty, so the five slots are valid and the blend mode is the
    // one wrong value.
    for (int i = 0; i < 5; ++i) bw.WriteNil();
    platform::MsgPackReader badReader(bw.Data());
    EXPECT_THROW(RenderItemSaveData::Read(badReader), FormatException);

    // The low four bits of this header byte are the element count. The data behind it still holds
    // eleven fields, so it is the announced count that has to be refused.
    copy[0] = 0x9A; // ten fields
    platform::MsgPackReader shortReader(copy);
    EXPECT_ANY_THROW(RenderItemSaveData::Read(shortReader));
}

} // namespace
} // namespace kv::graphics
