/*
 * Drives a logger built by LoggerConfiguration and checks what reaches its sinks: order, event
 * fields, minimum level and null rejection. LogEventRecorder is tested both as a sink behind the
 * logger and alone, where its growth can be watched event by event. The last test logs from
 * several threads at once and uses the event fields to prove that nothing was lost or reordered
 * within a thread.
 */
#include "common/logging/LogEventRecorder.h"
#include "common/logging/LoggerConfiguration.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kv {
namespace {

// Appends to a vector it does not own and takes no lock, so the vector must outlive the sink and
// logging must stay on one thread.
struct CollectingSink final : ILogEventSink {
    std::vector<std::string>* log;
    std::string name;
    CollectingSink(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void Emit(const LogEvent& e) override { log->push_back(name + ":" + e.Message); }
};

TEST(Logger, EmitsOneTimestampedEventToEverySinkInOrder) {
    std::vector<std::string> order;
    auto recorder = std::make_shared<LogEventRecorder>();
    Logger logger = LoggerConfiguration()
                        .AddSink(std::make_shared<CollectingSink>(&order, "first"))
                        .AddSink(recorder)
                        .AddSink(std::make_shared<CollectingSink>(&order, "last"))
                        .CreateLogger();
    EXPECT_EQ(logger.MinimumLevel(), 0);

    // The two clock readings bracket the call, so the timestamp can be checked without knowing its
    // exact value.
    auto before = std::chrono::system_clock::now();
    logger.Log("Compiling scripts.", 0, 1);
    auto after = std::chrono::system_clock::now();

    EXPECT_EQ(order, (std::vector<std::string>{"first:Compiling scripts.", "last:Compiling scripts."}));
    auto events = recorder->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Message, "Compiling scripts.");
    EXPECT_EQ(events[0].Level, 0);
    EXPECT_EQ(events[0].EventId, 1);
    EXPECT_GE(events[0].Timestamp.Time, before);
    EXPECT_LE(events[0].Timestamp.Time, after);
    // Real UTC offsets reach +14 hours, so 15 bounds them in both directions.
    EXPECT_LE(std::chrono::abs(events[0].Timestamp.UtcOffset), std::chrono::hours(15));
}

TEST(Logger, MinimumLevelComesFromTheConfiguration) {
    Logger logger = LoggerConfiguration().SetMinimumLevel(2).CreateLogger();
    EXPECT_EQ(logger.MinimumLevel(), 2);
    EXPECT_FALSE(logger.IsEnabled(1));
    EXPECT_TRUE(logger.IsEnabled(2));
    // The null sink is refused by AddSink itself, before a logger exists.
    EXPECT_THROW(LoggerConfiguration().AddSink(nullptr), ArgumentNullException);
}

TEST(LogEventRecorder, SeventeenthEventDoublesTheArrayAndKeepsOrder) {
    LogEventRecorder recorder;
    EXPECT_EQ(recorder.Capacity(), 16u);
    for (int i = 0; i < 17; ++i) {
        recorder.Emit(LogEvent{"event " + std::to_string(i), 0, i, {}});
        // After step i the recorder holds i + 1 events: i = 15 fills all 16 places without
        // growing, and i = 16 brings the 17th and doubles to 32.
        EXPECT_EQ(recorder.Capacity(), i < 16 ? 16u : 32u) << i;
    }
    auto events = recorder.Events();
    ASSERT_EQ(events.size(), 17u);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(events[static_cast<std::size_t>(i)].EventId, i);
}

TEST(LogEventRecorder, ConcurrentLoggersLoseNothing) {
    auto recorder = std::make_shared<LogEventRecorder>();
    Logger logger = LoggerConfiguration().AddSink(recorder).CreateLogger();
    constexpr int threads = 6, perThread = 400;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            // The level carries the thread number and the event id the position within that
            // thread, which the check below relies on.
            for (int i = 0; i < perThread; ++i) logger.Log("x", t, i);
        });
    for (auto& w : workers) w.join();

    auto events = recorder->Events();
    ASSERT_EQ(events.size(), static_cast<std::size_t>(threads * perThread));
    // Holds the id expected next from each thread. Threads may interleave freely, but within one
    // thread the ids must run 0, 1, 2 and so on.
    std::vector<int> next(threads, 0);
    for (const auto& e : events) {
        ASSERT_EQ(e.EventId, next[static_cast<std::size_t>(e.Level)]) << "thread " << e.Level << " out of order";
        ++next[static_cast<std::size_t>(e.Level)];
    }
}

} // namespace
} // namespace kv
