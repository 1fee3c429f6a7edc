/*
 * Copies the state common to timed animations into a plain record and back.
 */
#include "engine/animations/AnimationSaveData.h"

#include "engine/animations/Animation.h"

namespace kv::engine {

AnimationSaveData AnimationSaveData::From(const AnimationWithDuration& animation) {
    return {static_cast<float>(animation.DurationMilliseconds()), animation.Easing, animation.Repeat, animation.Elapsed};
}

void AnimationSaveData::ApplyTo(AnimationWithDuration& animation) const {
    animation.SetDurationMilliseconds(DurationMilliseconds);
    animation.Easing = Easing;
    animation.Repeat = Repeat;
    animation.Elapsed = Elapsed;
    // Derived, since the record lacks it: with Elapsed 0 the next Update adds no time, with 250 it
    // counts on at once.
    animation.HasStarted = Elapsed > 0;
}

} // namespace kv::engine
