/*
 * Guards one in-memory event list with a mutex, so threads that append and threads that read take
 * turns.
 */
#include "common/logging/LogEventRecorder.h"

namespace kv {

void LogEventRecorder::Emit(const LogEvent& logEvent) {
    std::lock_guard guard(lock_);
    events_.Add(logEvent);
}

std::int32_t LogEventRecorder::Count() const {
    std::lock_guard guard(lock_);
    return events_.Count();
}

std::size_t LogEventRecorder::Capacity() const {
    std::lock_guard guard(lock_);
    return events_.Capacity();
}

std::vector<LogEvent> LogEventRecorder::Events() const {
    std::lock_guard guard(lock_);
    // The span views the builder's own storage, so it is copied before the lock is released.
    auto events = events_.AsSpan();
    return {events.begin(), events.end()};
}

} // namespace kv
