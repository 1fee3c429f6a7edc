/*
 * Ties audio sources to one shared voice device whose format equals the audio parameters. Both
 * constructors end in the same checks, and each source then creates its own voice through
 * Voices().
 */
#include "media/XAudio2AudioDevice.h"

#include "common/Errors.h"
#include "media/XAudio2AudioSource.h"
#include "platform/audio/SdlVoiceDevice.h"

namespace kv::media {

namespace {

platform::VoiceFormat FormatOf(const media::AudioParameters& parameters) {
    if (parameters.ChannelCount() < 1) throw ArgumentOutOfRangeException("channels", "Channels must be 1 or greater");
    return platform::VoiceFormat{parameters.ChannelCount(), parameters.SampleRate};
}

} // namespace

// FormatOf runs before the SDL device is constructed, so a channel count below 1 throws without
// opening it.
XAudio2AudioDevice::XAudio2AudioDevice(const media::AudioParameters& parameters)
    : XAudio2AudioDevice(parameters, std::make_unique<platform::SdlVoiceDevice>(FormatOf(parameters))) {}

XAudio2AudioDevice::XAudio2AudioDevice(const media::AudioParameters& parameters,
                                       std::unique_ptr<platform::VoiceDevice> voices)
    : AudioDevice(parameters), voices_(std::move(voices)) {
    // Tests the member, as the parameter is empty after the move; the format check below
    // dereferences it.
    if (!voices_) throw ArgumentNullException("voices");
    if (!(voices_->Format() == FormatOf(parameters)))
        throw ArgumentException("The voice device's format does not match the audio parameters.", "voices");
}

std::unique_ptr<AudioSource> XAudio2AudioDevice::CreateAudioSource(std::size_t bufferSize, std::size_t bufferCount) {
    return std::make_unique<XAudio2AudioSource>(*this, bufferSize, bufferCount);
}

} // namespace kv::media
