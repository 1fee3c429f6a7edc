// An event that lets exactly one waiter through per Set; a Set with no waiter stays until the next wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace kv::platform {

class AutoResetEvent {
public:
    explicit AutoResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // Waits for a signal and consumes it; OperationCanceledException when `token` stops first (nothing is consumed).
    void Wait(const std::stop_token& token = {});
    // False on timeout; OperationCanceledException when `token` stops first.
    bool WaitFor(std::chrono::nanoseconds timeout, const std::stop_token& token = {});

private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
    bool set_;
};

} // namespace kv::platform
