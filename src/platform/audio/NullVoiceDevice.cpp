/*
 * Plays voices without a sound card by mixing on a thread of its own at the pace of the steady
 * clock. Run compares the frames due since the start with those already mixed, mixes the
 * difference, then waits for the next period or a stop request.
 */
#include "platform/audio/NullVoiceDevice.h"

#include <chrono>
#include <vector>

namespace kv::platform {

namespace {
constexpr std::chrono::milliseconds Period{10};
}

NullVoiceDevice::NullVoiceDevice(VoiceFormat format) : VoiceDevice(format) {
    thread_ = std::jthread([this](std::stop_token token) { Run(token); });
}

NullVoiceDevice::~NullVoiceDevice() {
    thread_.request_stop();
    cv_.notify_all();
    // The thread uses the mixer, the mutex and the condition variable, so it must end before they
    // are destroyed.
    if (thread_.joinable()) thread_.join();
}

void NullVoiceDevice::Run(std::stop_token token) {
    const auto& format = Format();
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t framesMixed = 0;
    std::vector<std::int16_t> out;
    while (!token.stop_requested()) {
        // Mix whatever real time has passed since the start, so a late wake-up does not slow playback down.
        auto elapsed = std::chrono::steady_clock::now() - start;
        // For example, 10 ms at 44100 Hz gives 10000 * 44100 / 1000000 = 441 frames.
        auto due = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) *
                   static_cast<std::uint64_t>(format.SampleRate) / 1'000'000u;
        if (due > framesMixed) {
            out.resize((due - framesMixed) * static_cast<std::size_t>(format.ChannelCount));
            Mixer().Mix(out);
            framesMixed = due;
        }
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, token, Period, [] { return false; });
    }
}

} // namespace kv::platform
