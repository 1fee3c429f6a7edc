/*
 * Plays one media file through a chain of threads. The reader loop demuxes packets into one queue
 * per stream, a decoder loop per stream turns them into frames, and the audio and video loops pass
 * those on to the PCM pipe and the picture buffer. Each queued item carries a serial that rises
 * with every seek, which is how a consumer tells old data from new after a loop. The game thread
 * polls TryGetNextFrame, which compares the clocks and the sound's position to decide when a
 * picture is due. Start launches the threads once, and Dispose joins them before it frees what
 * they use.
 */
#include "media/MediaStream.h"

#include "common/Checked.h"
#include "media/DecoderCollection.h"
#include "media/Resampler.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv::media {

namespace {

// Ticks are 100 ns long, so 1.5 seconds are 15,000,000 ticks.
constexpr double TicksPerSecond = 10'000'000.0;
constexpr double SyncThresholdMin = 0.04;
constexpr double SyncThresholdMax = 0.1;
// The next two are upper limits for a believable gap between two frames; a larger gap counts as a
// jump in the timestamps and not as a frame's length.
constexpr double FrameDurationMaxContinuous = 3600.0;
constexpr double FrameDurationMaxDiscontinuous = 10.0;
constexpr double NoSyncThreshold = 10.0;
constexpr double DefaultFrameDuration = 1.0 / 25.0;

// Full-range 4:4:4 is asked for as plain 4:4:4, then FFmpeg's default choice is taken. The offered list itself is
// edited: FFmpeg accepts only an answer from the list it offered.
AVPixelFormat GetFormat(AVCodecContext* context, const AVPixelFormat* formats) {
    auto* offered = const_cast<AVPixelFormat*>(formats);
    for (AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUVJ444P) *f = AV_PIX_FMT_YUV444P;
    return avcodec_default_get_format(context, offered);
}

// Converts a stream timestamp to seconds: 180000 in a time base of 1/90000 gives 2.0. A missing
// timestamp or a zero denominator gives no value, which leaves the fallback to the caller.
std::optional<double> Seconds(std::int64_t timestamp, AVRational timeBase) {
    if (timestamp == AV_NOPTS_VALUE || timeBase.den == 0) return std::nullopt;
    double s = static_cast<double>(timestamp) * av_q2d(timeBase);
    if (!std::isfinite(s)) return std::nullopt;
    return s;
}

// True for formats whose three planes can be handed on as they are. NV12 fails because its Cb and
// Cr share plane 1, and 10-bit formats fail on depth. The chroma subsampling is not tested, so
// 4:2:0, 4:2:2 and 4:4:4 all pass.
bool IsPlanarYuv8(const AVPixFmtDescriptor* d) {
    return d && (d->flags & AV_PIX_FMT_FLAG_PLANAR) && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components == 3 &&
           d->comp[0].depth == 8 && d->comp[1].depth == 8 && d->comp[2].depth == 8 && d->comp[0].plane == 0 &&
           d->comp[1].plane == 1 && d->comp[2].plane == 2;
}

} // namespace

