// The voice engine: a mastering device that mixes source voices, each with a queue of 16-bit PCM buffers and
// buffer-start and buffer-end callbacks. Implementations: SDL audio output, a silent real-time device, and a manual
// device whose mixing passes tests run by hand.
#pragma once

#include "platform/audio/VoiceFormat.h"
#include "platform/audio/VoiceMixer.h"

#include <memory>
#include <span>

namespace kv::platform {

// One source voice. It may outlive its device: the mixing core is shared.
class SourceVoice {
public:
    SourceVoice(std::shared_ptr<VoiceMixer> mixer, VoiceCallbacks* callbacks);
    ~SourceVoice();
    SourceVoice(const SourceVoice&) = delete;
    SourceVoice& operator=(const SourceVoice&) = delete;

    const VoiceFormat& Format() const { return mixer_->Format(); }
    void Start() { mixer_->Start(voice_); }
    void Stop() { mixer_->Stop(voice_); }
    void SetVolume(float volume) { mixer_->SetVolume(voice_, volume); }
    float GetVolume() const { return mixer_->GetVolume(voice_); }
    VoiceState GetState() const { return mixer_->GetState(voice_); }
    void SubmitBuffer(std::span<const std::byte> data, void* context) { mixer_->SubmitBuffer(voice_, data, context); }
    void FlushSourceBuffers() { mixer_->FlushSourceBuffers(voice_); }

private:
    std::shared_ptr<VoiceMixer> mixer_;
    VoiceMixer::Voice* voice_;
};

class VoiceDevice {
public:
    virtual ~VoiceDevice() = default;
    VoiceDevice(const VoiceDevice&) = delete;
    VoiceDevice& operator=(const VoiceDevice&) = delete;

    const VoiceFormat& Format() const { return mixer_->Format(); }
    std::unique_ptr<SourceVoice> CreateSourceVoice(VoiceCallbacks& callbacks) {
        return std::make_unique<SourceVoice>(mixer_, &callbacks);
    }

protected:
    explicit VoiceDevice(VoiceFormat format) : mixer_(std::make_shared<VoiceMixer>(format)) {}
    VoiceMixer& Mixer() { return *mixer_; }

private:
    std::shared_ptr<VoiceMixer> mixer_;
};

} // namespace kv::platform
