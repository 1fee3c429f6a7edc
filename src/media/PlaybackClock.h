// A playback clock: a time that runs with the stream's stopwatch from the last timestamp set, or stands still
// while paused. No time (NaN) until first set.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kv::media {

class PlaybackClock {
public:
    double GetTime(double now) const {
        if (paused_) return time_;
        return drift_ + now;
    }
    void Set(double time, std::int32_t serial, double now) {
        time_ = time;
        drift_ = time - now;
        serial_ = serial;
    }
    void SetPaused(bool paused, double now) {
        if (paused == paused_) return;
        if (paused)
            time_ = GetTime(now);
        else
            drift_ = time_ - now;
        paused_ = paused;
    }
    void Reset() {
        time_ = drift_ = std::numeric_limits<double>::quiet_NaN();
        serial_ = -1;
        paused_ = false;
    }
    std::int32_t Serial() const { return serial_; }
    bool IsPaused() const { return paused_; }

private:
    double time_ = std::numeric_limits<double>::quiet_NaN();
    double drift_ = std::numeric_limits<double>::quiet_NaN();
    std::int32_t serial_ = -1;
    bool paused_ = false;
};

// Loop start and end of a sound, in ticks of 100 ns.
struct LoopRegion {
    std::int64_t Start = 0;
    std::int64_t End = 0;
    bool operator==(const LoopRegion&) const = default;
};

} // namespace kv::media
