// The base of every animation: elapsed time, easing, repetition, and a duration for the timed kinds.
#pragma once

#include "engine/animations/Easing.h"

#include <cstdint>

namespace kv::engine {

class Animation {
public:
    virtual ~Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Advances by dt milliseconds; returns whether the animation still runs. The first call adds no time, so the
    // first frame shows the start value.
    virtual bool Update(float dt);
    // Applies the current state to the target; returns whether the animation has finished.
    virtual bool Advance() = 0;

    std::int32_t Easing = 0;
    float Elapsed = 0;
    bool Repeat = false;
    bool HasStarted = false;
    bool IsCompleted = false;

protected:
    Animation() = default;
    Animation(std::int32_t easing, bool repeat) : Easing(easing), Repeat(repeat) {}
};

class AnimationWithDuration : public Animation {
public:
    static constexpr std::int64_t TicksPerMillisecond = 10'000;

    // A time span in ticks of 100 ns from milliseconds; NaN and out-of-range values raise an overflow error.
    static std::int64_t DurationFromMilliseconds(double milliseconds);

    std::int64_t DurationTicks() const { return durationTicks_; }
    double DurationMilliseconds() const { return static_cast<double>(durationTicks_) / TicksPerMillisecond; }
    void SetDurationMilliseconds(double milliseconds) { durationTicks_ = DurationFromMilliseconds(milliseconds); }

    // Elapsed / Duration clamped to 0..1; a duration of 0 or less counts as done, never 0/0.
    float Progress() const;
    float EasedProgress() const { return Ease(Easing, Progress()); }
    bool IsFinished() const { return DurationMilliseconds() <= Elapsed; }
    bool Advance() override { return IsFinished(); }

protected:
    AnimationWithDuration() = default;
    AnimationWithDuration(double durationMs, std::int32_t easing, bool repeat)
        : Animation(easing, repeat), durationTicks_(DurationFromMilliseconds(durationMs)) {}

private:
    std::int64_t durationTicks_ = 0;
};

// An animation of one property of type T, reached through GetPropertyRef each frame.
template <typename T>
class ValueAnimation : public AnimationWithDuration {
public:
    bool Advance() override {
        T& ref = GetPropertyRef();
        Interpolate(ref, EasedProgress());
        return IsFinished();
    }

protected:
    using AnimationWithDuration::AnimationWithDuration;
    virtual T& GetPropertyRef() = 0;
    virtual void Interpolate(T& value, float eased) = 0;
};

} // namespace kv::engine
