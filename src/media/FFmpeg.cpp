/*
 * Turns FFmpeg's two ways of failing into exceptions: negative codes become FFmpegException with
 * their text, and null allocations become bad_alloc.
 */
#include "media/FFmpeg.h"

#include <new>

namespace kv::media {

std::string FFmpegErrorText(int errorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror is negative when it has no description for the code, so the text then carries
    // the number.
    if (av_strerror(errorCode, text, sizeof text) < 0) return "Error number " + std::to_string(errorCode) + " occurred";
    return text;
}

FFmpegException MakeFFmpegException(int errorCode) { return FFmpegException(errorCode, FFmpegErrorText(errorCode)); }

int ThrowIfError(int result) {
    if (result < 0) throw MakeFFmpegException(result);
    return result;
}

PacketPtr AllocatePacket() {
    PacketPtr p(av_packet_alloc());
    if (!p) throw std::bad_alloc();
    return p;
}

FramePtr AllocateFrame() {
    FramePtr f(av_frame_alloc());
    if (!f) throw std::bad_alloc();
    return f;
}

} // namespace kv::media
