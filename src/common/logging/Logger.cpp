/*
 * Stamps each message once and passes that one event to the sinks in turn, on the calling thread.
 * Log itself does not check the level.
 */
#include "common/logging/Logger.h"

#include <utility>

namespace kv {

Logger::Logger(std::int32_t minimumLevel, std::vector<std::shared_ptr<ILogEventSink>> sinks)
    : minimumLevel_(minimumLevel), sinks_(std::move(sinks)) {}

void Logger::Log(std::string message, std::int32_t level, std::int32_t eventId) const {
    LogEvent logEvent{std::move(message), level, eventId, LogTimestamp::Now()};
    for (const auto& sink : sinks_) sink->Emit(logEvent);
}

} // namespace kv
