/*
 * Fades a sound between script values, dividing by its base volume once at the start and
 * multiplying by it on each step.
 */
#include "engine/animations/VolumeAnimation.h"

namespace kv::engine {

VolumeAnimation::VolumeAnimation(VolumeTarget& sound, float end, double durationMs, std::int32_t easing)
    : AnimationWithDuration(durationMs, easing, false), Start(0), End(end), sound_(&sound) {
    float factor = sound.BaseVolume();
    // A source at 0.35 with base 0.7 starts at 0.5; a zero base starts at 0 instead of dividing.
    Start = factor != 0 ? sound.GetSourceVolume() / factor : 0.0f;
}

bool VolumeAnimation::Advance() {
    sound_->SetSourceVolume(sound_->BaseVolume() * (Start + (End - Start) * EasedProgress()));
    return IsFinished();
}

} // namespace kv::engine
