#include "engine/host/FramePacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::engine {
namespace {

// A loop whose frames take `work` ticks each, presenting through a pacer on a manual clock; sleeping advances it.
struct PacedLoop {
    explicit PacedLoop(double hz = 60) : pacer(hz, clock, [this](std::int64_t ticks) {
        sleeps.push_back(ticks);
        clock.Advance(ticks);
    }) {}
    // The times of the presents.
    std::vector<std::int64_t> Run(int frames, std::int64_t work) {
        std::vector<std::int64_t> presents;
        for (int i = 0; i < frames; ++i) {
            clock.Advance(work);
            presents.push_back(clock.NowTicks());
            pacer.AfterPresent();
        }
        return presents;
    }
    ManualClock clock;
    std::vector<std::int64_t> sleeps;
    FramePacer pacer;
};

constexpr std::int64_t Ms = Clock::TicksPerMillisecond;

TEST(FramePacer, TheIntervalIsTheDisplaysRefreshElse60Hz) {
    const struct {
        double hz;
        std::int64_t interval;
    } cases[] = {{60, 166'667}, {144, 69'444}, {0, 166'667}, {-5, 166'667}, {1e9, 166'667}};
    for (const auto& c : cases) EXPECT_EQ(PacedLoop(c.hz).pacer.IntervalTicks(), c.interval) << c.hz;
}

TEST(FramePacer, PresentsThatDoNotWaitForTheRefreshArePacedToIt) {
    PacedLoop loop;
    const std::int64_t interval = loop.pacer.IntervalTicks();
    loop.Run(FramePacer::MeasuredPresents + 1, 1 * Ms);
    EXPECT_TRUE(loop.pacer.Engaged());
    std::vector<std::int64_t> paced = loop.Run(20, 1 * Ms);
    // Each present now starts a refresh interval after the one before (the sleep ends, then 1 ms of work).
    for (std::size_t i = 1; i < paced.size(); ++i) EXPECT_EQ(paced[i] - paced[i - 1], interval) << i;
}

TEST(FramePacer, PresentsHeldBackBySyncOrSlowFramesAreNeverDelayed) {
    for (std::int64_t work : {std::int64_t{166'667}, 16 * Ms, 30 * Ms}) {
        PacedLoop loop;
        loop.Run(5 * FramePacer::MeasuredPresents, work);
        EXPECT_FALSE(loop.pacer.Engaged()) << work;
        EXPECT_TRUE(loop.sleeps.empty()) << work;
    }
}

TEST(FramePacer, ALongFrameRestartsThePaceInsteadOfRushing) {
    PacedLoop loop;
    const std::int64_t interval = loop.pacer.IntervalTicks();
    loop.Run(FramePacer::MeasuredPresents + 5, 1 * Ms);
    ASSERT_TRUE(loop.pacer.Engaged());
    loop.Run(1, 100 * Ms);
    std::vector<std::int64_t> after = loop.Run(5, 1 * Ms);
    for (std::size_t i = 1; i < after.size(); ++i) EXPECT_EQ(after[i] - after[i - 1], interval) << i;
}

// Frames left undrawn block on nothing, so each waits for the next refresh itself, whether or not presents were
// found fast; and the waits they add are not taken for a synchronised display.
TEST(FramePacer, SkippedFramesWaitForTheRefreshAndDoNotCountAsSynchronisedPresents) {
    for (const bool fastPresents : {false, true}) {
        PacedLoop loop;
        const std::int64_t interval = loop.pacer.IntervalTicks();
        // Presents that the display holds back (a refresh each), or that return at once.
        loop.Run(3, fastPresents ? 1 * Ms : interval);
        std::vector<std::int64_t> skipped;
        for (int i = 0; i < 6; ++i) {
            loop.clock.Advance(1 * Ms);
            skipped.push_back(loop.clock.NowTicks());
            loop.pacer.AfterSkippedFrame();
        }
        for (std::size_t i = 1; i < skipped.size(); ++i)
            EXPECT_EQ(skipped[i] - skipped[i - 1], interval) << "frame " << i << (fastPresents ? ", fast" : ", synced");
        if (!fastPresents) continue;
        // Fast presents between stretches of skipped frames: only the periods between presents count, so they
        // still engage (with the stretches counted, the average would look synchronised).
        for (int run = 0; run < FramePacer::MeasuredPresents && !loop.pacer.Engaged(); ++run) {
            loop.Run(2, 1 * Ms);
            for (int i = 0; i < 5; ++i) loop.pacer.AfterSkippedFrame();
        }
        EXPECT_TRUE(loop.pacer.Engaged());
    }
}

} // namespace
} // namespace kv::engine
