/*
 * Sums the queued PCM of the running voices into one output block and reports when buffers start
 * and end. Mix collects those events while it holds mutex_, then releases it and delivers them
 * under deliverMutex_ alone, so callbacks never run with the voice state locked. Where both
 * mutexes are taken, deliverMutex_ comes first; reversing that order could deadlock. A callback
 * must not mix, flush or remove a voice, since that would lock deliverMutex_ again on the same
 * thread.
 */
#include "platform/audio/VoiceMixer.h"

#include "common/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv::platform {

struct VoiceMixer::Voice {
    struct Buffer {
        std::span<const std::byte> Data;
        void* Context;
        bool Started = false;
    };

    VoiceCallbacks* Callbacks;
    std::deque<Buffer> Queue;
    std::size_t Offset = 0; // bytes of the front buffer already played
    bool Running = false;
    float Volume = 1.0f;
    std::uint64_t SamplesPlayed = 0;
};

namespace {

// A gain the mixer can apply without undefined conversions: not-a-number is silence, and the range is the one
// the voice engine accepts for amplification.
float SafeGain(float volume) {
    constexpr float MaxGain = 16777216.0f;
    // Infinities are silenced as well, not clamped to the maximum.
    if (!std::isfinite(volume)) return 0.0f;
    return std::clamp(volume, -MaxGain, MaxGain);
}

} // namespace

VoiceMixer::VoiceMixer(VoiceFormat format) : format_(format) {
    // Mix divides by the channel count, so zero must not get past here.
    if (format.ChannelCount < 1) throw ArgumentOutOfRangeException("channels", "Channels must be 1 or greater");
    if (format.ChannelCount > 8) throw ArgumentOutOfRangeException("channels");
    if (format.SampleRate < 1) throw ArgumentOutOfRangeException("sampleRate");
}

VoiceMixer::~VoiceMixer() = default;

void VoiceMixer::Mix(std::span<std::int16_t> out) {
    std::lock_guard deliver(deliverMutex_);
    std::vector<Event> events;
    {
        std::lock_guard lock(mutex_);
        const std::size_t channels = static_cast<std::size_t>(format_.ChannelCount);
        const std::size_t blockAlign = format_.BlockAlign();
        const std::size_t frames = out.size() / channels;
        accumulator_.assign(frames * channels, 0);
        for (auto& voice : voices_) {
            if (!voice->Running) continue;
            const float gain = SafeGain(voice->Volume);
            std::size_t done = 0;
            // One pass can cross several buffers; a voice whose queue runs dry adds nothing to the
            // remaining frames.
            while (done < frames && !voice->Queue.empty()) {
                auto& buffer = voice->Queue.front();
                if (!buffer.Started) {
                    buffer.Started = true;
                    events_.push_back({voice->Callbacks, EventKind::Start, buffer.Context});
                }
                // Counts whole frames. A buffer shorter than one frame gives 0, so it gets its
                // start and end events in the same pass and is dropped, and the loop still moves
                // on.
                std::size_t available = (buffer.Data.size() - voice->Offset) / blockAlign;
                std::size_t n = std::min(available, frames - done);
                const std::byte* src = buffer.Data.data() + voice->Offset;
                for (std::size_t i = 0; i < n * channels; ++i) {
                    std::int16_t sample;
                    std::memcpy(&sample, src + i * sizeof(sample), sizeof(sample));
                    // The limit keeps the conversion to an integer defined and leaves headroom:
                    // 32767 voices at 65536 still fit in the 32-bit sum.
                    float scaled = std::clamp(static_cast<float>(sample) * gain, -65536.0f, 65536.0f);
                    accumulator_[done * channels + i] += static_cast<std::int32_t>(scaled);
                }
                done += n;
                voice->Offset += n * blockAlign;
                voice->SamplesPlayed += n;
                // A trailing partial frame is not playable: the buffer ends with its last whole frame.
                if (buffer.Data.size() - voice->Offset < blockAlign) {
                    events_.push_back({voice->Callbacks, EventKind::End, buffer.Context});
                    voice->Queue.pop_front();
                    voice->Offset = 0;
                }
            }
        }
        // Clipping waits until all voices are summed: 40000 from one voice and -10000 from another
        // give 30000, where clipping each first would give 22767.
        for (std::size_t i = 0; i < accumulator_.size(); ++i)
            out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(accumulator_[i], -32768, 32767));
        // Samples beyond the last whole frame are silenced, since the caller's block may hold old
        // data there.
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(accumulator_.size()), out.end(), std::int16_t{0});
        events.swap(events_);
    }
    Deliver(events);
}

void VoiceMixer::Deliver(std::vector<Event>& events) {
    for (const auto& e : events) {
        if (e.Kind == EventKind::Start)
            e.Callbacks->OnBufferStart(e.Context);
        else
            e.Callbacks->OnBufferEnd(e.Context);
    }
    events.clear();
}

VoiceMixer::Voice* VoiceMixer::AddVoice(VoiceCallbacks* callbacks) {
    if (!callbacks) throw ArgumentNullException("callbacks");
    auto voice = std::make_unique<Voice>();
    voice->Callbacks = callbacks;
    std::lock_guard lock(mutex_);
    voices_.push_back(std::move(voice));
    // The voices are held by pointer, so this address stays valid while the vector grows, until
    // RemoveVoice.
    return voices_.back().get();
}

void VoiceMixer::RemoveVoice(Voice* voice) {
    // Waits for a delivery in progress, whose events still hold this voice's callback pointer.
    std::lock_guard deliver(deliverMutex_);
    std::lock_guard lock(mutex_);
    // Buffers still queued go with the voice, without end callbacks.
    std::erase_if(voices_, [voice](const auto& v) { return v.get() == voice; });
}

void VoiceMixer::Start(Voice* voice) {
    std::lock_guard lock(mutex_);
    voice->Running = true;
}

void VoiceMixer::Stop(Voice* voice) {
    std::lock_guard lock(mutex_);
    // The queue and offset are kept, so Start resumes at the frame where the voice stopped.
    voice->Running = false;
}

void VoiceMixer::SetVolume(Voice* voice, float volume) {
    std::lock_guard lock(mutex_);
    voice->Volume = volume;
}

float VoiceMixer::GetVolume(const Voice* voice) const {
    std::lock_guard lock(mutex_);
    return voice->Volume;
}

VoiceState VoiceMixer::GetState(const Voice* voice) const {
    std::lock_guard lock(mutex_);
    return VoiceState{static_cast<std::uint32_t>(voice->Queue.size()), voice->SamplesPlayed};
}

void VoiceMixer::SubmitBuffer(Voice* voice, std::span<const std::byte> data, void* context) {
    std::lock_guard lock(mutex_);
    voice->Queue.push_back({data, context});
}

void VoiceMixer::FlushSourceBuffers(Voice* voice) {
    std::lock_guard deliver(deliverMutex_);
    std::vector<Event> events;
    {
        std::lock_guard lock(mutex_);
        // Buffers that never started get an end event too, so the submitter can release each one.
        for (const auto& buffer : voice->Queue) events.push_back({voice->Callbacks, EventKind::End, buffer.Context});
        voice->Queue.clear();
        voice->Offset = 0;
    }
    Deliver(events);
}

} // namespace kv::platform
