// The timing of one decoded video frame: its seek generation, timestamp and duration in seconds.
#pragma once

#include <cstdint>
#include <string>

namespace kv::media {

struct VideoFrameInfo {
    std::int32_t Serial = 0;
    double Timestamp = 0.0;
    double Duration = 0.0;

    bool operator==(const VideoFrameInfo&) const = default;
    std::string ToString() const;
};

// The shortest text that reads back to the same double: fixed notation for exponents from -4 to 14, otherwise
// "d.dddE+XX" with at least two exponent digits.
std::string FormatRoundTrip(double value);

} // namespace kv::media
