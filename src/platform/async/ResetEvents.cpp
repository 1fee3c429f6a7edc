/*
 * Implements both events as a flag under a mutex plus a condition variable. Set stores the flag
 * before it notifies, and waiters test the flag under the same mutex, so a signal sent just before
 * a wait is not lost. The two differ after a successful wait: the manual event leaves the flag
 * set, the automatic one clears it.
 */
#include "platform/async/AutoResetEvent.h"
#include "platform/async/Cancellation.h"
#include "platform/async/ManualResetEvent.h"

namespace kv::platform {

void ManualResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    cv_.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(mutex_);
    // A waiter that was notified but has not yet tested the flag goes back to waiting.
    set_ = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

void ManualResetEvent::Wait(const std::stop_token& token) {
    std::unique_lock lock(mutex_);
    WaitOrThrow(cv_, lock, token, [&] { return set_; });
}

bool ManualResetEvent::WaitFor(std::chrono::nanoseconds timeout, const std::stop_token& token) {
    std::unique_lock lock(mutex_);
    if (cv_.wait_for(lock, token, timeout, [&] { return set_; })) return true;
    // The wait ends with false on timeout and on cancellation alike; this tells them apart.
    ThrowIfCancellationRequested(token);
    return false;
}

void AutoResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    // All wake and one consumes: a waiter leaving on cancellation cannot swallow the wake-up meant for another.
    cv_.notify_all();
}

void AutoResetEvent::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

void AutoResetEvent::Wait(const std::stop_token& token) {
    std::unique_lock lock(mutex_);
    WaitOrThrow(cv_, lock, token, [&] { return set_; });
    // Cleared under the lock that saw it set, so two waiters cannot take one signal.
    set_ = false;
}

bool AutoResetEvent::WaitFor(std::chrono::nanoseconds timeout, const std::stop_token& token) {
    std::unique_lock lock(mutex_);
    if (cv_.wait_for(lock, token, timeout, [&] { return set_; })) {
        set_ = false;
        return true;
    }
    ThrowIfCancellationRequested(token);
    return false;
}

} // namespace kv::platform