// A null source or video device leaves that kind of stream unopened, and a file may lack either
// kind, so audio_ and video_ can each be null from here on.
MediaStream::MediaStream(std::unique_ptr<platform::Stream> stream, VideoDevice* videoDevice, AudioSource* source,
                         const AudioParameters& parameters, const Clock& clock)
    : parameters_(parameters), source_(source), stopwatch_(clock) {
    // This level is global to FFmpeg, so it applies to the whole process and not to this stream
    // alone.
    av_log_set_level(AV_LOG_ERROR);
    format_ = std::make_unique<FormatContext>(std::move(stream));
    AVFormatContext* ctx = format_->Get();
    if (source_) audio_ = OpenStream(AVMEDIA_TYPE_AUDIO, AudioPacketCapacity, AudioFrameCapacity);
    if (videoDevice) video_ = OpenStream(AVMEDIA_TYPE_VIDEO, VideoPacketCapacity, VideoFrameCapacity);

    // The duration is the longest one among all streams of the file, including those that are not
    // played.
    double longest = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* s = ctx->streams[i];
        if (auto d = Seconds(s->duration, s->time_base)) longest = std::max(longest, *d);
        bool used = (audio_ && audio_->Stream == s) || (video_ && video_->Stream == s);
        // The demuxer may drop packets of unused streams itself, which spares the reader from
        // receiving them.
        if (!used) s->discard = AVDISCARD_ALL;
    }
    // The container's own duration, in microseconds, counts only when no stream states one.
    if (longest == 0 && ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        longest = static_cast<double>(ctx->duration) / AV_TIME_BASE;
    duration_ = SaturatingTruncate<std::int64_t>(longest * TicksPerSecond);

    if (video_) {
        // The rate is turned over to get a frame's length: 30000/1001 frames per second become
        // 1001/30000, about 0.0334 seconds.
        AVRational rate = av_guess_frame_rate(ctx, video_->Stream, nullptr);
        // An unknown rate (0/1) would give frames no length: 25 per second is assumed instead.
        frameDuration_ = (rate.num > 0 && rate.den > 0) ? av_q2d(AVRational{rate.den, rate.num}) : DefaultFrameDuration;
        if (!(frameDuration_ > 0) || !std::isfinite(frameDuration_)) frameDuration_ = DefaultFrameDuration;
        // Formats flagged for discontinuous timestamps, such as MPEG-TS, get the tighter limit of
        // 10 seconds.
        maxFrameDuration_ = (ctx->iformat->flags & AVFMT_TS_DISCONT) ? FrameDurationMaxDiscontinuous
                                                                      : FrameDurationMaxContinuous;
        auto* par = video_->Stream->codecpar;
        // The frame ring holds 48 frames of this size on the GPU: a larger claim is not a movie we can play.
        if (par->width <= 0 || par->height <= 0 || par->width > static_cast<int>(MaxFrameDimension) ||
            par->height > static_cast<int>(MaxFrameDimension))
            throw NotSupportedException("The movie's frame size " + std::to_string(par->width) + " x " +
                                            std::to_string(par->height) + " is not supported.");
        buffer_ = std::make_unique<YCbCrBuffer>(*videoDevice, static_cast<std::uint32_t>(par->width),
                                                static_cast<std::uint32_t>(par->height));
    }
    // Created even for a file without sound, because Run's failure path and Dispose complete the
    // pipe without checking for audio.
    pipe_ = std::make_shared<platform::BytePipe>();
    videoClock_.Reset();
    externalClock_.Reset();
}

MediaStream::~MediaStream() { Dispose(); }

// Opens a decoder for the best stream of the type. A missing stream is a normal result and returns
// null, while a decoder that cannot be set up throws. The stream pointer stays owned by format_,
// so the returned context must be released before it.
std::unique_ptr<MediaStream::StreamContext> MediaStream::OpenStream(AVMediaType type, std::size_t packets,
                                                                    std::size_t frames) {
    AVFormatContext* ctx = format_->Get();
    int index = av_find_best_stream(ctx, type, -1, -1, nullptr, 0);
    if (index < 0) return nullptr; // no such stream: a movie without sound, a sound without pictures
    AVStream* stream = ctx->streams[index];
    const AVCodec* codec = DecoderCollection::Shared().Get(stream->codecpar->codec_id);
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) throw std::bad_alloc();
    ThrowIfError(avcodec_parameters_to_context(context.get(), stream->codecpar));
    // The decoder needs the time base to interpret the timestamps on the packets it is sent.
    context->pkt_timebase = stream->time_base;
    // Set before the codec is opened, because the decoder can ask for a format from then on.
    if (type == AVMEDIA_TYPE_VIDEO) context->get_format = &GetFormat;
    ThrowIfError(avcodec_open2(context.get(), codec, nullptr));
    return std::make_unique<StreamContext>(stream, std::move(context), packets, frames);
}

// The stopwatch stands still during a pause, so paused time never enters the frame timing. The
// callers hold clockMutex_, which also guards the stopwatch.
double MediaStream::Now() const { return static_cast<double>(stopwatch_.ElapsedTicks()) / TicksPerSecond; }

void MediaStream::Start() {
    if (started_ || disposed_) return;
    started_ = true;
    // Must be set before the reader starts: at the end of the file a count of zero tells it that
    // nobody will ask for a loop, and it would leave too early.
    consumersLeft_ = (audio_ ? 1 : 0) + (video_ ? 1 : 0);
    Run(&MediaStream::ReaderLoop);
    if (audio_) {
        Run(&MediaStream::AudioDecoderLoop);
        Run(&MediaStream::AudioLoop);
        playTask_ = source_->PlayAsync(pipe_);
    }
    if (video_) {
        Run(&MediaStream::VideoDecoderLoop);
        Run(&MediaStream::VideoLoop);
    }
    // The clocks start last, once the loops are launched, so setting up the threads does not count
    // as playing time.
    std::lock_guard lock(clockMutex_);
    videoClock_.Reset();
    externalClock_.Reset();
    stopwatch_.Start();
}

