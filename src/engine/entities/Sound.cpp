/*
 * Plays one stream through a rented source and scales script volumes by a factor for the audio
 * kind. Start only sets playback going; Update must be called with the frame time for a fade to
 * progress, and IsIdle looks at both the stream and the fade.
 */
#include "engine/entities/Sound.h"

#include "common/Errors.h"

#include <string>

namespace kv::engine {

float Sound::VolumeFactor(script::KvAudioKind kind) {
    switch (kind) {
    case script::KvAudioKind::BackgroundMusic: return 0.7f;
    case script::KvAudioKind::SoundEffect: return 1.0f;
    case script::KvAudioKind::Voice: return 0.9f;
    }
    // Reached only by a value outside the three enumerators, such as a number cast to the
    // enumeration.
    throw InvalidOperationException("Non-exhaustive switch expression failed to match its input.\nUnmatched value was " +
                                    std::to_string(static_cast<std::int32_t>(kind)) + ".");
}

// The source is declared before the stream, so it is already rented when the stream is built on
// it.
Sound::Sound(EntityId id, Entity* parent, script::KvAudioKind kind, std::unique_ptr<platform::Stream> stream,
             media::AudioContext& audio)
    : Entity(std::move(id), parent), kind_(kind), factor_(VolumeFactor(kind)), source_(audio.RentAudioSource()) {
    stream_ = std::make_unique<media::MediaStream>(std::move(stream), nullptr, source_.Source(),
                                                   audio.Device().AudioParameters());
    source_->SetVolume(factor_);
}

Sound::~Sound() { Dispose(); }

bool Sound::IsIdle() const {
    if (!stream_) return true;
    if (started_ && !stream_->IsPlaying()) return true;
    // Silent with no fade running counts as idle too, whether or not the stream still plays.
    return source_.Source() && source_->Volume() == 0.0f && !volumeAnimation_;
}

// The destructor calls this again after an explicit call, so the steps must bear repetition.
void Sound::Dispose() {
    if (stream_) stream_->Dispose();
    source_.Dispose();
    volumeAnimation_.reset();
}

void Sound::Start() {
    started_ = true;
    if (stream_) stream_->Start();
}

// For a voice, 0.5 at once sets the source to 0.9 * 0.5 = 0.45. Either branch discards a fade that
// is still running.
void Sound::SetVolume(float value, double durationMilliseconds) {
    if (durationMilliseconds <= 0) {
        volumeAnimation_.reset();
        SetSourceVolume(factor_ * value);
        return;
    }
    volumeAnimation_ = std::make_unique<VolumeAnimation>(*this, value, durationMilliseconds);
}

void Sound::Update(float deltaMilliseconds) {
    if (volumeAnimation_ && !volumeAnimation_->Update(deltaMilliseconds)) volumeAnimation_.reset();
}

float Sound::GetSourceVolume() const { return source_.Source() ? source_->Volume() : 0.0f; }

void Sound::SetSourceVolume(float volume) {
    if (source_.Source()) source_->SetVolume(volume);
}

} // namespace kv::engine
