// One voice of the audio output: consumes 16-bit PCM from a byte pipe on a task of its own.
#pragma once

#include "platform/async/BytePipe.h"
#include "platform/async/Task.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kv::media {

class AudioSource {
public:
    virtual ~AudioSource() = default;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    virtual bool IsPlaying() const = 0;
    // Seconds played since the source last started.
    virtual double GetPlaybackPosition() const = 0;
    // Whether GetPlaybackPosition follows real playback; a movie times its frames by it only then.
    virtual bool HasPlaybackClock() const { return true; }
    virtual float Volume() const = 0;
    virtual void SetVolume(float volume) = 0;
    // Stops any earlier playback, then consumes `reader` until its writer completes; the task ends with the loop.
    virtual platform::Task<void> PlayAsync(std::shared_ptr<platform::BytePipe> reader) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual platform::Task<void> StopAsync() = 0;
    // Drops the PCM already queued.
    virtual void FlushBuffers() = 0;
    // The samples of the buffer playing now, copied; empty when none plays.
    virtual std::vector<std::int16_t> GetCurrentBuffer() const = 0;
    // Stops playback and releases the voice; the source is unusable afterwards. Safe to call twice.
    virtual void Dispose() = 0;

protected:
    AudioSource() = default;
};

} // namespace kv::media
