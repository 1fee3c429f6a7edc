// A device without output; its sources read and discard their pipes, at once or in real time.
#pragma once

#include "media/AudioDevice.h"
#include "media/NullAudioSource.h"

#include <cstdint>

namespace kv::media {

class NullAudioDevice final : public AudioDevice {
public:
    // `realTime`: its sources take the pipe's 16-bit samples as fast as the parameters play them, so a sound lasts
    // as long as on a sound card (and a looping one is not decoded flat out). Else at once.
    explicit NullAudioDevice(const media::AudioParameters& parameters = {}, bool realTime = false)
        : AudioDevice(parameters), realTime_(realTime) {}

    std::unique_ptr<AudioSource> CreateAudioSource(std::size_t, std::size_t) override {
        const auto& p = AudioParameters();
        const std::uint64_t rate = realTime_ && p.SampleRate > 0 && p.ChannelCount() > 0
                                       ? std::uint64_t(p.SampleRate) * std::uint64_t(p.ChannelCount()) * 2
                                       : 0;
        return std::make_unique<NullAudioSource>(rate);
    }

private:
    bool realTime_;
};

} // namespace kv::media
