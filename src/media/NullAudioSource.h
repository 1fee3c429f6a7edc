// A source without output: it reads and discards its pipe so the writer never stalls; at once, or as fast as a
// sound card would play it.
#pragma once

#include "media/AudioSource.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace kv::media {

class NullAudioSource final : public AudioSource {
public:
    NullAudioSource() = default;
    // Consumes `bytesPerSecond` of the pipe a second (a short lead ahead), as a device playing it would; 0 at once.
    explicit NullAudioSource(std::uint64_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}
    ~NullAudioSource() override;

    bool IsPlaying() const override { return false; }
    double GetPlaybackPosition() const override { return 0.0; }
    // Nothing plays, so nothing can be timed by it.
    bool HasPlaybackClock() const override { return false; }
    float Volume() const override { return volume_.load(); }
    void SetVolume(float volume) override { volume_.store(volume); }
    platform::Task<void> PlayAsync(std::shared_ptr<platform::BytePipe> reader) override;
    void Pause() override {}
    void Resume() override {}
    platform::Task<void> StopAsync() override;
    void FlushBuffers() override {}
    std::vector<std::int16_t> GetCurrentBuffer() const override { return {}; }
    void Dispose() override;

private:
    std::uint64_t bytesPerSecond_ = 0;
    std::atomic<float> volume_{1.0f};
    std::shared_ptr<platform::BytePipe> reader_;
    std::jthread loop_;
};

} // namespace kv::media
