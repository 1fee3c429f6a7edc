// Collects sinks and a minimum level, then builds the Logger.
#pragma once

#include "common/ArrayBuilder.h"
#include "common/logging/Logger.h"

#include <cstdint>
#include <memory>

namespace kv {

class LoggerConfiguration {
public:
    LoggerConfiguration& AddSink(std::shared_ptr<ILogEventSink> sink);
    LoggerConfiguration& SetMinimumLevel(std::int32_t level) noexcept;
    Logger CreateLogger() const;

private:
    ArrayBuilder<std::shared_ptr<ILogEventSink>> sinks_;
    std::int32_t minimumLevel_ = 0;
};

} // namespace kv
