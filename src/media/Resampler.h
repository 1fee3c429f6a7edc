// Converts decoded audio frames to interleaved 16-bit PCM at the output rate and layout.
#pragma once

#include "media/AudioParameters.h"
#include "media/FFmpeg.h"

#include <cstddef>
#include <span>

struct SwrContext;

namespace kv::media {

class Resampler {
public:
    // From the frame's layout, sample format and rate to the parameters'.
    Resampler(const AVFrame& format, const AudioParameters& output);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Whether frames like this one need a new resampler.
    bool Matches(const AVFrame& frame) const;
    // Bytes the conversion of `frame` may write at most (delay + input rescaled to the output rate, rounded up).
    std::size_t MaxOutputBytes(const AVFrame& frame) const;
    // Converts into `out` (at least MaxOutputBytes long); returns the bytes written.
    std::size_t Convert(const AVFrame& frame, std::span<std::byte> out);
    // The samples still held back by the filter, at the end of a stream.
    std::size_t PendingOutputBytes() const;
    std::size_t Drain(std::span<std::byte> out);

private:
    SwrContext* context_ = nullptr;
    AudioParameters output_;
    int inRate_;
    int inFormat_;
    AVChannelLayout inLayout_{};
};

} // namespace kv::media
