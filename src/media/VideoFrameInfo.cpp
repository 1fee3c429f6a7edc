/*
 * Formats a frame's timing as `VideoFrameInfo { Serial = ..., Timestamp = ..., Duration = ... }`,
 * with both doubles written by DoubleText.
 */
#include "media/VideoFrameInfo.h"

#include "common/FloatText.h"

namespace kv::media {

std::string VideoFrameInfo::ToString() const {
    std::string s = "VideoFrameInfo";
    s += " { ";
    s += "Serial = " + std::to_string(Serial);
    s += ", Timestamp = " + DoubleText(Timestamp);
    s += ", Duration = " + DoubleText(Duration);
    s += " }";
    return s;
}

} // namespace kv::media