// Starts a loop on its own thread with the shared token of cancel_, so a single stop request
// reaches all loops. The running count rises before the thread exists; otherwise IsPlaying could
// see zero while a loop is about to begin.
void MediaStream::Run(void (MediaStream::*loop)(std::stop_token)) {
    ++running_;
    threads_.emplace_back([this, loop] {
        std::stop_token token = cancel_.get_token();
        try {
            (this->*loop)(token);
        } catch (const OperationCanceledException&) {
        } catch (const platform::ChannelClosedException&) {
        } catch (...) {
            // A failure ends the whole stream rather than leaving the other loops waiting on it.
            if (!token.stop_requested()) {
                // Completing the pipe with the exception also ends the side that reads PCM, which
                // does not watch this token. Failures after a stop request are part of shutting
                // down and are dropped.
                pipe_->CompleteWriter(std::current_exception());
                cancel_.request_stop();
            }
        }
        --running_;
    });
}

// The target is stored before the flag, so a reader that sees the flag finds the matching target.
// The wake-up is for a reader sleeping at the end of the file.
void MediaStream::RequestSeek(std::int64_t ticks) {
    seekTarget_ = ticks;
    seekRequested_ = true;
    wakeReader_.Set();
}

// The one loop that touches the demuxer, so seeks are carried out here at the caller's request and
// never on the thread that wants them.
void MediaStream::ReaderLoop(std::stop_token token) {
    AVFormatContext* ctx = format_->Get();
    StreamContext* contexts[] = {audio_.get(), video_.get()};
    // The destructor runs on every way out, including cancellation and exceptions, so the decoders
    // are not left waiting for packets.
    struct Done {
        StreamContext* const* contexts;
        ~Done() {
            // No more packets: the decoders drain what is queued and end.
            for (int i = 0; i < 2; ++i)
                if (contexts[i]) contexts[i]->Packets.TryComplete();
        }
    } done{contexts};
    bool atEnd = false;
    for (;;) {
        pauseEvent_.Wait(token);
        // The flag is cleared before the target is read, so a request that arrives in between
        // stays pending for the next turn.
        if (seekRequested_.exchange(false)) {
            std::int64_t target = seekTarget_ / 10; // ticks to microseconds
            // The window reaches from one second before the target up to the target, never past
            // it. For 50,000,000 ticks that is 4,000,000 to 5,000,000 microseconds. Landing early
            // is expected: the audio loop trims up to the loop start.
            avformat_seek_file(ctx, -1, target - 1'000'000, target, target, 0);
            for (auto* c : contexts) {
                if (!c) continue;
                // The flush marker goes through the same queue as the packets, so it arrives after
                // the last old packet and before the first new one.
                std::int32_t serial = ++c->Serial;
                c->Packets.Write({nullptr, serial, ItemKind::Flush}, token);
            }
            atEnd = false;
        }
        if (atEnd) {
            // Nobody is left to ask for a loop: the reader's work is done.
            if (consumersLeft_ == 0) return;
            // The reader stays alive at the end of the file because a consumer may still request a
            // loop. It wakes for a seek or when a consumer finishes, then checks both conditions
            // again.
            wakeReader_.Wait(token);
            continue;
        }
        AVPacket* packet = format_->Packet();
        if (av_read_frame(ctx, packet) < 0) {
            // The end of the file, or a read error, which ends the file just the same.
            for (auto* c : contexts)
                if (c) c->Packets.Write({nullptr, c->Serial, ItemKind::End}, token);
            atEnd = true;
            continue;
        }
        StreamContext* target = nullptr;
        for (auto* c : contexts)
            if (c && packet->stream_index == c->Stream->index) target = c;
        if (!target) {
            // The reader's packet is reused, so its data has to be released before the next read.
            av_packet_unref(packet);
            continue;
        }
        PacketPtr item = AllocatePacket();
        // Moves the data into a packet the queue can own and leaves the shared one blank for the
        // next av_read_frame.
        av_packet_move_ref(item.get(), packet);
        target->Packets.Write({std::move(item), target->Serial, ItemKind::Data}, token);
    }
}

