/*
 * Wraps one libswresample context whose input format and output parameters stay fixed for the
 * object's life; Matches tells whether a frame still fits them. Sizes come before data:
 * MaxOutputBytes before Convert for a frame, PendingOutputBytes before Drain once the stream ends.
 * Both sizes depend on the samples the context still holds, so a Convert changes what the next
 * query returns.
 */
#include "media/Resampler.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <new>

namespace kv::media {

namespace {

// The result is a copy that its owner must release with av_channel_layout_uninit. Two channels
// without an order become plain stereo.
AVChannelLayout InputLayout(const AVFrame& frame) {
    AVChannelLayout layout{};
    // Files without a channel mask give only a count: take the usual layout for it.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame.ch_layout) == 0)
        av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
    else
        av_channel_layout_copy(&layout, &frame.ch_layout);
    return layout;
}

} // namespace

Resampler::Resampler(const AVFrame& format, const AudioParameters& output)
    : output_(output), inRate_(format.sample_rate), inFormat_(format.format) {
    if (output.ChannelCount() < 1) throw ArgumentOutOfRangeException("channels", "Channels must be 1 or greater");
    if (inRate_ <= 0 || output.SampleRate <= 0) throw ArgumentOutOfRangeException("sampleRate");
    if (format.ch_layout.nb_channels < 1) throw ArgumentOutOfRangeException("channels", "Channels must be 1 or greater");
    // From here on a throw must release inLayout_ by hand, as the destructor does not run for a
    // half-built object.
    inLayout_ = InputLayout(format);
    AVChannelLayout outLayout{};
    // Mono is the front-centre mask (0x4), stereo front left and right (0x3).
    av_channel_layout_from_mask(&outLayout, output.ChannelLayout == ChannelLayout::Mono ? AV_CH_LAYOUT_MONO
                                                                                       : AV_CH_LAYOUT_STEREO);
    int result = swr_alloc_set_opts2(&context_, &outLayout, AV_SAMPLE_FMT_S16, output.SampleRate, &inLayout_,
                                     static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    // On failure swr_alloc_set_opts2 has already freed the context, so only the layout is left; a
    // failed swr_init leaves both.
    if (result < 0) {
        av_channel_layout_uninit(&inLayout_);
        throw MakeFFmpegException(result);
    }
    result = swr_init(context_);
    if (result < 0) {
        swr_free(&context_);
        av_channel_layout_uninit(&inLayout_);
        throw MakeFFmpegException(result);
    }
}

Resampler::~Resampler() {
    swr_free(&context_);
    av_channel_layout_uninit(&inLayout_);
}

bool Resampler::Matches(const AVFrame& frame) const {
    if (frame.sample_rate != inRate_ || frame.format != inFormat_) return false;
    // Normalised as in the constructor, so a frame that gives only a count of 2 still matches a
    // resampler built for stereo.
    AVChannelLayout layout = InputLayout(frame);
    bool same = av_channel_layout_compare(&layout, &inLayout_) == 0;
    av_channel_layout_uninit(&layout);
    return same;
}

std::size_t Resampler::MaxOutputBytes(const AVFrame& frame) const {
    // For 1024 samples from 44100 to 48000 Hz with no delay: 1114.6, rounded up to 1115, or 4460
    // bytes in stereo. Zero or over 2^24 samples gives 0.
    std::int64_t samples = av_rescale_rnd(swr_get_delay(context_, inRate_) + frame.nb_samples, output_.SampleRate,
                                          inRate_, AV_ROUND_UP);
    if (samples <= 0 || samples > (1 << 24)) return 0;
    int size = av_samples_get_buffer_size(nullptr, output_.ChannelCount(), static_cast<int>(samples),
                                          AV_SAMPLE_FMT_S16, 1);
    return size < 0 ? 0 : static_cast<std::size_t>(size);
}

std::size_t Resampler::Convert(const AVFrame& frame, std::span<std::byte> out) {
    const std::size_t bytesPerFrame = static_cast<std::size_t>(output_.ChannelCount()) * 2;
    auto* target = reinterpret_cast<std::uint8_t*>(out.data());
    // Room and result are counted in samples per channel: 4460 stereo bytes hold 1115.
    int converted = swr_convert(context_, &target, static_cast<int>(out.size() / bytesPerFrame),
                                const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    ThrowIfError(converted);
    return static_cast<std::size_t>(converted) * bytesPerFrame;
}

std::size_t Resampler::PendingOutputBytes() const {
    std::int64_t samples = av_rescale_rnd(swr_get_delay(context_, inRate_), output_.SampleRate, inRate_, AV_ROUND_UP);
    if (samples <= 0 || samples > (1 << 24)) return 0;
    // The 16 extra samples are headroom over the estimate.
    return static_cast<std::size_t>(samples + 16) * static_cast<std::size_t>(output_.ChannelCount()) * 2;
}

std::size_t Resampler::Drain(std::span<std::byte> out) {
    const std::size_t bytesPerFrame = static_cast<std::size_t>(output_.ChannelCount()) * 2;
    auto* target = reinterpret_cast<std::uint8_t*>(out.data());
    // Null input makes swr_convert flush what it holds.
    int converted = swr_convert(context_, &target, static_cast<int>(out.size() / bytesPerFrame), nullptr, 0);
    ThrowIfError(converted);
    return static_cast<std::size_t>(converted) * bytesPerFrame;
}

} // namespace kv::media
