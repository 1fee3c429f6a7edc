/*
 * Derives the channel count and a readable text from the layout and rate; a layout outside the
 * enumeration gives an empty name and zero channels instead of an exception.
 */
#include "media/AudioParameters.h"

namespace kv::media {

std::string_view ToString(ChannelLayout layout) {
    switch (layout) {
    case ChannelLayout::Mono: return "Mono";
    case ChannelLayout::Stereo: return "Stereo";
    }
    return "";
}

std::int32_t AudioParameters::ChannelCount() const {
    switch (ChannelLayout) {
    case media::ChannelLayout::Mono: return 1;
    case media::ChannelLayout::Stereo: return 2;
    }
    return 0;
}

std::string AudioParameters::ToString() const {
    std::string s = "AudioParameters";
    s += " { ";
    s += "ChannelLayout = ";
    std::string_view layout = media::ToString(ChannelLayout);
    // A nameless layout prints as its number: value 5 gives "ChannelLayout = 5" and later
    // "ChannelCount = 0".
    s += layout.empty() ? std::to_string(static_cast<int>(ChannelLayout)) : std::string(layout);
    s += ", SampleRate = " + std::to_string(SampleRate);
    s += ", ChannelCount = " + std::to_string(ChannelCount());
    s += " }";
    return s;
}

} // namespace kv::media
