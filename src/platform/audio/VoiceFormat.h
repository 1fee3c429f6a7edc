// The sample format of the voice engine: interleaved 16-bit signed PCM at one rate and channel count for the device
// and all its voices, so the mixer never resamples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::platform {

struct VoiceFormat {
    int ChannelCount = 2;
    int SampleRate = 44100;

    // Bytes per frame (one sample of every channel).
    std::size_t BlockAlign() const { return static_cast<std::size_t>(ChannelCount) * sizeof(std::int16_t); }
    bool operator==(const VoiceFormat&) const = default;
};

// Buffers still queued on a voice (the one playing included) and frames played since the voice was created.
struct VoiceState {
    std::uint32_t BuffersQueued = 0;
    std::uint64_t SamplesPlayed = 0;
};

// Told when a queued buffer begins and ends playing; `context` is the pointer given with the buffer. Calls come on the
// device's mixing thread (or the thread that flushes); they must be short and must not call back into the voice.
class VoiceCallbacks {
public:
    virtual ~VoiceCallbacks() = default;
    virtual void OnBufferStart(void* context) = 0;
    virtual void OnBufferEnd(void* context) = 0;
};

} // namespace kv::platform
