/*
 * Lends audio sources out and takes them back: renting moves one from the front of the pool into a
 * PooledAudioSource, and disposing that handle pushes it to the back. The pool has no upper limit,
 * since a source created while it was empty joins it on return. A handle keeps a plain pointer to
 * its context, so it must give its source back before the context is destroyed.
 */
#include "media/AudioContext.h"

#include "common/Errors.h"
#include "media/NullAudioDevice.h"
#include "media/XAudio2AudioDevice.h"

#include <string>

namespace kv::media {

PooledAudioSource& PooledAudioSource::operator=(PooledAudioSource&& other) noexcept {
    if (this != &other) {
        // The source held so far must return to its own context before context_ is overwritten.
        Dispose();
        context_ = other.context_;
        source_ = std::move(other.source_);
    }
    return *this;
}

void PooledAudioSource::Dispose() {
    if (source_ && context_) context_->ReturnAudioSource(std::move(source_));
    source_.reset();
}

AudioContext::AudioContext(std::unique_ptr<AudioDevice> device, std::size_t poolSize) : device_(std::move(device)) {
    if (!device_) throw ArgumentNullException("device");
    for (std::size_t i = 0; i < poolSize; ++i)
        pool_.push_back(device_->CreateAudioSource(PooledBufferSize, PooledBufferCount));
    // Kept outside the pool, so no rent can take it.
    voiceSource_ = device_->CreateAudioSource(VoiceBufferSize, VoiceBufferCount);
}

AudioContext::~AudioContext() {
    // Sources first: their voices belong to the device.
    voiceSource_.reset();
    pool_.clear();
    device_.reset();
}

std::unique_ptr<AudioDevice> AudioContext::CreateDevice(AudioBackend backend, const AudioParameters& parameters) {
    switch (backend) {
    case AudioBackend::Null: return std::make_unique<NullAudioDevice>(parameters);
    case AudioBackend::XAudio2: return std::make_unique<XAudio2AudioDevice>(parameters);
    case AudioBackend::OpenAL: break;
    }
    // Reached by OpenAL and by values outside the enumeration, which have no name: 7 gives
    // "Backend '7' is not implemented".
    std::string_view name = ToString(backend);
    throw NotImplementedException("Backend '" +
                                  (name.empty() ? std::to_string(static_cast<int>(backend)) : std::string(name)) +
                                  "' is not implemented");
}

PooledAudioSource AudioContext::RentAudioSource() {
    std::unique_ptr<AudioSource> source;
    {
        std::lock_guard lock(poolMutex_);
        if (!pool_.empty()) {
            source = std::move(pool_.front());
            pool_.pop_front();
        }
    }
    // Created after the lock is released, so other threads can use the pool meanwhile.
    if (!source) source = device_->CreateAudioSource(PooledBufferSize, PooledBufferCount);
    // A returned source still has its last renter's volume.
    source->SetVolume(1.0f);
    return PooledAudioSource(*this, std::move(source));
}

void AudioContext::ReturnAudioSource(std::unique_ptr<AudioSource> source) {
    if (!source) return;
    std::lock_guard lock(poolMutex_);
    pool_.push_back(std::move(source));
}

std::size_t AudioContext::PoolCount() const {
    std::lock_guard lock(poolMutex_);
    return pool_.size();
}

} // namespace kv::media
