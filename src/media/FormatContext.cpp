/*
 * Opens a media container over a platform stream by giving FFmpeg an I/O context whose callbacks
 * read and seek that stream. The constructor builds the buffer, the I/O context and the format
 * context in that order, then opens the input and probes its streams. Each failure frees by hand
 * what exists so far, because the destructor does not run when a constructor throws. FFmpeg keeps
 * `this` for the callbacks, so the object must stay at its address.
 */
#include "media/FormatContext.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace kv::media {

FormatContext::FormatContext(std::unique_ptr<platform::Stream> stream) : stream_(std::move(stream)) {
    if (!stream_) throw ArgumentNullException("stream");
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    if (!buffer) throw std::bad_alloc();
    // The 0 makes the context read-only, hence the null write callback. FFmpeg may replace the
    // buffer later, so cleanup from here on frees io_->buffer and not the local pointer.
    io_ = avio_alloc_context(buffer, IoBufferSize, 0, this, &FormatContext::Read, nullptr, &FormatContext::Seek);
    if (!io_) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    format_ = avformat_alloc_context();
    if (!format_) {
        // avio_context_free does not free the buffer, so it goes first, while io_ can still reach
        // it.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
        throw std::bad_alloc();
    }
    format_->pb = io_;
    // The file is read through our stream only: a playlist or reference inside it (concat, HLS, a movie's data
    // references) must not open other files or URLs, so every nested open is refused and no protocol is allowed.
    format_->io_open = &FormatContext::RefuseNestedOpen;
    format_->protocol_whitelist = av_strdup("none");
    format_->format_whitelist = av_strdup(ContainerWhitelist);
    if (!format_->protocol_whitelist || !format_->format_whitelist) {
        avformat_free_context(format_);
        av_freep(&io_->buffer);
        avio_context_free(&io_);
        throw std::bad_alloc();
    }
    // On failure avformat_open_input frees the format context itself (not our I/O context).
    int result = avformat_open_input(&format_, "", nullptr, nullptr);
    if (result < 0) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
        throw MakeFFmpegException(result);
    }
    try {
        ThrowIfError(avformat_find_stream_info(format_, nullptr));
        packet_ = AllocatePacket();
    } catch (...) {
        // The input is open by now, so it is closed and not just freed; that leaves a caller's own
        // I/O context alone, which is why io_ is released separately.
        avformat_close_input(&format_);
        av_freep(&io_->buffer);
        avio_context_free(&io_);
        throw;
    }
}

FormatContext::~FormatContext() {
    // Closed before io_ is freed, as the format context still points to it.
    avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

int FormatContext::RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

int FormatContext::Read(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<FormatContext*>(opaque);
    try {
        std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)), IoBufferSize);
        std::size_t read = self->stream_->Read(std::span(reinterpret_cast<std::byte*>(buffer), count));
        // FFmpeg expects the end of the stream as an error code, not as a count of 0.
        return read == 0 ? AVERROR_EOF : static_cast<int>(read);
    } catch (...) {
        // Nothing may unwind through FFmpeg's C frames.
        return AVERROR(EIO);
    }
}

std::int64_t FormatContext::Seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FormatContext*>(opaque);
    try {
        // AVSEEK_SIZE asks for the length and must not move the position.
        if (whence & AVSEEK_SIZE) return self->stream_->Length();
        // AVSEEK_FORCE is a flag that can be combined with the origin, so it is masked off before
        // the comparison.
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: return self->stream_->Seek(offset, platform::SeekOrigin::Begin);
        case SEEK_CUR: return self->stream_->Seek(offset, platform::SeekOrigin::Current);
        case SEEK_END: return self->stream_->Seek(offset, platform::SeekOrigin::End);
        default: return AVERROR(EINVAL);
        }
    } catch (...) {
        return AVERROR(EIO);
    }
}

} // namespace kv::media
