// A voice device that mixes only when told to: tests pump it frame by frame and read what it would have played.
#pragma once

#include "platform/audio/VoiceDevice.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::platform {

class ManualVoiceDevice final : public VoiceDevice {
public:
    explicit ManualVoiceDevice(VoiceFormat format = {}) : VoiceDevice(format) {}

    // Runs one mixing pass of `frames` frames on the calling thread; returns the interleaved output.
    std::vector<std::int16_t> Pump(std::size_t frames);
};

} // namespace kv::platform
