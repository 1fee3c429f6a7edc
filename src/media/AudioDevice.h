// The audio output device: it creates the sources that play through it.
#pragma once

#include "media/AudioParameters.h"
#include "media/AudioSource.h"

#include <cstddef>
#include <memory>

namespace kv::media {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    const media::AudioParameters& AudioParameters() const { return parameters_; }
    virtual std::unique_ptr<AudioSource> CreateAudioSource(std::size_t bufferSize, std::size_t bufferCount) = 0;

protected:
    explicit AudioDevice(const media::AudioParameters& parameters) : parameters_(parameters) {}

private:
    media::AudioParameters parameters_;
};

} // namespace kv::media
