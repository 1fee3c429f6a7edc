// Small media files made in memory for the tests: a PCM WAV written by hand, a YUV4MPEG2 movie of flat frames,
// and a byte stream over them.
#pragma once

#include "platform/fs/Stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kv::media::test {

// Owns its bytes and one position that reads advance and seeks replace, so each reader needs a
// stream of its own.
class MemoryStream final : public platform::Stream {
public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(std::span<std::byte> buffer) override {
        // Zero means the end. It also covers an empty file and keeps the subtraction below from
        // wrapping when the position is past the last byte.
        if (position_ >= static_cast<std::int64_t>(bytes_.size())) return 0;
        // Reads near the end come back short: with 10 bytes, position 8 and a buffer of 4, this is
        // 2.
        std::size_t n = std::min(buffer.size(), bytes_.size() - static_cast<std::size_t>(position_));
        std::memcpy(buffer.data(), bytes_.data() + position_, n);
        position_ += static_cast<std::int64_t>(n);
        return n;
    }
    std::int64_t Seek(std::int64_t offset, platform::SeekOrigin origin) override {
        // The arithmetic for the three origins is left to ResolveSeek; its result becomes the new
        // position and is also what the caller gets.
        return position_ = platform::ResolveSeek(position_, Length(), offset, origin);
    }
    std::int64_t Position() const override { return position_; }
    std::int64_t Length() const override { return static_cast<std::int64_t>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

// Appends the low `bytes` bytes of the value, lowest first, whatever the host's byte order: 8000
// (0x1F40) in two bytes is 40 1F. `bytes` may be at most 4, since shifting a 32-bit value by 32 or
// more is undefined.
inline void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A 16-bit PCM WAV of interleaved `samples`.
inline std::vector<std::uint8_t> MakeWav(const std::vector<std::int16_t>& samples, int channels, int rate) {
    std::vector<std::uint8_t> out;
    // Two bytes per sample over all channels: 800 mono samples give 1600 data bytes and a file of
    // 1644.
    auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.reserve(44 + dataBytes);
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    // A RIFF size counts what follows the size field itself, so it is the 44 header bytes less the
    // first 8, plus the data.
    PutLe(out, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, static_cast<std::uint32_t>(channels), 2);
    // This field starts at byte 24 of the file. The HugeSampleRate case overwrites bytes 24 to 27,
    // so fields must not be moved or added before it.
    PutLe(out, static_cast<std::uint32_t>(rate), 4);
    // Bytes per second, then bytes per sample frame: 16000 and 2 for mono at 8000 Hz.
    PutLe(out, static_cast<std::uint32_t>(rate * channels * 2), 4);
    PutLe(out, static_cast<std::uint32_t>(channels * 2), 2);
    PutLe(out, 16, 2);
    tag("data");
    PutLe(out, dataBytes, 4);
    for (auto s : samples) PutLe(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

// A 4:2:0 movie at `fps` whose frame i has luma 10 * i + 10, Cb 100 + i and Cr 200 + i everywhere.
inline std::vector<std::uint8_t> MakeY4m(int width, int height, int frames, int fps) {
    // The rate is written as fps:1. An `fps` of 0 is allowed and gives 0:1, a movie that names no
    // rate.
    std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                         std::to_string(fps) + ":1 Ip A1:1 C420jpeg\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // Odd sizes round up, so the last column and row still have chroma: 6x4 gives 3x2.
    int cw = (width + 1) / 2, ch = (height + 1) / 2;
    for (int i = 0; i < frames; ++i) {
        const char* f = "FRAME\n";
        out.insert(out.end(), f, f + 6);
        // The planes follow one another without padding, Y, Cb, Cr: 24 + 6 + 6 bytes for 6x4. Luma
        // stays unwrapped up to frame 24, which has 250.
        out.insert(out.end(), static_cast<std::size_t>(width * height), static_cast<std::uint8_t>(10 * i + 10));
        out.insert(out.end(), static_cast<std::size_t>(cw * ch), static_cast<std::uint8_t>(100 + i));
        out.insert(out.end(), static_cast<std::size_t>(cw * ch), static_cast<std::uint8_t>(200 + i));
    }
    return out;
}

// A NUT file with the frames of MakeY4m as raw 4:2:0 video and mono 16-bit `audio` at `rate`, interleaved.
inline std::vector<std::uint8_t> MakeAvMovie(int width, int height, int frames, int fps,
                                             const std::vector<std::int16_t>& audio, int rate) {
    // Raw pictures and PCM are muxed without any encoder, so the stream parameters an encoder
    // would supply are filled in by hand.
    AVFormatContext* out = nullptr;
    // Matroska: a container games ship, so the reader's container list lets it in.
    if (avformat_alloc_output_context2(&out, nullptr, "matroska", nullptr) < 0) return {};
    AVStream* video = avformat_new_stream(out, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    video->codecpar->format = AV_PIX_FMT_YUV420P;
    video->codecpar->width = width;
    video->codecpar->height = height;
    // Raw pictures are named by fourcc; without it the reader guesses another layout.
    video->codecpar->codec_tag = avcodec_pix_fmt_to_codec_tag(AV_PIX_FMT_YUV420P);
    // Average bits per pixel in 4:2:0: 8 for luma and 2 for each chroma plane.
    video->codecpar->bits_per_coded_sample = 12;
    video->time_base = AVRational{1, fps};
    AVStream* sound = avformat_new_stream(out, nullptr);
    sound->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    sound->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    sound->codecpar->format = AV_SAMPLE_FMT_S16;
    sound->codecpar->sample_rate = rate;
    sound->codecpar->block_align = 2;
    sound->codecpar->bits_per_coded_sample = 16;
    av_channel_layout_default(&sound->codecpar->ch_layout, 1);
    // Only a wish: writing the header may change either stream's time base, so the stamps below
    // are rescaled to whatever it has become.
    sound->time_base = AVRational{1, rate};
    std::vector<std::uint8_t> bytes;
    if (avio_open_dyn_buf(&out->pb) < 0 || avformat_write_header(out, nullptr) < 0) {
        avformat_free_context(out);
        return {};
    }
    int cw = (width + 1) / 2, ch = (height + 1) / 2;
    // Samples that go with one picture, 320 at 8000 Hz and 25 per second. The division drops a
    // remainder, and samples beyond frames * chunk are not written.
    int chunk = rate / fps;
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; i < frames; ++i) {
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(width * height), static_cast<std::uint8_t>(10 * i + 10));
        picture.insert(picture.end(), static_cast<std::size_t>(cw * ch), static_cast<std::uint8_t>(100 + i));
        picture.insert(picture.end(), static_cast<std::size_t>(cw * ch), static_cast<std::uint8_t>(200 + i));
        av_new_packet(packet, static_cast<int>(picture.size()));
        std::memcpy(packet->data, picture.data(), picture.size());
        packet->stream_index = video->index;
        packet->pts = packet->dts = av_rescale_q(i, AVRational{1, fps}, video->time_base);
        packet->duration = av_rescale_q(1, AVRational{1, fps}, video->time_base);
        // Takes over the packet's data and leaves it blank, so the same packet can carry the sound
        // next.
        av_interleaved_write_frame(out, packet);
        std::size_t from = static_cast<std::size_t>(i * chunk);
        std::size_t to = std::min(audio.size(), from + static_cast<std::size_t>(chunk));
        // When the sound is shorter than the pictures, the remaining pictures get no sound packet.
        // 960 samples fill exactly three: 0 to 320, 320 to 640, 640 to 960.
        if (from < to) {
            av_new_packet(packet, static_cast<int>((to - from) * 2));
            std::memcpy(packet->data, audio.data() + from, (to - from) * 2);
            packet->stream_index = sound->index;
            packet->pts = packet->dts = av_rescale_q(static_cast<std::int64_t>(from), AVRational{1, rate}, sound->time_base);
            packet->duration = av_rescale_q(static_cast<std::int64_t>(to - from), AVRational{1, rate}, sound->time_base);
            av_interleaved_write_frame(out, packet);
        }
    }
    // Writes out packets still queued for interleaving and completes the file, so it must run
    // before the buffer is taken.
    av_write_trailer(out);
    av_packet_free(&packet);
    std::uint8_t* buffer = nullptr;
    int size = avio_close_dyn_buf(out->pb, &buffer);
    out->pb = nullptr;
    if (size > 0) bytes.assign(buffer, buffer + size);
    av_free(buffer);
    avformat_free_context(out);
    return bytes;
}

// Wraps the bytes for MediaStream, whose constructor takes ownership of a stream.
inline std::unique_ptr<platform::Stream> StreamOf(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemoryStream>(std::move(bytes));
}

} // namespace kv::media::test
