// Movies encoded in memory for the tests with FFmpeg's own encoders (MJPEG, H.264, VP8; AAC, Vorbis, PCM), in the
// containers games ship. Frame i is one flat YCbCr colour whose luma tells the frame: Y = 20 + 7 i.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::media::test {

// One 8-bit colour in the planes' own order. FrameColourOf makes it, EncodeMovie paints a picture
// with it, and tests compare decoded planes against it.
struct FrameColour {
    std::uint8_t Y, Cb, Cr;
};

// Only the luma moves with the frame number, and Cb and Cr differ from each other so that swapped
// chroma planes show up. The cast wraps past frame 33: 33 gives 251, but 34 gives 258, stored as
// 2, so lumas rise in order only for frames 0 to 33.
inline FrameColour FrameColourOf(int frame) {
    return {static_cast<std::uint8_t>(20 + 7 * frame), 100, 150};
}

// What the video shader makes of a colour (limited-range BT.601), as 8-bit RGB.
inline std::array<int, 3> ShaderRgb(FrameColour c) {
    // Frame 0 is {20, 100, 150}: red comes to 0.159, which is 41 of 255, while green (-0.011) and
    // blue (-0.199) fall below zero, so the result is {41, 0, 0}.
    const double y = c.Y / 255.0, cb = c.Cb / 255.0, cr = c.Cr / 255.0;
    // Clamping comes before scaling because these matrices leave 0..1 for many valid YCbCr
    // triples, as green and blue do for frame 0.
    auto to8 = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {to8(1.16438 * y + 1.59603 * cr - 0.87079), to8(1.16438 * y - 0.39176 * cb - 0.81297 * cr + 0.52959),
            to8(1.16438 * y + 2.01723 * cb - 1.08139)};
}

// An aggregate that tests fill by position, as in {"mp4", "libx264", AV_PIX_FMT_YUV420P, 32, 16,
// 25, 25, "aac"}, so moving or inserting a field changes what existing initialisers mean. Fields
// left out keep the defaults, which give one second of picture.
struct MovieSpec {
    const char* Container = "matroska";
    const char* VideoCodec = "mjpeg";
    AVPixelFormat PixelFormat = AV_PIX_FMT_YUVJ444P;
    int Width = 32;
    int Height = 16;
    int Frames = 25;
    // Must be above zero: EncodeMovie divides by it and uses it as the denominator of the video
    // time base.
    int Fps = 25;
    const char* AudioCodec = nullptr; // none: a silent movie
    int SampleRate = 44100;
    // The lower half of each frame is the alpha picture (the alpha layout): flat grey, Y = Cb = Cr = 128.
    bool AlphaLayout = false;
};

// The alpha the video shader reads from the lower half of an alpha-layout frame: R of the grey, 0.515.
inline double AlphaOfLowerHalf() {
    // The sum is 0.584 + 0.801 - 0.871 = 0.515. Values from 0.9 up snap to fully opaque; the grey
    // lies well below that, so it comes back unchanged.
    const double y = 128 / 255.0, cr = 128 / 255.0;
    const double a = std::clamp(1.16438 * y + 1.59603 * cr - 0.87079, 0.0, 1.0);
    return a >= 0.9 ? 1.0 : a;
}

