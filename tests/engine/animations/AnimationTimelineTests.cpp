// Frame-by-frame timelines of every animation kind under every easing curve.
#include "common/Errors.h"
#include "engine/animations/Easing.h"
#include "engine/animations/PropertyAnimations.h"
#include "engine/animations/TransitionAnimation.h"
#include "engine/animations/VolumeAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kv::engine {
namespace {

// Plays animations frame by frame and compares the animated value with tables worked out
// beforehand, starting with the bare easing curves. Animations write through references into fake
// or plain targets, so a target must outlive its animation, and runs in the large table test get
// fresh ones. Update is called with the milliseconds of a frame and returns whether the animation
// goes on; the first call adds no time. Later tests cover repeats, odd durations, curve segments,
// volume, masks and restoring from saved records.
TEST(Easing, CurvesAtKnownPoints) {
    struct Row { std::int32_t code; float at25, at50, at75; };
    // Codes 1 to 3 are the powers 2 to 4: 0.25 squared is 0.0625. Codes 4 to 6 mirror them, so
    // code 4 at 0.25 gives 1 - 0.75² = 0.4375. The values for 7 to 9 follow quarter and half
    // waves: code 8 at 0.5 is sin(45°), about 0.7071.
    const Row rows[] = {
        {0, 0.25f, 0.5f, 0.75f},
        {1, 0.0625f, 0.25f, 0.5625f},
        {2, 0.015625f, 0.125f, 0.421875f},
        {3, 0.00390625f, 0.0625f, 0.31640625f},
        {4, 0.4375f, 0.75f, 0.9375f},
        {5, 0.578125f, 0.875f, 0.984375f},
        {6, 0.68359375f, 0.9375f, 0.99609375f},
        {7, 0.0761205f, 0.2928932f, 0.6173166f},
        {8, 0.3826834f, 0.7071068f, 0.9238795f},
        {9, 0.1464466f, 0.5f, 0.8535534f},
        {10, 1.0f / 3, 0.5f, 2.0f / 3},
        {11, 0.25f, 0.5f, 0.75f},   // unknown codes are linear
        {-1, 0.25f, 0.5f, 0.75f},
    };
    for (const auto& r : rows) {
        EXPECT_NEAR(Ease(r.code, 0.25f), r.at25, 1e-5) << r.code;
        EXPECT_NEAR(Ease(r.code, 0.5f), r.at50, 1e-5) << r.code;
        EXPECT_NEAR(Ease(r.code, 0.75f), r.at75, 1e-5) << r.code;
        // Whatever the code, a curve has to run from 0 to 1, or an animation would miss its start
        // or end value.
        EXPECT_NEAR(Ease(r.code, 0.0f), 0.0f, 1e-6) << r.code;
        EXPECT_NEAR(Ease(r.code, 1.0f), 1.0f, 1e-6) << r.code;
    }
}

struct FakeSound final : VolumeTarget {
    float source = 0;
    float factor = 1;
    float GetSourceVolume() const override { return source; }
    void SetSourceVolume(float v) override { source = v; }
    float BaseVolume() const override { return factor; }
};

struct FakeMask final : TransitionMask {
    explicit FakeMask(int& released) : released_(released) {}
    // Counts releases by destruction. The counter is held by reference and must outlive the mask.
    ~FakeMask() override { ++released_; }
    int& released_;
};

// Every kind animates from 10 to 20 over 100 ms; `read` gives the animated value in those units.
struct Targets {
    graphics::Transform transform;
    // Only W starts at 10. The other channels stay at 1, so a change to the wrong one is noticed.
    Vector4 color{1, 1, 1, 10};
    FakeSound sound;
    int masksReleased = 0;
    std::uint32_t counter = 0;
};

// A frame index animated from 10 to 20, read back truncated.
struct Counter final : UIntAnimation {
    Counter(std::uint32_t& value, std::int32_t easing) : UIntAnimation(10, 20, 100, easing, false), value_(value) {}
    // The base class writes the animated value through this reference, so value_ must stay alive
    // as long as the animation.
    std::uint32_t& GetPropertyRef() override { return value_; }
    std::uint32_t& value_;
};

struct KindCase {
    const char* name;
    std::function<std::unique_ptr<Animation>(Targets&, std::int32_t easing)> build;
    // Gets the animation as well as the targets, because a transition keeps its value in itself
    // and not in a target.
    std::function<float(const Animation&, const Targets&)> read;
    bool truncates = false;
};

std::vector<KindCase> Kinds() {
    // Gives each axis its own factor, so 10 becomes (10, 20, -10) and swapped or skipped axes show
    // up.
    auto v3 = [](float x) { return Vector3{x, 2 * x, -x}; };
    return {
        {"move",
         [=](Targets& t, std::int32_t e) { return std::make_unique<MoveAnimation>(t.transform, v3(10), v3(20), 100, e); },
         [](const Animation&, const Targets& t) {
             EXPECT_FLOAT_EQ(t.transform.Position.Y, 2 * t.transform.Position.X);
             EXPECT_FLOAT_EQ(t.transform.Position.Z, -t.transform.Position.X);
             return t.transform.Position.X;
         }},
        {"scale",
         [=](Targets& t, std::int32_t e) { return std::make_unique<ScaleAnimation>(t.transform, v3(10), v3(20), 100, e); },
         [](const Animation&, const Targets& t) { return t.transform.Scale.X; }},
        {"rotate",
         [=](Targets& t, std::int32_t e) { return std::make_unique<RotateAnimation>(t.transform, v3(10), v3(20), 100, e); },
         [](const Animation&, const Targets& t) { return t.transform.Rotation.X; }},
        {"opacity",
         [](Targets& t, std::int32_t e) { return std::make_unique<OpacityAnimation>(t.color, 10, 20, 100, e); },
         [](const Animation&, const Targets& t) {
             EXPECT_EQ(t.color.X, 1);  // only alpha moves
             return t.color.W;
         }},
        {"transition",
         [](Targets& t, std::int32_t e) {
             return std::make_unique<TransitionAnimation>(std::make_unique<FakeMask>(t.masksReleased), "m.png", 10, 20, 100, e);
         },
         [](const Animation& a, const Targets&) { return static_cast<const TransitionAnimation&>(a).Value; }},
        {"volume",
         [](Targets& t, std::int32_t e) {
             t.sound.factor = 0.5f;
             // There is no start argument: the animation reads its start from the sound, so the
             // source must be set before it is built.
             t.sound.source = 5;  // value 10 at factor 0.5
             return std::make_unique<VolumeAnimation>(t.sound, 20, 100, e);
         },
         [](const Animation&, const Targets& t) { return t.sound.source / 0.5f; }},
        {"bezier",
         [](Targets& t, std::int32_t e) {
             // A straight cubic from x 10 to 20 whose parameter equals its x fraction; y stays 7.
             ProcessedBezierCurve c{{{{10, 7}, {10 + 10.0f / 3, 7}, {10 + 20.0f / 3, 7}, {20, 7}}}};
             // The curve has only x and y. A Z other than 0 shows that moving along it leaves Z
             // alone.
             t.transform.Position.Z = 3;
             return std::make_unique<BezierMoveAnimation>(t.transform, c, 100, e);
         },
         [](const Animation&, const Targets& t) {
             EXPECT_FLOAT_EQ(t.transform.Position.Y, 7);
             EXPECT_FLOAT_EQ(t.transform.Position.Z, 3);
             return t.transform.Position.X;
         }},
        {"uint",
         [](Targets& t, std::int32_t e) { return std::make_unique<Counter>(t.counter, e); },
         [](const Animation&, const Targets& t) { return static_cast<float>(t.counter); }, true},
    };
}

TEST(AnimationTimeline, EveryKindUnderEveryEasing) {
    // Frames of 25 ms over 100 ms: the first frame adds nothing, so progress runs 0, .25, .5, .75, 1.
    const float dts[] = {25, 25, 25, 25, 25, 25};
    // The fifth frame reaches 100 ms and ends the run. The sixth checks that a finished animation
    // stays on its end value and keeps returning false.
    const bool running[] = {true, true, true, true, false, false};
    struct Curve { std::int32_t code; float values[6]; };
    // The values are 10 + 10 × the eased progress: code 1 at 0.25 gives 10 + 10 × 0.0625 = 10.625.
    const Curve curves[] = {
        {0, {10, 12.5f, 15, 17.5f, 20, 20}},
        {1, {10, 10.625f, 12.5f, 15.625f, 20, 20}},
        {2, {10, 10.15625f, 11.25f, 14.21875f, 20, 20}},
        {3, {10, 10.0390625f, 10.625f, 13.1640625f, 20, 20}},
        {4, {10, 14.375f, 17.5f, 19.375f, 20, 20}},
        {5, {10, 15.78125f, 18.75f, 19.84375f, 20, 20}},
        {6, {10, 16.8359375f, 19.375f, 19.9609375f, 20, 20}},
        {7, {10, 10.761205f, 12.928932f, 16.173166f, 20, 20}},
        {8, {10, 13.826834f, 17.071068f, 19.238795f, 20, 20}},
        {9, {10, 11.464466f, 15, 18.535534f, 20, 20}},
        {10, {10, 13.333333f, 15, 16.666667f, 20, 20}},
        {11, {10, 12.5f, 15, 17.5f, 20, 20}},
    };
    for (const auto& kind : Kinds()) {
        for (const auto& curve : curves) {
            // Declared before the animation and therefore destroyed after it, as the animation
            // refers to these targets.
            Targets t;
            auto anim = kind.build(t, curve.code);
            for (int f = 0; f < 6; ++f) {
                bool r = anim->Update(dts[f]);
                SCOPED_TRACE(std::string(kind.name) + " easing " + std::to_string(curve.code) + " frame " + std::to_string(f));
                EXPECT_EQ(r, running[f]);
                // An integer target drops the fraction, so 12.5 is expected as 12. The small
                // addition keeps a value just under a whole number from falling to the one below.
                float expected = kind.truncates ? std::trunc(curve.values[f] + 1e-5f) : curve.values[f];
                EXPECT_NEAR(kind.read(*anim, t), expected, 2e-4);
            }
            EXPECT_TRUE(anim->IsCompleted);
        }
    }
}

TEST(AnimationTimeline, ZeroOrNegativeDurationLandsOnTheEndAtOnce) {
    for (double duration : {0.0, -5.0}) {
        for (const auto& kind : Kinds()) {
            Targets t;
            SCOPED_TRACE(kind.name);
            std::unique_ptr<Animation> anim = kind.build(t, 1);
            // The cast holds only while each entry of Kinds() derives from AnimationWithDuration.
            auto& timed = static_cast<AnimationWithDuration&>(*anim);
            timed.SetDurationMilliseconds(duration);
            // No time has passed yet, so a plain division for duration 0 would be 0 / 0, which is
            // NaN. Progress has to be 1 instead.
            EXPECT_EQ(timed.Progress(), 1.0f);
            EXPECT_FALSE(anim->Update(16));
            float v = kind.read(*anim, t);
            EXPECT_FALSE(std::isnan(v));
            EXPECT_NEAR(v, 20, 1e-4);
        }
    }
}

TEST(AnimationTimeline, RepeatStartsOverOnTheFrameAfterTheEnd) {
    graphics::Transform tr;
    MoveAnimation a(tr, {0, 0, 0}, {100, 0, 0}, 100, 0, true);
    // The frame of 40 ms after the end shows 0 and not 40: the restart uses up its frame without
    // adding time, as the first frame does. Update stays true throughout because the animation
    // repeats.
    const float dts[] = {0, 50, 50, 40, 50, 50};
    const float xs[] = {0, 50, 100, 0, 50, 100};
    for (int f = 0; f < 6; ++f) {
        EXPECT_TRUE(a.Update(dts[f])) << f;
        EXPECT_FLOAT_EQ(tr.Position.X, xs[f]) << f;
    }
}

TEST(AnimationTimeline, HundredMillisecondsInFortyMillisecondFrames) {
    graphics::Transform tr;
    ScaleAnimation a(tr, {0, 0, 0}, {1, 1, 1}, 100, 0);
    const float progress[] = {0, 0.4f, 0.8f};
    for (float p : progress) {
        EXPECT_TRUE(a.Update(40));
        EXPECT_FLOAT_EQ(tr.Scale.X, p);
    }
    EXPECT_FALSE(a.Update(40));
    // Elapsed keeps the overshoot of 20 ms; only the progress is capped at 1.
    EXPECT_FLOAT_EQ(a.Elapsed, 120);
    EXPECT_FLOAT_EQ(tr.Scale.X, 1);
}

// An icon of three frames: 360 ms per cycle, frame = trunc(2 × progress), the last frame shown one frame per cycle.
struct FrameAnimation final : UIntAnimation {
    // Needs at least one frame: with 0, the unsigned frames - 1 would wrap to 4294967295.
    FrameAnimation(std::uint32_t& frame, std::uint32_t frames)
        : UIntAnimation(0, frames - 1, frames * 120.0, 0, true), frame_(frame) {}
    std::uint32_t& GetPropertyRef() override { return frame_; }
    std::uint32_t& frame_;
};

TEST(AnimationTimeline, IconFramesCycle) {
    // Starts on a value that is no valid frame, so the first Update must write 0 itself.
    std::uint32_t frame = 99;
    FrameAnimation a(frame, 3);
    const float dts[] = {120, 120, 120, 120, 120, 120, 120, 120};
    // At 0, 120, 240 and 360 ms twice the progress is 0, 0.67, 1.33 and 2, which truncates to 0,
    // 0, 1, 2. The fifth frame restarts at 0.
    const std::uint32_t frames[] = {0, 0, 1, 2, 0, 0, 1, 2};
    for (int f = 0; f < 8; ++f) {
        EXPECT_TRUE(a.Update(dts[f]));
        EXPECT_EQ(frame, frames[f]) << f;
    }
}

TEST(BezierMove, SegmentsAndErrors) {
    ProcessedBezierCurve two{{{{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {{3, 0}, {4, -1}, {5, -1}, {6, 0}}}};
    EXPECT_EQ(two.Evaluate(0.5f), (Vector2{3, 0}));   // the end of the first segment
    // With two segments, progress 1 scales to 2, one past the last index, so the end needs to fall
    // in the last segment.
    EXPECT_EQ(two.Evaluate(1.0f), (Vector2{6, 0}));   // P3 of the last
    EXPECT_EQ(two.Evaluate(0.0f), (Vector2{0, 0}));
    Vector2 q = two.Evaluate(0.25f);                   // middle of segment 0: (P0 + 3P1 + 3P2 + P3) / 8
    EXPECT_FLOAT_EQ(q.X, 1.5f);
    EXPECT_FLOAT_EQ(q.Y, 0.75f);

    graphics::Transform tr;
    EXPECT_THROW(BezierMoveAnimation(tr, ProcessedBezierCurve{}, 100, 0), ArgumentException);
    // A record without segments must fail in the same way as the constructor.
    BezierAnimationSaveData empty{{100, 0, false, 0}, {}};
    EXPECT_THROW(BezierMoveAnimation::FromSaveData(tr, empty), ArgumentException);
}

TEST(VolumeAnimation, StartsFromTheCurrentVolumeWithoutAJump) {
    FakeSound music;
    music.factor = 0.7f;
    music.source = 0.7f;  // value 1 at the music factor
    VolumeAnimation fade(music, 0, 1000);
    EXPECT_FLOAT_EQ(fade.Start, 1.0f);
    fade.Update(16);
    EXPECT_FLOAT_EQ(music.source, 0.7f);
    // Half of 1000 ms gives the value 0.5, and 0.5 × 0.7 = 0.35. The 16 ms of the first frame are
    // not counted.
    fade.Update(500);
    EXPECT_FLOAT_EQ(music.source, 0.35f);
}

struct FakeMasks final : TransitionMaskSource {
    int requests = 0;
    int released = 0;
    bool has = true;
    std::unique_ptr<TransitionMask> RequestMask(const std::string& path) override {
        ++requests;
        lastPath = path;
        // Null stands for a mask that cannot be had. Otherwise the mask counts its release here,
        // so this source must outlive the masks it gives out.
        return has ? std::make_unique<FakeMask>(released) : nullptr;
    }
    std::string lastPath;
};

TEST(TransitionAnimation, MaskIsReleasedOnceAndRequestedAgainOnRestore) {
    FakeMasks masks;
    {
        auto a = std::make_unique<TransitionAnimation>(masks.RequestMask("fx/wipe.png"), "fx/wipe.png", 0, 1, 500, 0);
        // Dispose releases the mask at once, and the destructor that follows must not count a
        // second release.
        a->Dispose();
        EXPECT_EQ(masks.released, 1);
    }
    EXPECT_EQ(masks.released, 1);

    TransitionAnimationSaveData saved{{500, 2, false, 125}, "fx/wipe.png", 0.25f, 1};
    auto restored = TransitionAnimation::FromSaveData(saved, masks);
    ASSERT_TRUE(restored);
    EXPECT_EQ(masks.lastPath, "fx/wipe.png");
    EXPECT_TRUE(restored->HasStarted);
    EXPECT_EQ(restored->ToSaveData(), saved);
    // Destroying the animation without calling Dispose releases the mask too.
    restored.reset();
    EXPECT_EQ(masks.released, 2);

    masks.has = false;
    EXPECT_EQ(TransitionAnimation::FromSaveData(saved, masks), nullptr);  // skipped, not a failed load
}

TEST(AnimationSaveData, RestoreSetsStartedOnlyAfterTimePassed) {
    graphics::Transform tr;
    for (float elapsed : {0.0f, 30.0f}) {
        Vector3AnimationSaveData d{{100, 3, true, elapsed}, {1, 2, 3}, {4, 5, 6}};
        auto a = MoveAnimation::FromSaveData(tr, d);
        // With 0 ms elapsed the animation counts as not started, so its first frame adds no time
        // again. With 30 ms it goes on from where it was.
        EXPECT_EQ(a->HasStarted, elapsed > 0);
        EXPECT_EQ(a->Easing, 3);
        EXPECT_TRUE(a->Repeat);
        // 100 ms are 1,000,000 ticks, 10,000 to the millisecond.
        EXPECT_EQ(a->DurationTicks(), 1'000'000);
        EXPECT_EQ(a->ToSaveData(), d);
    }
    // NaN and infinity have no tick count, so restoring such a duration throws.
    Vector3AnimationSaveData nan{{std::numeric_limits<float>::quiet_NaN(), 0, false, 0}, {}, {}};
    EXPECT_THROW(MoveAnimation::FromSaveData(tr, nan), OverflowException);
    Vector3AnimationSaveData inf{{std::numeric_limits<float>::infinity(), 0, false, 0}, {}, {}};
    EXPECT_THROW(RotateAnimation::FromSaveData(tr, inf), OverflowException);
}

} // namespace
} // namespace kv::engine
