// A device without output; its sources read and discard their pipes.
#pragma once

#include "media/AudioDevice.h"
#include "media/NullAudioSource.h"

namespace kv::media {

class NullAudioDevice final : public AudioDevice {
public:
    explicit NullAudioDevice(const media::AudioParameters& parameters = {}) : AudioDevice(parameters) {}

    std::unique_ptr<AudioSource> CreateAudioSource(std::size_t, std::size_t) override {
        return std::make_unique<NullAudioSource>();
    }
};

} // namespace kv::media
