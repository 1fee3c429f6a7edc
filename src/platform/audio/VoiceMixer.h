// The mixing core shared by every voice device: the voices with their buffer queues, summed into one output block.
// Devices differ only in who calls Mix and where the samples go.
#pragma once

#include "platform/audio/VoiceFormat.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace kv::platform {

class VoiceMixer {
public:
    struct Voice;

    explicit VoiceMixer(VoiceFormat format);
    ~VoiceMixer();
    VoiceMixer(const VoiceMixer&) = delete;
    VoiceMixer& operator=(const VoiceMixer&) = delete;

    const VoiceFormat& Format() const { return format_; }

    // Mixes out.size() / channels frames of every running voice into `out`, then delivers the buffer callbacks.
    void Mix(std::span<std::int16_t> out);

    Voice* AddVoice(VoiceCallbacks* callbacks);
    // After this returns no callback of the voice runs any more.
    void RemoveVoice(Voice* voice);

    void Start(Voice* voice);
    void Stop(Voice* voice);
    void SetVolume(Voice* voice, float volume);
    float GetVolume(const Voice* voice) const;
    VoiceState GetState(const Voice* voice) const;
    // `data` must stay untouched until the buffer's end callback.
    void SubmitBuffer(Voice* voice, std::span<const std::byte> data, void* context);
    // Drops every queued buffer; each gets its end callback before this returns.
    void FlushSourceBuffers(Voice* voice);

private:
    enum class EventKind { Start, End };
    struct Event {
        VoiceCallbacks* Callbacks;
        EventKind Kind;
        void* Context;
    };

    void Deliver(std::vector<Event>& events);

    const VoiceFormat format_;
    // Held while callbacks run, so flushes, mixing passes and voice removal deliver in order and never after removal.
    std::mutex deliverMutex_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Voice>> voices_;
    std::vector<std::int32_t> accumulator_;
    std::vector<Event> events_;
};

} // namespace kv::platform
