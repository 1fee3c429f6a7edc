// A source voice fed from a byte pipe: a consume loop copies PCM into a ring of fixed buffers allocated once and
// queues them on the voice, at most buffer count at a time; the voice's buffer-end callback frees a buffer.
#pragma once

#include "media/AudioSource.h"
#include "platform/async/ManualResetEvent.h"
#include "platform/audio/VoiceDevice.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace kv::media {

class XAudio2AudioDevice;

class XAudio2AudioSource final : public AudioSource, private platform::VoiceCallbacks {
public:
    XAudio2AudioSource(XAudio2AudioDevice& device, std::size_t bufferSize, std::size_t bufferCount);
    ~XAudio2AudioSource() override;

    std::size_t BufferSize() const { return bufferSize_; }
    std::size_t BufferCount() const { return bufferCount_; }

    bool IsPlaying() const override;
    double GetPlaybackPosition() const override;
    float Volume() const override;
    void SetVolume(float volume) override;
    platform::Task<void> PlayAsync(std::shared_ptr<platform::BytePipe> reader) override;
    void Pause() override;
    void Resume() override;
    platform::Task<void> StopAsync() override;
    void FlushBuffers() override;
    std::vector<std::int16_t> GetCurrentBuffer() const override;
    void Dispose() override;

private:
    void ConsumeLoop(std::stop_token token);
    // Reads the pipe, waking early for a flush request; nothing when woken for a flush.
    bool ReadPipe(const std::stop_token& token, platform::ReadResult& result);
    void DoFlush();
    void WakeRead();

    void OnBufferStart(void* context) override;
    void OnBufferEnd(void* context) override;

    const platform::VoiceFormat format_;
    const std::size_t bufferSize_;
    const std::size_t bufferCount_;
    std::unique_ptr<std::byte[]> block_;
    std::vector<std::size_t> lengths_; // bytes of each buffer's last submission
    // Guards buffer contents and lengths between the consume loop's copies and GetCurrentBuffer.
    mutable std::mutex bufferMutex_;
    std::size_t ringIndex_ = 0; // consume loop only

    std::shared_ptr<platform::BytePipe> reader_;
    platform::ManualResetEvent bufferFree_;
    std::atomic<bool> flushRequested_{false};
    std::atomic<std::byte*> playing_{nullptr};
    std::atomic<bool> started_{false};
    std::atomic<std::uint64_t> samplesAtStart_{0};

    std::mutex wakeMutex_;
    std::stop_source readWake_; // stopped to end a pipe read early
    std::jthread loop_;

    // Last, so it goes first: no callback runs once the members above start to go.
    std::unique_ptr<platform::SourceVoice> voice_;
};

} // namespace kv::media