// Decodes one stream's packets into frames and gives each frame the serial of the packet sent just
// before it was received. Flush and End markers are passed on in order, so the consumer sees them
// at the same place in the sequence.
void MediaStream::DecoderLoop(StreamContext& context, std::stop_token token) {
    AVCodecContext* codec = context.Codec.get();
    struct Done {
        StreamContext& c;
        ~Done() { c.Frames.TryComplete(); }
    } done{context};
    // One packet can yield no frame or several, so frames are taken until the decoder reports an
    // error code, EAGAIN and end of file included.
    auto receiveAll = [&](std::int32_t serial) {
        for (;;) {
            FramePtr frame = AllocateFrame();
            int result = avcodec_receive_frame(codec, frame.get());
            if (result < 0) return; // needs input, drained, or a broken frame that is skipped
            context.Frames.Write({std::move(frame), serial, ItemKind::Data}, token);
        }
    };
    for (;;) {
        pauseEvent_.Wait(token);
        auto item = context.Packets.Read(token);
        if (!item) return;
        if (item->Kind == ItemKind::Flush) {
            // Drops reference frames of the old position. It also takes the decoder out of
            // draining, without which it would accept no packets after an End and a loop could not
            // continue.
            avcodec_flush_buffers(codec);
            context.Frames.Write({nullptr, item->Serial, ItemKind::Flush}, token);
            continue;
        }
        // A null packet starts draining: the decoder gives out the frames it still holds, and
        // these are queued ahead of the End marker.
        AVPacket* packet = item->Kind == ItemKind::End ? nullptr : item->Item.get();
        int result = avcodec_send_packet(codec, packet);
        receiveAll(item->Serial);
        // EAGAIN means the packet was not taken because output was waiting. That output has now
        // been read, so the same packet is sent once more.
        if (result == AVERROR(EAGAIN)) {
            avcodec_send_packet(codec, packet);
            receiveAll(item->Serial);
        }
        // Other send errors are a damaged packet: skipped.
        if (item->Kind == ItemKind::End) context.Frames.Write({nullptr, item->Serial, ItemKind::End}, token);
    }
}

