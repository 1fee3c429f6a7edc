// Owning handles for FFmpeg objects and the one way its error codes become exceptions.
#pragma once

#include "common/Errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <memory>
#include <string>

namespace kv::media {

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

// av_strerror's text for an error code.
std::string FFmpegErrorText(int errorCode);
FFmpegException MakeFFmpegException(int errorCode);
// Passes non-negative results through; a negative one is thrown as an FFmpegException.
int ThrowIfError(int result);

PacketPtr AllocatePacket();
FramePtr AllocateFrame();

} // namespace kv::media
