// The number of a frame (from 0) and the frame clock's ticks when it began.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

struct FrameStamp {
    std::int64_t FrameId = -1;
    std::int64_t StopwatchTicks = -1;

    bool IsValid() const { return FrameId >= 0 && StopwatchTicks >= 0; }
    bool operator==(const FrameStamp&) const = default;
    std::string ToString() const {
        return "FrameStamp { FrameId = " + std::to_string(FrameId) + ", StopwatchTicks = " +
               std::to_string(StopwatchTicks) + ", IsValid = " + (IsValid() ? "True" : "False") + " }";
    }
};

} // namespace kv
