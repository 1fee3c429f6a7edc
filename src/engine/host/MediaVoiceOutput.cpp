/*
 * Content opened by path moves into a new voice object, which the caller then starts. These voices
 * all share the audio context's voice source, so GameContext::PlayVoice disposes the old one
 * before creating the next.
 */
#include "engine/host/MediaVoiceOutput.h"

#include "content/ContentManager.h"
#include "media/AudioContext.h"
#include "media/AudioDevice.h"
#include "media/AudioSource.h"
#include "media/MediaStream.h"
#include "platform/fs/Stream.h"

namespace kv::engine {

namespace {

class MediaVoiceStream final : public VoiceStream {
public:
    MediaVoiceStream(std::unique_ptr<platform::Stream> content, media::AudioContext& audio)
        : source_(audio.VoiceSource()),
          stream_(std::move(content), nullptr, &audio.VoiceSource(), audio.Device().AudioParameters()) {}
    // Also runs after an explicit Dispose, as in StopVoice, so a second dispose of the stream must
    // stay harmless.
    ~MediaVoiceStream() override { stream_.Dispose(); }

    void Start() override { stream_.Start(); }
    void Dispose() override { stream_.Dispose(); }
    bool IsPlaying() const override { return stream_.IsPlaying(); }
    std::vector<std::int16_t> CurrentSamples() const override {
        // The shared source's buffer counts as this voice's only while its own stream plays.
        return stream_.IsPlaying() ? source_.GetCurrentBuffer() : std::vector<std::int16_t>{};
    }

private:
    media::AudioSource& source_;
    media::MediaStream stream_;
};

} // namespace

std::unique_ptr<platform::Stream> MediaVoiceOutput::OpenContent(const std::string& contentPath) {
    return content_.TryOpenStream(contentPath);
}

// Set on the source, so the level is not tied to one voice.
void MediaVoiceOutput::SetVoiceVolume(float volume) { audio_.VoiceSource().SetVolume(volume); }

std::shared_ptr<VoiceStream> MediaVoiceOutput::CreateVoice(std::unique_ptr<platform::Stream> content) {
    return std::make_shared<MediaVoiceStream>(std::move(content), audio_);
}

} // namespace kv::engine
