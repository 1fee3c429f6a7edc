// The voices of the program: voice files from the content, decoded by a media stream into the audio context's one
// voice source.
#pragma once

#include "engine/host/LoopServices.h"

namespace kv::content {
class ContentManager;
}
namespace kv::media {
class AudioContext;
}

namespace kv::engine {

class MediaVoiceOutput final : public VoiceOutput {
public:
    MediaVoiceOutput(content::ContentManager& content, media::AudioContext& audio) : content_(content), audio_(audio) {}

    // Through the content manager's guard; null when there is no such content.
    std::unique_ptr<platform::Stream> OpenContent(const std::string& contentPath) override;
    void SetVoiceVolume(float volume) override;
    std::shared_ptr<VoiceStream> CreateVoice(std::unique_ptr<platform::Stream> content) override;

private:
    content::ContentManager& content_;
    media::AudioContext& audio_;
};

} // namespace kv::engine
