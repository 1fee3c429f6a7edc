// The output format every audio source and media stream agrees on: 16-bit PCM at one layout and rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv::media {

enum class ChannelLayout : std::uint8_t {
    Mono = 0,
    Stereo = 1,
};

std::string_view ToString(ChannelLayout layout);

struct AudioParameters {
    media::ChannelLayout ChannelLayout = media::ChannelLayout::Stereo;
    std::int32_t SampleRate = 44100;

    // 1 for Mono, 2 for Stereo; 0 for a layout outside the enumeration, which sources then refuse.
    std::int32_t ChannelCount() const;

    bool operator==(const AudioParameters& other) const {
        return ChannelLayout == other.ChannelLayout && SampleRate == other.SampleRate;
    }
    std::string ToString() const;
};

} // namespace kv::media

template <>
struct std::hash<kv::media::AudioParameters> {
    std::size_t operator()(const kv::media::AudioParameters& p) const noexcept {
        std::size_t h = std::hash<std::int32_t>{}(p.SampleRate);
        return h ^ (static_cast<std::size_t>(p.ChannelLayout) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    }
};
