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

} // namespace kv::media
