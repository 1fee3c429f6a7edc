// Paces presents to the display's refresh where vertical sync is asked for but does not hold them back (a driver that
// refuses the swap interval, an offscreen or software surface): without it an idle game presents as fast as it can.
#pragma once

#include "common/Clock.h"

#include <cstdint>
#include <functional>

namespace kv::engine {

class FramePacer {
public:
    // Ticks of 100 ns to sleep for.
    using Sleeper = std::function<void(std::int64_t ticks)>;

    // `refreshHz` is the display mode's rate; 0 or less (unknown) means 60 Hz.
    FramePacer(double refreshHz, const Clock& clock, Sleeper sleep);

    // Called after every present. Until presents are seen to come faster than the refresh, it only measures;
    // from then on it waits until the next refresh interval.
    void AfterPresent();
    // Called after a frame that was not presented because it would show nothing new: no present held the loop
    // back, so this waits until the next refresh interval, engaged or not.
    void AfterSkippedFrame();

    bool Engaged() const { return engaged_; }
    std::int64_t IntervalTicks() const { return interval_; }

    // Presents measured before deciding, and the share of the refresh interval below which their average period
    // means the presents are not synchronised.
    static constexpr int MeasuredPresents = 30;
    static constexpr double FastShare = 0.75;

private:
    // Waits until the next refresh interval after the last paced frame.
    void Pace(std::int64_t now);

    const Clock& clock_;
    Sleeper sleep_;
    std::int64_t interval_;
    std::int64_t last_ = -1;
    std::int64_t measuredTicks_ = 0;
    int measured_ = 0;
    bool engaged_ = false;
    std::int64_t next_ = 0;
};

} // namespace kv::engine
