#include "platform/audio/SdlVoiceDevice.h"

#include "common/Errors.h"

#include <SDL.h>

#include <string>

namespace kv::platform {

namespace {

// SDL keeps per-thread data (its error text) that it frees at exit only for the threads it made itself; a thread of
// ours that opens or closes the device frees it when it ends.
struct SdlThreadData {
    ~SdlThreadData() { SDL_TLSCleanup(); }
};
thread_local SdlThreadData sdlThreadData;

} // namespace

SdlVoiceDevice::SdlVoiceDevice(VoiceFormat format) : VoiceDevice(format) {
    static_cast<void>(&sdlThreadData);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw IOException(std::string("Could not initialise the audio subsystem: ") + SDL_GetError());
    SDL_AudioSpec want{};
    want.freq = format.SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.ChannelCount);
    want.samples = 1024;
    want.callback = &SdlVoiceDevice::Callback;
    want.userdata = this;
    // No allowed changes: SDL converts to whatever the hardware takes, so the mixer keeps one format.
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw IOException("Could not open the audio device: " + error);
    }
    SDL_PauseAudioDevice(device_, 0);
}

SdlVoiceDevice::~SdlVoiceDevice() {
    static_cast<void>(&sdlThreadData);
    // Waits for a running callback, so the mixer is never used after this.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlVoiceDevice::Callback(void* self, std::uint8_t* stream, int length) {
    auto* device = static_cast<SdlVoiceDevice*>(self);
    auto* samples = reinterpret_cast<std::int16_t*>(stream);
    device->Mixer().Mix(std::span<std::int16_t>(samples, static_cast<std::size_t>(length) / sizeof(std::int16_t)));
}

} // namespace kv::platform
