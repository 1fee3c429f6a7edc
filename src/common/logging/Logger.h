// A minimal structured logger: Log builds an event and hands it to every sink in order.
#pragma once

#include "common/logging/LogEvent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class Logger {
public:
    Logger(std::int32_t minimumLevel, std::vector<std::shared_ptr<ILogEventSink>> sinks);

    std::int32_t MinimumLevel() const noexcept { return minimumLevel_; }
    // Callers skip Log when this is false.
    bool IsEnabled(std::int32_t level) const noexcept { return level >= minimumLevel_; }

    // Builds the event with the current time and emits it to every sink. Safe to call from several threads.
    void Log(std::string message, std::int32_t level, std::int32_t eventId) const;

private:
    std::int32_t minimumLevel_;
    const std::vector<std::shared_ptr<ILogEventSink>> sinks_;
};

} // namespace kv
