// The in-memory sink: keeps every event in arrival order. Appends are serialised by a lock.
#pragma once

#include "common/ArrayBuilder.h"
#include "common/logging/LogEvent.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kv {

class LogEventRecorder final : public ILogEventSink {
public:
    LogEventRecorder() : events_(16) {}

    void Emit(const LogEvent& logEvent) override;

    std::int32_t Count() const;
    std::size_t Capacity() const;
    // A copy of the events recorded so far, oldest first.
    std::vector<LogEvent> Events() const;

private:
    mutable std::mutex lock_;
    ArrayBuilder<LogEvent> events_;
};

} // namespace kv
