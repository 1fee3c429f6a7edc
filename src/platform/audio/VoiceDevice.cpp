/*
 * Ties a mixer voice to this object's lifetime: added on construction, removed on destruction.
 */
#include "platform/audio/VoiceDevice.h"

namespace kv::platform {

SourceVoice::SourceVoice(std::shared_ptr<VoiceMixer> mixer, VoiceCallbacks* callbacks)
    : mixer_(std::move(mixer)), voice_(mixer_->AddVoice(callbacks)) {}

SourceVoice::~SourceVoice() { mixer_->RemoveVoice(voice_); }

} // namespace kv::platform