// Resamples frames into the pipe and decides when a file with sound loops. Reaching the region's
// end cuts the frame there and requests a seek; reaching the file's end seeks to the region's
// start or to zero. What is left of the old generation is then skipped by its serial.
void MediaStream::AudioLoop(std::stop_token token) {
    struct Done {
        MediaStream& s;
        ~Done() {
            s.pipe_->CompleteWriter();
            // The count must drop before the wake-up, or the reader could wake, still see a
            // consumer and go back to sleep.
            --s.consumersLeft_;
            s.wakeReader_.Set();
        }
    } done{*this};

    // Two bytes per sample and channel, so a stereo frame takes 4 bytes.
    const std::size_t bytesPerFrame = static_cast<std::size_t>(parameters_.ChannelCount()) * 2;
    const double rate = parameters_.SampleRate;
    AVRational timeBase = audio_->Stream->time_base;
    std::int32_t dropThrough = std::numeric_limits<std::int32_t>::min(); // generations before a requested seek
    // Counts PCM frames over all passes and is not reset by a loop, just as the source's playback
    // position keeps counting.
    std::uint64_t writtenFrames = 0;
    auto written = [&] { return static_cast<double>(writtenFrames) / rate; };
    bool trimming = false; // after a loop seek: drop what lies before the loop start
    double trimStart = 0;
    double nextStart = 0;
    for (;;) {
        pauseEvent_.Wait(token);
        auto item = audio_->Frames.Read(token);
        if (!item) return;
        // After a seek requested in generation 3, items with serial 3 or less are skipped. The
        // flush marker of the new generation carries 4 and gets through.
        if (item->Serial <= dropThrough) continue;
        if (item->Kind == ItemKind::Flush) {
            resampler_.reset(); // no samples of the old position leak into the new one
            continue;
        }
        std::optional<LoopRegion> region = GetLoopRegion();
        if (item->Kind == ItemKind::End) {
            // The filter's last samples belong to this pass, looped or not.
            if (resampler_) {
                if (std::size_t pending = resampler_->PendingOutputBytes()) {
                    std::span<std::byte> span = pipe_->GetSpan(pending);
                    std::size_t drained = resampler_->Drain(span.first(pending));
                    pipe_->Advance(drained);
                    writtenFrames += drained / bytesPerFrame;
                    pipe_->Flush(token);
                }
                resampler_.reset();
            }
            if (!looping_) return;
            // The file ended inside or before the region, or there is no region: start over.
            std::int64_t target = region ? region->Start : 0;
            // Before the seek, so no frame of the new generation exists before its pass is known.
            RecordPass(item->Serial + 1, written(), static_cast<double>(target) / TicksPerSecond);
            RequestSeek(target);
            dropThrough = item->Serial;
            // A seek can land before the region's start, so the surplus has to be cut off. A start
            // of zero has nothing before it.
            trimming = region && region->Start > 0;
            if (trimming) trimStart = static_cast<double>(region->Start) / TicksPerSecond;
            continue;
        }
        AVFrame& frame = *item->Item;
        if (frame.nb_samples <= 0 || frame.sample_rate <= 0) continue;
        // A frame without a timestamp is placed where the previous one ended.
        double start = Seconds(frame.best_effort_timestamp, timeBase).value_or(nextStart);
        // Uses the frame's own sample rate, not the output rate: 1024 samples at 48000 Hz last
        // about 0.0213 seconds.
        double length = static_cast<double>(frame.nb_samples) / frame.sample_rate;
        nextStart = start + length;

        // A change of the input format in mid-stream needs a new resampler, as does the first
        // frame after a flush.
        if (!resampler_ || !resampler_->Matches(frame)) resampler_ = std::make_unique<Resampler>(frame, parameters_);
        std::size_t capacity = resampler_->MaxOutputBytes(frame);
        if (capacity == 0) continue;
        std::span<std::byte> span = pipe_->GetSpan(capacity);
        std::size_t frames = resampler_->Convert(frame, span.first(capacity)) / bytesPerFrame;

        auto framesFor = [&](double seconds) {
            // round(seconds × rate), kept within the frame
            double n = std::round(seconds * rate);
            // Negative and NaN values both fail this test and become zero, so the conversion to an
            // unsigned count is never given either.
            if (!(n > 0)) return std::size_t{0};
            return static_cast<std::size_t>(std::min(n, static_cast<double>(frames)));
        };
        std::size_t begin = 0, end = frames;
        if (trimming) {
            // Counts the output frames that lie before the loop start. For a start at 2.0 s, a
            // frame beginning at 1.99 s and 48000 Hz, the first 480 are dropped.
            begin = framesFor(trimStart - start);
            if (begin >= frames) {
                pipe_->Advance(0);
                continue; // still before the loop start
            }
            trimming = false;
        }
        bool cut = false;
        if (looping_ && region) {
            double regionEnd = static_cast<double>(region->End) / TicksPerSecond;
            // The region ends within this frame or exactly at its end. With the end at 10.0 s, a
            // frame starting at 9.99 s and 48000 Hz, 480 output frames are kept.
            if (start + length >= regionEnd) {
                // The end never falls below begin, which keeps the unsigned difference further
                // down from wrapping.
                end = std::max(begin, framesFor(regionEnd - start));
                dropThrough = item->Serial;
                trimming = true;
                trimStart = static_cast<double>(region->Start) / TicksPerSecond;
                cut = true;
            }
        }
        std::size_t count = (end - begin) * bytesPerFrame;
        // Advance counts from the start of the span, so the kept samples must move to the front.
        // The two ranges may overlap, hence memmove.
        if (begin > 0 && count > 0) std::memmove(span.data(), span.data() + begin * bytesPerFrame, count);
        pipe_->Advance(count);
        writtenFrames += end - begin;
        if (cut) {
            // Recorded after writtenFrames includes the cut frame, so the new pass begins exactly
            // where this one stopped. The next serial is known to be one higher, because with
            // sound this loop is the sole source of seeks and makes one request per generation.
            RecordPass(item->Serial + 1, written(), trimStart);
            RequestSeek(region->Start);
        }
        pipe_->Flush(token);
    }
}

// Hands decoded pictures to the buffer. Without sound it also starts the loop, then from the
// beginning of the file, without consulting the loop region.
void MediaStream::VideoLoop(std::stop_token token) {
    struct Done {
        MediaStream& s;
        ~Done() {
            --s.consumersLeft_;
            s.wakeReader_.Set();
        }
    } done{*this};
    for (;;) {
        pauseEvent_.Wait(token);
        auto item = video_->Frames.Read(token);
        if (!item) return;
        if (item->Kind == ItemKind::Flush) {
            // A new generation has its own timestamps, so an unstamped first frame starts at 0.0
            // and does not continue from the old position.
            lastVideoTimestamp_.reset();
            continue;
        }
        if (item->Kind == ItemKind::End) {
            if (!looping_) return;
            if (!audio_) RequestSeek(0); // with sound, the audio end decides the loop
            continue;
        }
        WriteVideoFrame(*item->Item, item->Serial, token);
    }
}

