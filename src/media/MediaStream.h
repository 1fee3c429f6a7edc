// One playing media file (music, a sound effect, a voice or a movie): demuxed over a byte stream, decoded on
// threads of its own, audio resampled into a PCM pipe that an audio source plays, video frames written into a
// YCbCrBuffer whose frames the video item shows when they are due.
#pragma once

#include "common/Clock.h"
#include "media/AudioParameters.h"
#include "media/AudioSource.h"
#include "media/FFmpeg.h"
#include "media/FormatContext.h"
#include "media/PlaybackClock.h"
#include "media/VideoDevice.h"
#include "media/YCbCrBuffer.h"
#include "platform/async/AutoResetEvent.h"
#include "platform/async/BytePipe.h"
#include "platform/async/Channel.h"
#include "platform/async/ManualResetEvent.h"
#include "platform/fs/Stream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

struct SwsContext;

namespace kv::media {

class Resampler;

class MediaStream {
public:
    enum class ItemKind : std::uint8_t { Data, Flush, End };

    // A packet or frame with the seek generation it belongs to; Flush asks the consumer to flush, End marks the
    // end of the file for that generation.
    template <typename T>
    struct QueueItem {
        T Item;
        std::int32_t Serial = 0;
        ItemKind Kind = ItemKind::Data;
    };

    struct StreamContext {
        StreamContext(AVStream* stream, CodecContextPtr codec, std::size_t packetCapacity, std::size_t frameCapacity)
            : Stream(stream), Codec(std::move(codec)), Packets(packetCapacity), Frames(frameCapacity) {}
        AVStream* Stream;
        CodecContextPtr Codec;
        platform::Channel<QueueItem<PacketPtr>> Packets;
        platform::Channel<QueueItem<FramePtr>> Frames;
        std::atomic<std::int32_t> Serial{0};
    };

    static constexpr std::size_t AudioPacketCapacity = 1024;
    static constexpr std::size_t AudioFrameCapacity = 2048;
    static constexpr std::size_t VideoPacketCapacity = 256;
    static constexpr std::size_t VideoFrameCapacity = 48;
    // Movies with a larger side are refused when opened.
    static constexpr std::uint32_t MaxFrameDimension = YCbCrBuffer::MaxDimension;

    // Picks the best audio stream when `source` is given and the best video stream when `videoDevice` is given.
    MediaStream(std::unique_ptr<platform::Stream> stream, VideoDevice* videoDevice, AudioSource* source,
                const AudioParameters& parameters, const Clock& clock = SystemClock::Instance());
    ~MediaStream();
    MediaStream(const MediaStream&) = delete;
    MediaStream& operator=(const MediaStream&) = delete;

    // Starts decoding and playback; a second call returns at once.
    void Start();
    void Pause();
    void Resume();
    bool IsPlaying() const;
    std::pair<std::uint32_t, std::uint32_t> VideoResolution() const;
    // Whether the oldest buffered video frame is due now; called once per rendered frame by the video item, which then
    // copies the frame and advances the buffer.
    bool TryGetNextFrame();
    void SetLoopPoint(LoopRegion region);
    void SetLoop(bool looping);
    void Dispose();

    bool HasAudio() const { return audio_ != nullptr; }
    bool HasVideo() const { return video_ != nullptr; }
    std::int64_t DurationTicks() const { return duration_; }
    bool IsLooping() const { return looping_; }
    std::optional<LoopRegion> GetLoopRegion() const;
    AudioSource* Source() const { return source_; }
    YCbCrBuffer* Buffer() const { return buffer_.get(); }
    // Seconds on the external clock (the movie's running time); NaN before the first frame.
    double ExternalClockTime() const;
    bool EndOfVideo() const { return endOfVideo_; }

private:
    std::unique_ptr<StreamContext> OpenStream(AVMediaType type, std::size_t packets, std::size_t frames);
    double Now() const;
    void RequestSeek(std::int64_t ticks);
    void Run(void (MediaStream::*loop)(std::stop_token));
    void ReaderLoop(std::stop_token token);
    void DecoderLoop(StreamContext& context, std::stop_token token);
    void AudioDecoderLoop(std::stop_token token) { DecoderLoop(*audio_, token); }
    void VideoDecoderLoop(std::stop_token token) { DecoderLoop(*video_, token); }
    void AudioLoop(std::stop_token token);
    void VideoLoop(std::stop_token token);
    void WriteVideoFrame(const AVFrame& frame, std::int32_t serial, const std::stop_token& token);
    double ComputeTargetDelay(double delay, double now);
    // A stream time of seek generation `serial` on the sound's timeline (seconds of PCM since the start), so the
    // source's position, which keeps counting across loops, compares with the video clock.
    double SoundTimeline(std::int32_t serial, double streamTime);
    void RecordPass(std::int32_t serial, double writtenSeconds, double streamTime);
    static void Drain(StreamContext& context);

    AudioParameters parameters_;
    AudioSource* source_;
    std::unique_ptr<FormatContext> format_;
    std::unique_ptr<StreamContext> audio_;
    std::unique_ptr<StreamContext> video_;
    std::unique_ptr<YCbCrBuffer> buffer_;
    std::shared_ptr<platform::BytePipe> pipe_;
    std::unique_ptr<Resampler> resampler_;
    SwsContext* scaler_ = nullptr;
    std::vector<std::uint8_t> scaled_;
    std::optional<double> lastVideoTimestamp_; // video task: the last frame's time in this seek generation

    std::int64_t duration_ = 0;
    double frameDuration_ = 0;
    double maxFrameDuration_ = 3600;

    // Game thread: frame timing.
    mutable std::mutex clockMutex_;
    PlaybackClock videoClock_;
    PlaybackClock externalClock_;
    Stopwatch stopwatch_;
    double frameTimer_ = 0;
    bool frameTimerSet_ = false;
    std::optional<double> lastShown_;

    platform::ManualResetEvent pauseEvent_{true};
    platform::AutoResetEvent wakeReader_;
    std::atomic<bool> seekRequested_{false};
    std::atomic<std::int64_t> seekTarget_{0};
    mutable std::mutex loopMutex_;
    std::optional<LoopRegion> loopRegion_;
    std::atomic<bool> looping_{false};
    std::atomic<bool> endOfVideo_{false};
    // Where each loop pass (a seek generation) begins in the PCM written and in the stream, in seconds.
    struct PassStart {
        std::int32_t Serial;
        double Written;
        double StreamTime;
    };
    mutable std::mutex passMutex_;
    std::vector<PassStart> passes_;
    std::atomic<int> consumersLeft_{0}; // audio and video processing loops still running
    std::atomic<int> running_{0};
    platform::Task<void> playTask_;

    bool started_ = false;
    bool disposed_ = false;
    std::stop_source cancel_;
    std::vector<std::jthread> threads_;
};

} // namespace kv::media