namespace detail {

// Moves every packet the encoder has ready into the container. It has to run after each frame sent
// and again after the null frame that starts the flush, when the encoder hands out what it held
// back.
inline bool Drain(AVCodecContext* codec, AVFormatContext* out, AVStream* stream, AVPacket* packet) {
    for (;;) {
        int r = avcodec_receive_packet(codec, packet);
        // Both codes are a normal end: EAGAIN means the encoder wants another frame first, EOF
        // that a flush is complete.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // avformat_write_header may have replaced the stream's time base, so stamps are converted
        // here and not assumed equal. With a stream base of 1/1000, picture 1 at 25 per second
        // goes from 1 to 40.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The call takes over the packet's data and leaves the packet blank, which is why one
        // packet can serve the whole movie.
        if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
}

} // namespace detail

// The file's bytes; empty when an encoder or the container is missing.
inline std::vector<std::uint8_t> EncodeMovie(const MovieSpec& spec) {
    const AVOutputFormat* format = av_guess_format(spec.Container, nullptr, nullptr);
    const AVCodec* videoCodec = avcodec_find_encoder_by_name(spec.VideoCodec);
    const AVCodec* audioCodec = spec.AudioCodec ? avcodec_find_encoder_by_name(spec.AudioCodec) : nullptr;
    // All lookups come before the first allocation, so this return has nothing to free.
    if (!format || !videoCodec || (spec.AudioCodec && !audioCodec)) return {};
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, format, nullptr, nullptr) < 0) return {};
    std::vector<std::uint8_t> bytes;
    AVCodecContext* video = avcodec_alloc_context3(videoCodec);
    AVCodecContext* audio = audioCodec ? avcodec_alloc_context3(audioCodec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = true;
    // From here on a failure only clears the flag. Later steps test it and control still reaches
    // the one cleanup block at the end.
    auto fail = [&] { ok = false; };

    video->width = spec.Width;
    video->height = spec.Height;
    video->pix_fmt = spec.PixelFormat;
    // One tick is one picture, so the frame index can be used directly as the timestamp.
    video->time_base = AVRational{1, spec.Fps};
    video->framerate = AVRational{spec.Fps, 1};
    video->gop_size = 5;
    // Without B-frames no picture is reordered, so packets leave in the order the frames went in.
    video->max_b_frames = 0;
    // Such containers keep the codec's headers once in the file header. The flag must be set
    // before the encoder is opened, since opening produces those headers.
    if (format->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Each encoder is steered towards little loss so that a flat colour survives within a small
    // tolerance: MJPEG by a fixed quantiser, x264 by qp 0, the others by a narrow quantiser range.
    if (std::string(spec.VideoCodec) == "mjpeg") {
        video->flags |= AV_CODEC_FLAG_QSCALE;
        video->global_quality = FF_QP2LAMBDA * 1;
        video->color_range = AVCOL_RANGE_JPEG;
    } else if (std::string(spec.VideoCodec) == "libx264") {
        av_opt_set(video->priv_data, "preset", "ultrafast", 0);
        av_opt_set(video->priv_data, "qp", "0", 0);
    } else {
        video->bit_rate = 2'000'000;
        video->qmin = 2;
        video->qmax = 4;
    }
    AVStream* videoStream = avformat_new_stream(out, nullptr);
    if (avcodec_open2(video, videoCodec, nullptr) < 0 ||
        avcodec_parameters_from_context(videoStream->codecpar, video) < 0)
        fail();
    videoStream->time_base = video->time_base;

    AVStream* audioStream = nullptr;
    if (ok && audio) {
        // Takes the encoder's first listed format. writeAudioUpTo can fill planar float, packed
        // float and packed 16-bit; another format makes the whole encode fail.
        audio->sample_fmt = audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        audio->sample_rate = spec.SampleRate;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->bit_rate = 128'000;
        audio->time_base = AVRational{1, spec.SampleRate};
        if (format->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        audioStream = avformat_new_stream(out, nullptr);
        if (avcodec_open2(audio, audioCodec, nullptr) < 0 ||
            avcodec_parameters_from_context(audioStream->codecpar, audio) < 0)
            fail();
        audioStream->time_base = audio->time_base;
    }
    // The header needs every stream with its parameters in place, so it is written only after both
    // encoders are open.
    if (ok && (avio_open_dyn_buf(&out->pb) < 0 || avformat_write_header(out, nullptr) < 0)) fail();

    std::int64_t samplesWritten = 0;
    // Multiplied in 64 bits before dividing: 25 pictures at 44100 Hz and 25 per second give 44100
    // samples.
    const std::int64_t totalSamples = static_cast<std::int64_t>(spec.Frames) * spec.SampleRate / spec.Fps;
    // Encodes whole chunks until at least `until` samples are written, so sound may run ahead of
    // the picture by less than one chunk. With 1024-sample chunks, a target of 1764 writes 2048.
    auto writeAudioUpTo = [&](std::int64_t until, bool last) {
        // PCM encoders report a frame size of 0 and accept any length, hence the fallback.
        const int chunk = audio->frame_size > 0 ? audio->frame_size : 1024;
        while (ok && samplesWritten < until) {
            const int n = static_cast<int>(std::min<std::int64_t>(chunk, totalSamples - samplesWritten));
            if (n <= 0) break;
            // Encoders with a fixed frame size take a short frame only as their last. Of 44100
            // samples, 43 chunks of 1024 make 44032, and the other 68 wait for the call with
            // `last` set.
            if (n < chunk && !last && audio->frame_size > 0) break; // a short frame only at the end
            // The encoder may still hold the previous buffer, so the frame drops its reference and
            // gets a new one. This also resets its fields, which is why they are all set again.
            av_frame_unref(frame);
            frame->format = audio->sample_fmt;
            frame->nb_samples = n;
            frame->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
            if (av_frame_get_buffer(frame, 0) < 0) return fail();
            for (int i = 0; i < n; ++i) {
                // The phase comes from the absolute sample index, so the tone runs on without a
                // click between chunks.
                const double v = 0.3 * std::sin(2 * M_PI * 440.0 * static_cast<double>(samplesWritten + i) / spec.SampleRate);
                for (int c = 0; c < 2; ++c) {
                    switch (audio->sample_fmt) {
                    case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(frame->data[c])[i] = static_cast<float>(v); break;
                    case AV_SAMPLE_FMT_S16: reinterpret_cast<std::int16_t*>(frame->data[0])[2 * i + c] = static_cast<std::int16_t>(v * 32767); break;
                    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(frame->data[0])[2 * i + c] = static_cast<float>(v); break;
                    default: return fail();
                    }
                }
            }
            frame->pts = samplesWritten;
            samplesWritten += n;
            if (avcodec_send_frame(audio, frame) < 0 || !detail::Drain(audio, out, audioStream, packet)) return fail();
        }
    };

    for (int i = 0; ok && i < spec.Frames; ++i) {
        av_frame_unref(frame);
        frame->format = video->pix_fmt;
        frame->width = spec.Width;
        frame->height = spec.Height;
        if (av_frame_get_buffer(frame, 0) < 0) {
            fail();
            break;
        }
        const FrameColour c = FrameColourOf(i);
        // Formats other than these two are painted as 4:2:0, with chroma halved and rounded up:
        // 32x16 pictures get 16x8 chroma planes.
        const bool full = spec.PixelFormat == AV_PIX_FMT_YUVJ444P || spec.PixelFormat == AV_PIX_FMT_YUV444P;
        const int cw = full ? spec.Width : (spec.Width + 1) / 2, ch = full ? spec.Height : (spec.Height + 1) / 2;
        // The first row of the alpha half. Without the alpha layout it equals the height, so no
        // row turns grey.
        const int alphaFrom = spec.AlphaLayout ? spec.Height / 2 : spec.Height;
        for (int y = 0; y < spec.Height; ++y)
            std::fill_n(frame->data[0] + y * frame->linesize[0], spec.Width, y < alphaFrom ? c.Y : std::uint8_t{128});
        // The same border in chroma rows: 8 * 8 / 16 = 4 for a 16-row 4:2:0 picture.
        const int chromaAlphaFrom = alphaFrom * ch / spec.Height;
        for (int y = 0; y < ch; ++y) {
            std::fill_n(frame->data[1] + y * frame->linesize[1], cw, y < chromaAlphaFrom ? c.Cb : std::uint8_t{128});
            std::fill_n(frame->data[2] + y * frame->linesize[2], cw, y < chromaAlphaFrom ? c.Cr : std::uint8_t{128});
        }
        frame->pts = i;
        if (avcodec_send_frame(video, frame) < 0 || !detail::Drain(video, out, videoStream, packet)) fail();
        // Sound follows each picture up to that picture's end, which keeps the two tracks
        // interleaved.
        if (audio) writeAudioUpTo(static_cast<std::int64_t>(i + 1) * spec.SampleRate / spec.Fps, false);
    }
    if (ok && audio) {
        // The short remainder must go in before the null frame, because an encoder accepts no more
        // input once flushing starts.
        writeAudioUpTo(totalSamples, true);
        avcodec_send_frame(audio, nullptr);
        if (!detail::Drain(audio, out, audioStream, packet)) fail();
    }
    if (ok) {
        avcodec_send_frame(video, nullptr);
        if (!detail::Drain(video, out, videoStream, packet)) fail();
    }
    // Closing the buffer also runs after a failure, so its memory is freed, but bytes are kept
    // only on success. The trailer goes into this same buffer and must come before the close.
    if (out->pb) {
        if (ok) av_write_trailer(out);
        std::uint8_t* buffer = nullptr;
        const int size = avio_close_dyn_buf(out->pb, &buffer);
        out->pb = nullptr;
        if (ok && size > 0) bytes.assign(buffer, buffer + size);
        av_free(buffer);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_free_context(out);
    return bytes;
}

} // namespace kv::media::test
