/*
 * Gathers sinks and a level through chained calls, then copies both into a new Logger.
 */
#include "common/logging/LoggerConfiguration.h"

#include "common/Errors.h"

#include <utility>

namespace kv {

LoggerConfiguration& LoggerConfiguration::AddSink(std::shared_ptr<ILogEventSink> sink) {
    // Logger::Log dereferences its sinks unchecked, so a null one is refused here.
    if (!sink) throw ArgumentNullException("sink");
    sinks_.Add(std::move(sink));
    return *this;
}

LoggerConfiguration& LoggerConfiguration::SetMinimumLevel(std::int32_t level) noexcept {
    minimumLevel_ = level;
    return *this;
}

Logger LoggerConfiguration::CreateLogger() const {
    auto sinks = sinks_.AsSpan();
    return Logger(minimumLevel_, {sinks.begin(), sinks.end()});
}

} // namespace kv
