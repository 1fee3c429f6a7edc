// One structured log event and the interface of the sinks that receive it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kv {

// A wall-clock instant with the local UTC offset in force at that instant.
struct LogTimestamp {
    std::chrono::system_clock::time_point Time;
    std::chrono::seconds UtcOffset{0};

    // The current local time.
    static LogTimestamp Now();

    friend bool operator==(const LogTimestamp&, const LogTimestamp&) = default;
};

struct LogEvent {
    std::string Message;
    std::int32_t Level = 0;
    std::int32_t EventId = 0;
    LogTimestamp Timestamp;

    friend bool operator==(const LogEvent&, const LogEvent&) = default;
};

class ILogEventSink {
public:
    virtual ~ILogEventSink() = default;
    // May be called from several threads at once.
    virtual void Emit(const LogEvent& logEvent) = 0;
};

} // namespace kv
