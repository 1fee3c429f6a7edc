// A voice device without output: a thread of its own mixes in real time and drops the result, so voices play,
// end and report positions as they would on a sound card.
#pragma once

#include "platform/audio/VoiceDevice.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv::platform {

class NullVoiceDevice final : public VoiceDevice {
public:
    explicit NullVoiceDevice(VoiceFormat format = {});
    ~NullVoiceDevice() override;

private:
    void Run(std::stop_token token);

    std::mutex mutex_;
    std::condition_variable_any cv_;
    std::jthread thread_;
};

} // namespace kv::platform
