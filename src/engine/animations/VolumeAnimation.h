// Fades the volume of a sound. Volumes here are script values; the source plays value × the kind's base volume.
#pragma once

#include "engine/animations/Animation.h"

namespace kv::engine {

// What a volume fade needs of a sound.
class VolumeTarget {
public:
    virtual ~VolumeTarget() = default;
    // The audio source's volume (already multiplied by the base volume).
    virtual float GetSourceVolume() const = 0;
    virtual void SetSourceVolume(float volume) = 0;
    // The factor of the sound's kind (0.7 music, 1.0 effects, 0.9 voices).
    virtual float BaseVolume() const = 0;
};

class VolumeAnimation final : public AnimationWithDuration {
public:
    // Starts from the sound's current volume in value units, so the first frame does not jump.
    VolumeAnimation(VolumeTarget& sound, float end, double durationMs, std::int32_t easing = 0);
    bool Advance() override;

    float Start;
    float End;

private:
    VolumeTarget* sound_;
};

} // namespace kv::engine
