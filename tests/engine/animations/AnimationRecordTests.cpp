// Golden bytes and round trips of the animation save records.
#include "common/Errors.h"
#include "engine/animations/AnimationSaveData.h"

#include "support/MsgPackBytes.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kv::engine {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::ReadBack;
using testing::Written;

// Compares animation save records with hand-written MessagePack bytes in both directions, then
// checks that damaged ones are refused. The specific records hold this common one as a nested
// array in first place, so its bytes are reused inside theirs. Its fields are duration, easing,
// repeat and elapsed time; the easing code -1 has no curve of its own, yet is kept as it is.
const AnimationSaveData anim{100.0f, -1, true, 25.5f};
// [100.0f, -1, true, 25.5f]
const Bytes animBytes{0x94, 0xCA, 0x42, 0xC8, 0x00, 0x00, 0xFF, 0xC3, 0xCA, 0x41, 0xCC, 0x00, 0x00};
// Floats in their five-byte form, a 0xCA marker and four bytes with the highest first, from which
// the expected records are put together.
const Bytes f0{0xCA, 0, 0, 0, 0}, f1{0xCA, 0x3F, 0x80, 0, 0}, f2{0xCA, 0x40, 0, 0, 0}, f3{0xCA, 0x40, 0x40, 0, 0};
const Bytes fm1{0xCA, 0xBF, 0x80, 0, 0}, fhalf{0xCA, 0x3F, 0, 0, 0};

TEST(AnimationRecords, GoldenBytesAndRoundTrips) {
    EXPECT_EQ(Written(anim), animBytes);
    EXPECT_EQ(ReadBack<AnimationSaveData>(animBytes), anim);

    FloatAnimationSaveData fade{anim, 0.0f, 1.0f};
    Bytes fadeBytes = Cat({{0x93}, animBytes, f0, f1});
    EXPECT_EQ(Written(fade), fadeBytes);
    EXPECT_EQ(ReadBack<FloatAnimationSaveData>(fadeBytes), fade);

    Vector3AnimationSaveData move{anim, {1, 2, 3}, {-1, 0.5f, 0}};
    // Each vector is an array of three inside the outer array of three.
    Bytes moveBytes = Cat({{0x93}, animBytes, {0x93}, f1, f2, f3, {0x93}, fm1, fhalf, f0});
    EXPECT_EQ(Written(move), moveBytes);
    EXPECT_EQ(ReadBack<Vector3AnimationSaveData>(moveBytes), move);

    BezierAnimationSaveData bezier{anim, {{{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}}};
    // The curve nests three deep: an array of one segment (0x91), four points in it (0x94), two
    // floats per point (0x92).
    Bytes bezierBytes = Cat({{0x92}, animBytes, {0x91, 0x94}, {0x92}, f0, f0, {0x92}, f1, f1, {0x92}, f2, f2, {0x92}, f3, f3});
    EXPECT_EQ(Written(bezier), bezierBytes);
    EXPECT_EQ(ReadBack<BezierAnimationSaveData>(bezierBytes), bezier);

    TransitionAnimationSaveData transition{anim, "m.png", 0, 1};
    // Start and end are given as the integers 0 and 1 but are stored as floats, so they take five
    // bytes each.
    Bytes transitionBytes = Cat({{0x94}, animBytes, {0xA5, 'm', '.', 'p', 'n', 'g'}, f0, f1});
    EXPECT_EQ(Written(transition), transitionBytes);
    EXPECT_EQ(ReadBack<TransitionAnimationSaveData>(transitionBytes), transition);
}

TEST(AnimationRecords, HostileRecordsAreRefused) {
    // 0x7FC00000 is NaN. As a duration it raises OverflowException, while as elapsed time, below,
    // it raises FormatException.
    const Bytes nanDuration{0x94, 0xCA, 0x7F, 0xC0, 0x00, 0x00, 0x00, 0xC2, 0xCA, 0, 0, 0, 0};
    EXPECT_THROW(ReadBack<AnimationSaveData>(nanDuration), OverflowException);
    const Bytes nanElapsed{0x94, 0xCA, 0x42, 0xC8, 0x00, 0x00, 0x00, 0xC2, 0xCA, 0x7F, 0xC0, 0, 0};
    EXPECT_THROW(ReadBack<AnimationSaveData>(nanElapsed), FormatException);
    const Bytes infStart = Cat({{0x93}, animBytes, {0xCA, 0x7F, 0x80, 0, 0}, f1});
    EXPECT_THROW(ReadBack<FloatAnimationSaveData>(infStart), FormatException);
    const Bytes noSegments = Cat({{0x92}, animBytes, {0x90}});
    EXPECT_THROW(ReadBack<BezierAnimationSaveData>(noSegments), ArgumentException);
    // The start vector has two numbers where three are needed; the end vector is complete, so the
    // fault lies in the first one alone.
    const Bytes shortVector = Cat({{0x93}, animBytes, {0x92}, f1, f2, {0x93}, f1, f2, f3});
    EXPECT_THROW(ReadBack<Vector3AnimationSaveData>(shortVector), FormatException);
    // The header claims 4294967295 segments and nothing follows. The expected error is
    // FormatException, not a failed attempt to allocate that many.
    const Bytes hugeCurve = Cat({{0x92}, animBytes, {0xDD, 0xFF, 0xFF, 0xFF, 0xFF}});
    EXPECT_THROW(ReadBack<BezierAnimationSaveData>(hugeCurve), FormatException);
    // Dropping one byte leaves the elapsed time with three of its four bytes.
    Bytes truncated = animBytes;
    truncated.pop_back();
    EXPECT_THROW(ReadBack<AnimationSaveData>(truncated), FormatException);
}

} // namespace
} // namespace kv::engine