// Describes the picture as three 8-bit planes and writes them to the buffer. The planes point into
// the decoded frame or into scaled_, so both must stay unchanged until the buffer has taken them.
void MediaStream::WriteVideoFrame(const AVFrame& frame, std::int32_t serial, const std::stop_token& token) {
    if (frame.width <= 0 || frame.height <= 0) return;
    auto w = static_cast<std::uint32_t>(frame.width);
    auto h = static_cast<std::uint32_t>(frame.height);
    VideoFramePlanes planes;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (IsPlanarYuv8(d)) {
        planes.Y = {frame.data[0], frame.linesize[0], w, h};
        // Chroma sizes round up, so odd sizes keep their last column and row: a width of 1921 in
        // 4:2:0 has 961 chroma columns.
        auto cw = static_cast<std::uint32_t>(AV_CEIL_RSHIFT(frame.width, d->log2_chroma_w));
        auto ch = static_cast<std::uint32_t>(AV_CEIL_RSHIFT(frame.height, d->log2_chroma_h));
        planes.Cb = {frame.data[1], frame.linesize[1], cw, ch};
        planes.Cr = {frame.data[2], frame.linesize[2], cw, ch};
    } else {
        // Packed, RGB or deeper formats: converted to 8-bit 4:2:0 first.
        scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                       frame.width, frame.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                       nullptr);
        // Without a converter for this format the frame is skipped and playback goes on.
        if (!scaler_) return;
        // An alignment of 1 means rows without padding: a 4 x 4 picture takes 16 + 4 + 4 = 24
        // bytes.
        int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, frame.width, frame.height, 1);
        if (size <= 0) return;
        scaled_.resize(static_cast<std::size_t>(size));
        std::uint8_t* data[4] = {};
        int lines[4] = {};
        av_image_fill_arrays(data, lines, scaled_.data(), AV_PIX_FMT_YUV420P, frame.width, frame.height, 1);
        sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, data, lines);
        auto cw = static_cast<std::uint32_t>(AV_CEIL_RSHIFT(frame.width, 1));
        auto ch = static_cast<std::uint32_t>(AV_CEIL_RSHIFT(frame.height, 1));
        planes.Y = {data[0], lines[0], w, h};
        planes.Cb = {data[1], lines[1], cw, ch};
        planes.Cr = {data[2], lines[2], cw, ch};
    }
    // A frame without a timestamp follows the previous one of its generation by one frame duration.
    std::optional<double> stamped = Seconds(frame.best_effort_timestamp, video_->Stream->time_base);
    // With a previous frame at 2.00 s and a length of 0.04 s, an unstamped frame gets 2.04 s.
    double timestamp = stamped ? *stamped : (lastVideoTimestamp_ ? *lastVideoTimestamp_ + frameDuration_ : 0.0);
    lastVideoTimestamp_ = timestamp;
    planes.Info = VideoFrameInfo{serial, timestamp, frameDuration_};
    buffer_->WriteFrameAsync(planes, token);
}

// Notes which point of the written PCM corresponds to which stream time at the start of a
// generation. Serials are added in rising order, so the front entry is the oldest, as
// SoundTimeline expects.
void MediaStream::RecordPass(std::int32_t serial, double writtenSeconds, double streamTime) {
    if (!video_) return; // only the video clock looks passes up
    std::lock_guard lock(passMutex_);
    passes_.push_back({serial, writtenSeconds, streamTime});
    // A bound for a video that is never drawn; a drawn one prunes what it has passed.
    if (passes_.size() > 4096) passes_.erase(passes_.begin());
}

double MediaStream::SoundTimeline(std::int32_t serial, double streamTime) {
    std::lock_guard lock(passMutex_);
    // The video clock never goes back to an older generation.
    std::erase_if(passes_, [serial](const PassStart& p) { return p.Serial < serial; });
    // If a pass began after 30.0 s of PCM at stream time 10.0 s, a stream time of 12.5 s lies at
    // 32.5 s on the sound's timeline.
    if (!passes_.empty() && passes_.front().Serial == serial)
        return passes_.front().Written + (streamTime - passes_.front().StreamTime);
    return streamTime; // the first pass: stream time and timeline agree
}

