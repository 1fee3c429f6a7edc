// The demuxer over a byte stream: an FFmpeg I/O context whose read and seek callbacks go to the stream, and the
// format context opened from it with its stream information read.
#pragma once

#include "media/FFmpeg.h"
#include "platform/fs/Stream.h"

#include <memory>

namespace kv::media {

class FormatContext {
public:
    static constexpr int IoBufferSize = 4096;
    // The containers games ship their movies, music and voices in; other demuxers are never tried.
    static constexpr const char* ContainerWhitelist =
        "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,asf,mpeg,mpegts,ogg,wav,mp3,flac,aac,yuv4mpegpipe";

    explicit FormatContext(std::unique_ptr<platform::Stream> stream);
    ~FormatContext();
    FormatContext(const FormatContext&) = delete;
    FormatContext& operator=(const FormatContext&) = delete;

    AVFormatContext* Get() const { return format_; }
    AVFormatContext* operator->() const { return format_; }
    // The one reusable packet of the reader.
    AVPacket* Packet() const { return packet_.get(); }

private:
    static int RefuseNestedOpen(AVFormatContext* context, AVIOContext** io, const char* url, int flags,
                                AVDictionary** options);
    static int Read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

    std::unique_ptr<platform::Stream> stream_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    PacketPtr packet_;
};

} // namespace kv::media
