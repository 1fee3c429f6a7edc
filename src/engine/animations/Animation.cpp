/*
 * Steps an animation's clock once per Update, lets the virtual Advance apply the state and report
 * the end, and turns elapsed time into a 0..1 fraction.
 */
#include "engine/animations/Animation.h"

#include "common/Checked.h"
#include "common/Errors.h"

#include <algorithm>
#include <cmath>

namespace kv::engine {

bool Animation::Update(float dt) {
    if (HasStarted) Elapsed += dt;
    else HasStarted = true;
    if (IsCompleted) return false;
    if (Advance()) {
        if (Repeat) {
            // A repeat drops any overshoot past the duration, and the cleared HasStarted makes the
            // next Update add no time, so each cycle begins exactly at the start value.
            Elapsed = 0;
            HasStarted = false;
        } else {
            IsCompleted = true;
        }
    }
    return !IsCompleted;
}

std::int64_t AnimationWithDuration::DurationFromMilliseconds(double milliseconds) {
    auto ticks = TryTruncate<std::int64_t>(milliseconds * TicksPerMillisecond);
    if (!ticks) throw OverflowException();
    return *ticks;
}

float AnimationWithDuration::Progress() const {
    double duration = DurationMilliseconds();
    if (duration <= 0) return 1.0f;
    double p = static_cast<double>(Elapsed) / duration;
    if (std::isnan(p)) return 1.0f;
    return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

} // namespace kv::engine