// Stretches or shortens the time the current picture stays up, so that video follows the sound or
// the external clock. A positive diff means the video is ahead. When diff is NaN or not below the
// maximum frame duration, the delay is returned unchanged.
double MediaStream::ComputeTargetDelay(double delay, double now) {
    double diff;
    // A source without a playback clock (the silent backend) leaves the timing to the external clock.
    if (audio_ && source_ && source_->HasPlaybackClock())
        diff = SoundTimeline(videoClock_.Serial(), videoClock_.GetTime(now)) - source_->GetPlaybackPosition();
    else
        diff = videoClock_.GetTime(now) - externalClock_.GetTime(now);
    // The tolerated difference follows the frame length within limits: a delay of 0.02 tolerates
    // 0.04 s, and a delay of 0.2 tolerates 0.1 s.
    double threshold = std::clamp(delay, SyncThresholdMin, SyncThresholdMax);
    if (!std::isnan(diff) && std::fabs(diff) < maxFrameDuration_) {
        // Three cases: late with delay 0.04 and diff -0.06 gives 0, shown at once; early on a long
        // frame, 0.2 and 0.15, gives 0.35; early on a short frame, 0.04 and 0.05, doubles to 0.08.
        if (diff <= -threshold)
            delay = std::max(0.0, delay + diff);
        else if (diff >= threshold && delay > SyncThresholdMax)
            delay = delay + diff;
        else if (diff >= threshold)
            delay = 2 * delay;
    }
    return delay;
}

// Looks at the oldest buffered frame without removing it. Returning true already moves the clocks
// on to that frame, so the caller must take it before asking again.
bool MediaStream::TryGetNextFrame() {
    if (!buffer_ || !started_ || disposed_) return false;
    auto peeked = buffer_->TryPeekFrame();
    if (!peeked) return false;
    std::lock_guard lock(clockMutex_);
    double now = Now();
    // The first buffered frame sets the origin of the frame timer, so time spent waiting for the
    // decoder does not make it late.
    if (!frameTimerSet_) {
        frameTimer_ = now;
        frameTimerSet_ = true;
    }
    // The delay is how long the frame on screen lasts: the gap to this frame's timestamp, or its nominal length.
    double delay = 0;
    // From 2.00 to 2.04 s the gap is 0.04. After a loop the gap is usually negative and the
    // nominal duration is used.
    if (lastShown_) {
        double gap = peeked->Info.Timestamp - *lastShown_;
        delay = (std::isfinite(gap) && gap > 0 && gap < maxFrameDuration_) ? gap : peeked->Info.Duration;
    }
    // The video clock still runs on the previous generation's timestamps: no sync against it for the first frame
    // of a new one.
    if (videoClock_.Serial() == peeked->Info.Serial) delay = ComputeTargetDelay(delay, now);
    // A microsecond of slack, so sums of frame delays that land on the present by rounding are not a frame late.
    if (now + 1e-6 < frameTimer_ + delay) return false;
    // Advances by the delay and not to the present, so late polling does not add up: from 1.00
    // with delay 0.04, a call at 1.05 leaves the timer at 1.04.
    frameTimer_ += delay;
    // More than 0.1 s behind, the timer jumps to the present; otherwise the backlog would be shown
    // in a burst.
    if (delay > 0 && now - frameTimer_ > SyncThresholdMax) frameTimer_ = now;

    double ts = peeked->Info.Timestamp;
    videoClock_.Set(ts, peeked->Info.Serial, now);
    double external = externalClock_.GetTime(now);
    // A new seek generation (a loop) restarts the timestamps: the external clock follows instead of racing ahead.
    if (std::isnan(external) || std::fabs(external - ts) > NoSyncThreshold ||
        externalClock_.Serial() != peeked->Info.Serial)
        externalClock_.Set(ts, peeked->Info.Serial, now);
    lastShown_ = ts;
    // The last frame is recognised by its time: with a duration of 10 s and frames of 0.04 s, a
    // frame at 9.96 s sets endOfVideo_.
    double durationSeconds = static_cast<double>(duration_) / TicksPerSecond;
    // A microsecond of slack: timestamps and the duration come from different sums of the time base.
    if (!looping_ && durationSeconds - ts <= std::max(frameDuration_, peeked->Info.Duration) + 1e-6) endOfVideo_ = true;
    return true;
}

