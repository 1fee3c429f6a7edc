// The saved forms of animations. Records from a save are outside input: the readers check what they take.
#pragma once

#include "common/Vector.h"
#include "engine/animations/BezierCurve.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <cstdint>
#include <string>

namespace kv::engine {

class AnimationWithDuration;

struct AnimationSaveData {
    float DurationMilliseconds = 0;
    std::int32_t Easing = 0;
    bool Repeat = false;
    float Elapsed = 0;

    static AnimationSaveData From(const AnimationWithDuration& animation);
    // Restores the common state; a duration that is not a number raises an overflow error.
    void ApplyTo(AnimationWithDuration& animation) const;
    void Write(platform::MsgPackWriter& w) const;
    static AnimationSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const AnimationSaveData&, const AnimationSaveData&) = default;
};

// Opacity animations.
struct FloatAnimationSaveData {
    AnimationSaveData Animation;
    float Start = 0;
    float End = 0;
    void Write(platform::MsgPackWriter& w) const;
    static FloatAnimationSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const FloatAnimationSaveData&, const FloatAnimationSaveData&) = default;
};

// Move, scale and rotate animations.
struct Vector3AnimationSaveData {
    AnimationSaveData Animation;
    Vector3 Start;
    Vector3 End;
    void Write(platform::MsgPackWriter& w) const;
    static Vector3AnimationSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const Vector3AnimationSaveData&, const Vector3AnimationSaveData&) = default;
};

struct BezierAnimationSaveData {
    AnimationSaveData Animation;
    ProcessedBezierCurve Curve;
    void Write(platform::MsgPackWriter& w) const;
    static BezierAnimationSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const BezierAnimationSaveData&, const BezierAnimationSaveData&) = default;
};

struct TransitionAnimationSaveData {
    AnimationSaveData Animation;
    std::string MaskPath;
    float Start = 0;
    float End = 0;
    void Write(platform::MsgPackWriter& w) const;
    static TransitionAnimationSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const TransitionAnimationSaveData&, const TransitionAnimationSaveData&) = default;
};

} // namespace kv::engine
