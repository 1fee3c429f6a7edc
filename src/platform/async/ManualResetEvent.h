// An event that stays set until reset; every waiter passes while it is set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace kv::platform {

class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until set; OperationCanceledException when `token` stops first.
    void Wait(const std::stop_token& token = {});
    // False on timeout; OperationCanceledException when `token` stops first.
    bool WaitFor(std::chrono::nanoseconds timeout, const std::stop_token& token = {});

private:
    mutable std::mutex mutex_;
    std::condition_variable_any cv_;
    bool set_;
};

} // namespace kv::platform