double MediaStream::ExternalClockTime() const {
    std::lock_guard lock(clockMutex_);
    return externalClock_.GetTime(Now());
}

void MediaStream::Pause() {
    if (!started_ || disposed_) return;
    {
        // The clocks are frozen at a time read while the stopwatch is still running, and the
        // stopwatch stops under the same lock, so no frame is timed in between.
        std::lock_guard lock(clockMutex_);
        double now = Now();
        videoClock_.SetPaused(true, now);
        externalClock_.SetPaused(true, now);
        stopwatch_.Stop();
    }
    if (audio_ && source_) source_->Pause();
    // The loops check this event at the top of each turn, so an item already in hand is still
    // finished.
    pauseEvent_.Reset();
}

void MediaStream::Resume() {
    if (!started_ || disposed_) return;
    {
        std::lock_guard lock(clockMutex_);
        // The stopwatch continues from where it stopped, so the clocks resume at the time at which
        // they were paused.
        stopwatch_.Start();
        double now = Now();
        videoClock_.SetPaused(false, now);
        externalClock_.SetPaused(false, now);
    }
    if (audio_ && source_) source_->Resume();
    pauseEvent_.Set();
}

// Playback outlasts the decoding threads: the play task, pictures still in the buffer and the
// source itself can each hold the rest of the file.
bool MediaStream::IsPlaying() const {
    if (!started_ || disposed_) return false;
    if (running_ > 0) return true;
    if (playTask_.IsValid() && !playTask_.IsCompleted()) return true;
    if (video_ && !endOfVideo_ && buffer_->Count() > 0) return true;
    return audio_ && source_ && source_->IsPlaying();
}

// The size comes from the stream's parameters, so it is known before the first frame is decoded.
std::pair<std::uint32_t, std::uint32_t> MediaStream::VideoResolution() const {
    if (!video_) throw InvalidOperationException("Media file does not contain a video stream.");
    return {static_cast<std::uint32_t>(video_->Stream->codecpar->width),
            static_cast<std::uint32_t>(video_->Stream->codecpar->height)};
}

// The audio loop fetches the region anew for each frame, so a change takes effect during playback.
// The lock keeps start and end from being read as a mixed pair.
void MediaStream::SetLoopPoint(LoopRegion region) {
    std::lock_guard lock(loopMutex_);
    loopRegion_ = region;
}

void MediaStream::SetLoop(bool looping) { looping_ = looping; }

std::optional<LoopRegion> MediaStream::GetLoopRegion() const {
    std::lock_guard lock(loopMutex_);
    // An empty or reversed region cannot be looped: the whole stream loops instead.
    if (!loopRegion_ || loopRegion_->Start < 0 || loopRegion_->End <= loopRegion_->Start) return std::nullopt;
    return loopRegion_;
}

// Throws away what is queued, which releases the packets and frames, and then completes both
// queues so nothing more is expected from them.
void MediaStream::Drain(StreamContext& context) {
    while (context.Packets.TryRead()) {
    }
    while (context.Frames.TryRead()) {
    }
    context.Packets.TryComplete();
    context.Frames.TryComplete();
}

// Silences the source, stops the threads and then frees the resources, in that order. A second
// call returns at once, so the destructor may follow an explicit Dispose.
void MediaStream::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    if (audio_ && source_ && started_) {
        source_->Pause();
        source_->FlushBuffers();
    }
    // The waits in the loops take this token, so a paused stream can be disposed without resuming
    // it first.
    cancel_.request_stop();
    wakeReader_.Set();
    if (buffer_) buffer_->Clear();
    if (video_) Drain(*video_);
    if (audio_) Drain(*audio_);
    // The loops use the codecs, the demuxer, the resampler and the scaler through plain pointers
    // and references, so all of them must have ended before anything below is released.
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    // Waits for the source to finish with the stream before the rest is torn down.
    if (audio_ && source_ && started_) source_->StopAsync().Wait();
    pipe_->CompleteWriter();
    // The contexts hold stream pointers that belong to format_, which is therefore released after
    // them.
    audio_.reset();
    video_.reset();
    resampler_.reset();
    if (buffer_) buffer_->Dispose();
    // Accepts null, which is the case when no frame needed conversion.
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    format_.reset();
    std::lock_guard lock(clockMutex_);
    stopwatch_.Stop();
}

} // namespace kv::media
