#include "engine/host/FramePacer.h"

#include <cmath>
#include <utility>

namespace kv::engine {

FramePacer::FramePacer(double refreshHz, const Clock& clock, Sleeper sleep)
    : clock_(clock), sleep_(std::move(sleep)),
      interval_(static_cast<std::int64_t>(
          std::llround(static_cast<double>(Clock::TicksPerSecond) /
                       (std::isfinite(refreshHz) && refreshHz >= 1 && refreshHz <= 1000 ? refreshHz : 60.0)))) {}

void FramePacer::AfterPresent() {
    const std::int64_t now = clock_.NowTicks();
    if (!engaged_) {
        if (last_ >= 0) {
            measuredTicks_ += now - last_;
            if (++measured_ == MeasuredPresents) {
                // A synchronised present blocks until the refresh; these came back sooner on average.
                engaged_ = static_cast<double>(measuredTicks_) < FastShare * static_cast<double>(interval_) * measured_;
                measured_ = 0;
                measuredTicks_ = 0;
                next_ = now + interval_;
            }
        }
        last_ = now;
        if (!engaged_) {
            // A synchronised present returns at a refresh: the next one is an interval away.
            next_ = now + interval_;
            return;
        }
    }
    Pace(now);
}

void FramePacer::AfterSkippedFrame() {
    // The next present's period includes this wait, so it says nothing about the display.
    last_ = -1;
    Pace(clock_.NowTicks());
}

void FramePacer::Pace(std::int64_t now) {
    if (now >= next_ + interval_) {
        // A frame took longer than an interval: start counting again from now rather than rushing to catch up.
        next_ = now + interval_;
        return;
    }
    if (now < next_) sleep_(next_ - now);
    next_ += interval_;
}

} // namespace kv::engine
