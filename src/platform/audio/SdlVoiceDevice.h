// The voice engine's sound-card output: SDL audio pulls 16-bit PCM from our mixer on SDL's audio thread.
#pragma once

#include "platform/audio/VoiceDevice.h"

#include <cstdint>

namespace kv::platform {

class SdlVoiceDevice final : public VoiceDevice {
public:
    // Opens the default output device; an IOException with SDL's text when that fails.
    explicit SdlVoiceDevice(VoiceFormat format = {});
    ~SdlVoiceDevice() override;

private:
    static void Callback(void* self, std::uint8_t* stream, int length);

    std::uint32_t device_ = 0;
};

} // namespace kv::platform
