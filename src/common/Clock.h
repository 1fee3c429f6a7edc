// An injectable clock: the engine reads time through it, so waits, animations and media run on a manual clock in tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kv {

class Clock {
public:
    virtual ~Clock() = default;
    // Ticks of 100 ns since an arbitrary start; never decreases.
    virtual std::int64_t NowTicks() const = 0;

    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
};

// The steady system clock.
class SystemClock final : public Clock {
public:
    std::int64_t NowTicks() const override {
        auto d = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 100;
    }
    static SystemClock& Instance() {
        static SystemClock clock;
        return clock;
    }
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t startTicks = 0) : ticks_(startTicks) {}
    std::int64_t NowTicks() const override { return ticks_.load(std::memory_order_acquire); }
    void Advance(std::int64_t ticks) { ticks_.fetch_add(ticks, std::memory_order_acq_rel); }
    void AdvanceMilliseconds(double ms) { Advance(static_cast<std::int64_t>(ms * TicksPerMillisecond)); }
    void Set(std::int64_t ticks) { ticks_.store(ticks, std::memory_order_release); }

private:
    std::atomic<std::int64_t> ticks_;
};

// A stopwatch over a clock.
class Stopwatch {
public:
    explicit Stopwatch(const Clock& clock = SystemClock::Instance()) : clock_(&clock) {}
    void Start() {
        if (!running_) { startTicks_ = clock_->NowTicks(); running_ = true; }
    }
    void Stop() {
        if (running_) { elapsed_ += clock_->NowTicks() - startTicks_; running_ = false; }
    }
    void Reset() { elapsed_ = 0; running_ = false; }
    void Restart() { Reset(); Start(); }
    bool IsRunning() const { return running_; }
    std::int64_t ElapsedTicks() const { return elapsed_ + (running_ ? clock_->NowTicks() - startTicks_ : 0); }
    double ElapsedMilliseconds() const { return static_cast<double>(ElapsedTicks()) / Clock::TicksPerMillisecond; }
    // The clock it reads, for timing that must run on the same time (movies on the frame clock).
    const Clock& Source() const { return *clock_; }
    static Stopwatch StartNew(const Clock& clock = SystemClock::Instance()) {
        Stopwatch s(clock);
        s.Start();
        return s;
    }

private:
    const Clock* clock_;
    std::int64_t startTicks_ = 0;
    std::int64_t elapsed_ = 0;
    bool running_ = false;
};

} // namespace kv
