// Small media files made in memory for the tests: a PCM WAV written by hand, a YUV4MPEG2 movie of flat frames,
// and a byte stream over them.
#pragma once

#include "platform/fs/Stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kv::media::test {

class MemoryStream final : public platform::Stream {
public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(std::span<std::byte> buffer) override {
        if (position_ >= static_cast<std::int64_t>(bytes_.size())) return 0;
        std::size_t n = std::min(buffer.size(), bytes_.size() - static_cast<std::size_t>(position_));
        std::memcpy(buffer.data(), bytes_.data() + position_, n);
        position_ += static_cast<std::int64_t>(n);
        return n;
    }
    std::int64_t Seek(std::int64_t offset, platform::SeekOrigin origin) override {
        return position_ = platform::ResolveSeek(position_, Length(), offset, origin);
    }
    std::int64_t Position() const override { return position_; }
    std::int64_t Length() const override { return static_cast<std::int64_t>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

inline void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A 16-bit PCM WAV of interleaved `samples`.
inline std::vector<std::uint8_t> MakeWav(const std::vector<std::int16_t>& samples, int channels, int rate) {
    std::vector<std::uint8_t> out;
    auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.reserve(44 + dataBytes);
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    PutLe(out, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, static_cast<std::uint32_t>(channels), 2);
    PutLe(out, static_cast<std::uint32_t>(rate), 4);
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
    std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                         std::to_string(fps) + ":1 Ip A1:1 C420jpeg\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    int cw = (width + 1) / 2, ch = (height + 1) / 2;
    for (int i = 0; i < frames; ++i) {
        const char* f = "FRAME\n";
        out.insert(out.end(), f, f + 6);
        out.insert(out.end(), static_cast<std::size_t>(width * height), static_cast<std::uint8_t>(10 * i + 10));
        out.insert(out.end(), static_cast<std::size_t>(cw * ch), static_cast<std::uint8_t>(100 + i));
        out.insert(out.end(), static_cast<std::size_t>(cw * ch), static_cast<std::uint8_t>(200 + i));
    }
    return out;
}

inline std::unique_ptr<platform::Stream> StreamOf(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemoryStream>(std::move(bytes));
}

} // namespace kv::media::test
