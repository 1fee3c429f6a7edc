// The audio output of the engine: the device, a pool of sources for sounds and movies, and one source kept for
// character voices.
#pragma once

#include "media/AudioBackend.h"
#include "media/AudioDevice.h"
#include "media/AudioSource.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace kv::media {

class AudioContext;

// A source rented from a context's pool; it goes back to the pool when this is disposed or destroyed.
class PooledAudioSource {
public:
    PooledAudioSource() = default;
    PooledAudioSource(AudioContext& context, std::unique_ptr<AudioSource> source)
        : context_(&context), source_(std::move(source)) {}
    PooledAudioSource(PooledAudioSource&& other) noexcept = default;
    PooledAudioSource& operator=(PooledAudioSource&& other) noexcept;
    ~PooledAudioSource() { Dispose(); }

    AudioContext* Context() const { return context_; }
    // Null once disposed.
    AudioSource* Source() const { return source_.get(); }
    AudioSource* operator->() const { return source_.get(); }
    void Dispose();

private:
    AudioContext* context_ = nullptr;
    std::unique_ptr<AudioSource> source_;
};

class AudioContext {
public:
    static constexpr std::size_t PooledBufferSize = 16384;
    static constexpr std::size_t PooledBufferCount = 16;
    static constexpr std::size_t VoiceBufferSize = 4400;
    static constexpr std::size_t VoiceBufferCount = 64;

    AudioContext(std::unique_ptr<AudioDevice> device, std::size_t poolSize);
    ~AudioContext();
    AudioContext(const AudioContext&) = delete;
    AudioContext& operator=(const AudioContext&) = delete;

    // Null → the silent device, XAudio2 → the voice-engine device; any other backend is not implemented.
    static std::unique_ptr<AudioDevice> CreateDevice(AudioBackend backend, const AudioParameters& parameters);

    AudioDevice& Device() const { return *device_; }
    AudioSource& VoiceSource() const { return *voiceSource_; }

    // A source from the pool, or a new one when the pool is empty; its volume set to 1.
    PooledAudioSource RentAudioSource();
    // Gives a source back to the pool (what PooledAudioSource does on disposal).
    void ReturnAudioSource(std::unique_ptr<AudioSource> source);
    std::size_t PoolCount() const;

private:
    std::unique_ptr<AudioDevice> device_;
    mutable std::mutex poolMutex_;
    std::deque<std::unique_ptr<AudioSource>> pool_;
    std::unique_ptr<AudioSource> voiceSource_;
};

} // namespace kv::media
