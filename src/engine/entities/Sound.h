// The entity of background music, a sound effect or a voice clip: one audio-only media stream played through a
// source rented from the audio context's pool.
#pragma once

#include "engine/animations/VolumeAnimation.h"
#include "engine/entities/Entity.h"
#include "media/AudioContext.h"
#include "media/MediaStream.h"
#include "platform/fs/Stream.h"
#include "script/primitives/KvEnumerations.h"

#include <memory>

namespace kv::engine {

class Sound final : public Entity, public VolumeTarget {
public:
    // Rents a source, creates the stream over `stream` without starting it and sets the kind's volume.
    Sound(EntityId id, Entity* parent, script::KvAudioKind kind, std::unique_ptr<platform::Stream> stream,
          media::AudioContext& audio);
    ~Sound() override;

    // 0.7 for music, 1.0 for effects, 0.9 for voices.
    static float VolumeFactor(script::KvAudioKind kind);

    EntityKind Kind() const override { return EntityKind::Sound; }
    // Started and no longer playing; or silent with no fade running.
    bool IsIdle() const override;
    // The stream first, then the source goes back to the pool.
    void Dispose() override;

    script::KvAudioKind AudioKind() const { return kind_; }
    media::MediaStream& Stream() const { return *stream_; }
    bool IsStarted() const { return started_; }
    // Sets the started flag, then starts the stream (the Play request).
    void Start();
    // `value` in script units (1 is the kind's full volume); a duration of zero or less applies it at once.
    void SetVolume(float value, double durationMilliseconds);
    // Advances the volume fade by the frame time; drops it once it has finished.
    void Update(float deltaMilliseconds);
    const VolumeAnimation* RunningVolumeAnimation() const { return volumeAnimation_.get(); }

    float GetSourceVolume() const override;
    void SetSourceVolume(float volume) override;
    float BaseVolume() const override { return factor_; }

private:
    script::KvAudioKind kind_;
    float factor_;
    media::PooledAudioSource source_;
    std::unique_ptr<media::MediaStream> stream_;
    bool started_ = false;
    std::unique_ptr<VolumeAnimation> volumeAnimation_;
};

} // namespace kv::engine
