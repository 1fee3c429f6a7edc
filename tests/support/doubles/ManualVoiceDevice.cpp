/*
 * Mixes on demand into a buffer of frames times channels samples: 480 stereo frames give 960.
 */
#include "support/doubles/ManualVoiceDevice.h"

namespace kv::platform {

std::vector<std::int16_t> ManualVoiceDevice::Pump(std::size_t frames) {
    std::vector<std::int16_t> out(frames * static_cast<std::size_t>(Format().ChannelCount));
    Mixer().Mix(out);
    return out;
}

} // namespace kv::platform
