// The device that the XAudio2 setting selects. Here it runs on our voice engine: a mastering device (the sound card
// through SDL by default) with one source voice per audio source.
#pragma once

#include "media/AudioDevice.h"
#include "platform/audio/VoiceDevice.h"

#include <memory>

namespace kv::media {

class XAudio2AudioDevice final : public AudioDevice {
public:
    // Opens the sound card with the parameters' channel count and sample rate.
    explicit XAudio2AudioDevice(const media::AudioParameters& parameters = {});
    // Plays through the given voice device (tests pass a manual one); its format must match the parameters.
    XAudio2AudioDevice(const media::AudioParameters& parameters, std::unique_ptr<platform::VoiceDevice> voices);

    platform::VoiceDevice& Voices() { return *voices_; }
    std::unique_ptr<AudioSource> CreateAudioSource(std::size_t bufferSize, std::size_t bufferCount) override;

private:
    std::unique_ptr<platform::VoiceDevice> voices_;
};

} // namespace kv::media
