// The audio backends the settings can name; the numbering is the one settings and logs use.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::media {

enum class AudioBackend : std::uint8_t {
    Null = 0,
    XAudio2 = 1,
    OpenAL = 2,
};

constexpr std::string_view ToString(AudioBackend backend) {
    switch (backend) {
    case AudioBackend::Null: return "Null";
    case AudioBackend::XAudio2: return "XAudio2";
    case AudioBackend::OpenAL: return "OpenAL";
    }
    return "";
}

} // namespace kv::media
