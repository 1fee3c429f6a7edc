// Cancellation is std::stop_token throughout; a cancelled wait throws OperationCanceledException.
#pragma once

#include "common/Errors.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace kv::platform {

inline void ThrowIfCancellationRequested(const std::stop_token& token) {
    if (token.stop_requested()) throw OperationCanceledException();
}

// Waits on `cv` until `ready()` holds; throws OperationCanceledException when `token` stops first.
template <typename Predicate>
void WaitOrThrow(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock, const std::stop_token& token,
                 Predicate ready) {
    if (!cv.wait(lock, token, ready)) throw OperationCanceledException();
}

} // namespace kv::platform
