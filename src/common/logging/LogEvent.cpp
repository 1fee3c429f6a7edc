/*
 * Pairs the system clock's instant with the local UTC offset at that instant, e.g. 32400 seconds
 * at UTC+9.
 */
#include "common/logging/LogEvent.h"

#include <ctime>

namespace kv {

LogTimestamp LogTimestamp::Now() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    return {now, std::chrono::seconds(local.tm_gmtoff)};
}

} // namespace kv
