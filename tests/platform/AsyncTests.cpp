/*
 * Exercises the building blocks that threads use to hand over work and data: pool tasks,
 * completion sources, channels, a byte pipe and two kinds of event. Tests commonly start a thread
 * that blocks, then set, complete, consume or cancel from the test thread and join. A join that
 * returns is itself part of the check, since a missed wake-up would hang it. Short sleeps give a
 * thread time to block, while the expected results are chosen to hold even when it starts late.
 */
#include "common/Errors.h"
#include "platform/async/AutoResetEvent.h"
#include "platform/async/BytePipe.h"
#include "platform/async/Channel.h"
#include "platform/async/ManualResetEvent.h"
#include "platform/async/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace kv::platform;
using namespace std::chrono_literals;

namespace {

// Spins until `cond` holds (bounded, so a broken implementation fails instead of hanging).
template <typename F>
bool Eventually(F cond) {
    // Sleeps for at least 2 seconds in total (20000 times 100 microseconds) before giving up. The
    // condition runs many times, so one with side effects must cope with being repeated.
    for (int i = 0; i < 20000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(100us);
    }
    return cond();
}

// The i / 251 term keeps the bytes from repeating every 256 positions: index 0 gives 0, but index
// 256 gives 7936 + 1, which is 1 after masking. Data shifted by 256 bytes is therefore noticed.
std::byte Pattern(std::size_t i) { return static_cast<std::byte>((i * 31 + i / 251) & 0xFF); }

} // namespace

// ---- tasks and the pool ----

TEST(ThreadPool, TasksCarryResultsAndExceptions) {
    ThreadPool pool(3);
    auto value = pool.Run([] { return 42; });
    auto text = pool.Run([] { return std::string("done"); });
    auto failing = pool.Run([]() -> int { throw std::runtime_error("broken"); });
    auto argError = pool.Run([] { throw kv::ArgumentException("bad", "x"); });
    int sideEffect = 0;
    auto nothing = pool.Run([&] { sideEffect = 7; });
    // Neither the callable nor its result can be copied, so this compiles only if the pool moves
    // both.
    auto moveOnly = pool.Run([p = std::make_unique<int>(9)] { return std::make_unique<int>(*p + 1); });

    EXPECT_EQ(value.Get(), 42);
    EXPECT_EQ(text.Get(), "done");
    try {
        failing.Get();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "broken");
    }
    EXPECT_TRUE(failing.IsFaulted());
    EXPECT_THROW(argError.Get(), kv::ArgumentException);
    // Get returns after the work has finished, which is what makes reading the plain int on the
    // next line valid.
    nothing.Get();
    EXPECT_EQ(sideEffect, 7);
    EXPECT_TRUE(nothing.IsCompletedSuccessfully());
    std::unique_ptr<int> taken = std::move(moveOnly.Get());
    EXPECT_EQ(*taken, 10);
}

TEST(ThreadPool, CancellationBeforeAndDuringTheWork) {
    ThreadPool pool(2);
    std::stop_source early;
    early.request_stop();
    bool ran = false;
    // The token is already stopped when the work is queued, so the task must end as canceled
    // without running the lambda.
    auto skipped = pool.Run([&] { ran = true; }, early.get_token());
    EXPECT_THROW(skipped.Get(), kv::OperationCanceledException);
    EXPECT_TRUE(skipped.IsCanceled());
    EXPECT_FALSE(ran);

    // The work observes its token through a cancellable wait.
    std::stop_source source;
    ManualResetEvent started;
    ManualResetEvent never;
    auto waiting = pool.Run(
        [&](std::stop_token token) {
            started.Set();
            // Nothing sets this event, so the wait can end only by throwing when the token stops.
            // The exception leaves the work and must mark the task Canceled, not Faulted.
            never.Wait(token);
            return 1;
        },
        source.get_token());
    // Makes sure the work is already running, so the stop below tests cancellation during the work
    // and not before it.
    started.Wait();
    EXPECT_FALSE(waiting.IsCompleted());
    source.request_stop();
    EXPECT_THROW(waiting.Get(), kv::OperationCanceledException);
    EXPECT_EQ(waiting.Status(), TaskStatus::Canceled);
}

TEST(ThreadPool, WaitOnATaskHonoursItsOwnToken) {
    ThreadPool pool(1);
    ManualResetEvent release;
    auto task = pool.Run([&] {
        release.Wait();
        return 5;
    });
    std::stop_source source;
    std::thread canceller([&] { source.request_stop(); });
    // The token belongs to this wait alone. The worker is still held by the release event, so the
    // wait can end only through the stop.
    EXPECT_THROW(task.Wait(source.get_token()), kv::OperationCanceledException);
    canceller.join();
    EXPECT_FALSE(task.WaitFor(1ms));
    // The worker has to be let go before the test ends; Get then also proves that the task kept
    // its result.
    release.Set();
    EXPECT_EQ(task.Get(), 5); // abandoning the wait did not cancel the task
}

TEST(ThreadPool, ManyTasksAndDrainOnDestruction) {
    std::atomic<int> count{0};
    // Tasks and counter live outside the pool's scope, because queued work may still use the
    // counter while the pool is being destroyed and the results are read afterwards.
    std::vector<Task<int>> tasks;
    {
        ThreadPool pool(4);
        for (int i = 0; i < 200; ++i) tasks.push_back(pool.Run([i, &count] {
            count.fetch_add(1);
            return i;
        }));
        auto longRunning = pool.StartLongRunning([&] { return count.load() >= 0; });
        EXPECT_TRUE(longRunning.Get());
    } // queued work still runs
    EXPECT_EQ(count.load(), 200);
    long sum = 0;
    for (auto& t : tasks) sum += t.Get();
    // Each task returns its own index, so the sum 0 + 1 + ... + 199 = 19900 shows that results
    // were not mixed up.
    EXPECT_EQ(sum, 199 * 200 / 2);
}

TEST(TaskCompletionSource, FirstCompletionWins) {
    TaskCompletionSource<int> source;
    auto task = source.GetTask();
    std::thread t([&] { source.SetResult(3); });
    EXPECT_EQ(task.Get(), 3);
    t.join();
    // Once a result is set, the Try form reports failure by returning false and the plain form
    // throws; neither changes the stored 3.
    EXPECT_FALSE(source.TrySetCanceled());
    EXPECT_THROW(source.SetResult(4), kv::InvalidOperationException);
    EXPECT_EQ(task.Get(), 3);

    TaskCompletionSource<void> failed;
    failed.SetException(std::make_exception_ptr(kv::FormatException()));
    EXPECT_TRUE(failed.GetTask().IsFaulted());
    EXPECT_THROW(failed.GetTask().Get(), kv::FormatException);
    // A default-constructed task has no source behind it, so Get must throw instead of waiting
    // forever.
    EXPECT_THROW(Task<int>().Get(), kv::InvalidOperationException);
}

// ---- channels ----

TEST(Channel, BoundedWritersWaitForRoomInOrder) {
    Channel<int> channel(2);
    EXPECT_TRUE(channel.TryWrite(1));
    EXPECT_TRUE(channel.TryWrite(2));
    EXPECT_FALSE(channel.TryWrite(3));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        channel.Write(3);
        written = true;
    });
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(written.load());
    // Taking 1 out makes room for the blocked 3. The channel then holds 2 and 3, so the count is
    // back at its capacity of 2.
    EXPECT_EQ(channel.Read(), 1);
    writer.join();
    EXPECT_EQ(channel.Count(), 2u);
    EXPECT_EQ(channel.Read(), 2);
    EXPECT_EQ(channel.TryRead(), 3);
    EXPECT_EQ(channel.TryRead(), std::nullopt);
    EXPECT_THROW(Channel<int>(0), kv::ArgumentOutOfRangeException);
}

TEST(Channel, CompletionDrainsThenEnds) {
    Channel<std::string> channel;
    channel.Write("a");
    channel.Write("b");
    channel.Complete();
    EXPECT_THROW(channel.Write("c"), ChannelClosedException);
    EXPECT_FALSE(channel.TryWrite("c"));
    EXPECT_THROW(channel.Complete(), ChannelClosedException);
    // Completing closes the channel to writers at once, but it counts as completed only after the
    // two stored items have been read.
    EXPECT_FALSE(channel.IsCompleted());
    EXPECT_EQ(channel.Read(), "a");
    EXPECT_TRUE(channel.WaitToRead());
    EXPECT_EQ(channel.Read(), "b");
    EXPECT_TRUE(channel.IsCompleted());
    EXPECT_EQ(channel.Read(), std::nullopt);
    EXPECT_FALSE(channel.WaitToRead());
    // Returns at once because the channel is both closed and drained.
    channel.WaitForCompletion();

    Channel<int> failed;
    failed.Write(1);
    failed.Complete(std::make_exception_ptr(std::runtime_error("decoder died")));
    EXPECT_EQ(failed.Read(), 1); // items before the error still arrive
    // With the item gone, the stored error takes the place of the nullopt that marks a normal end.
    EXPECT_THROW(failed.Read(), std::runtime_error);
    EXPECT_THROW(failed.WaitToRead(), std::runtime_error);
}

TEST(Channel, BlockedCallsWakeOnCompletionAndCancellation) {
    Channel<int> full(1);
    full.Write(0);
    std::thread writer([&] { EXPECT_THROW(full.Write(1), ChannelClosedException); });
    Channel<int> empty;
    std::thread reader([&] { EXPECT_EQ(empty.Read(), std::nullopt); });
    // Either order gives the same outcome: a write to a completed channel throws whether it was
    // blocked or came late, and a read on an empty one returns nullopt.
    std::this_thread::sleep_for(2ms);
    full.Complete();
    empty.Complete();
    writer.join();
    reader.join();

    Channel<int> idle(1);
    idle.Write(0);
    std::stop_source source;
    std::thread blockedWriter([&] { EXPECT_THROW(idle.Write(1, source.get_token()), kv::OperationCanceledException); });
    Channel<int> none;
    std::thread blockedReader([&] { EXPECT_THROW(none.Read(source.get_token()), kv::OperationCanceledException); });
    std::this_thread::sleep_for(2ms);
    source.request_stop();
    blockedWriter.join();
    blockedReader.join();
    // The cancelled write must not have left its item behind, so only the first 0 remains.
    EXPECT_EQ(idle.Count(), 1u);
}

TEST(Channel, ManyProducersAndConsumersDeliverEachItemOnce) {
    Channel<int> channel(8);
    constexpr int producers = 4, perProducer = 2000;
    std::vector<std::thread> threads;
    // One bucket per consumer, so the threads can append without a lock. The vector keeps its size
    // while they run, which keeps the captured references valid.
    std::vector<std::vector<int>> received(3);
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            // Gives each producer its own range of values, for example 6000 to 7999 for p = 3, so
            // a duplicate can be told from a legitimate item.
            for (int i = 0; i < perProducer; ++i) channel.Write(p * perProducer + i);
        });
    for (auto& bucket : received)
        threads.emplace_back([&] {
            while (auto item = channel.Read()) bucket.push_back(*item);
        });
    for (int p = 0; p < producers; ++p) threads[p].join();
    // Must come after the producers are joined, or their writes would throw, and before the
    // consumers are joined, because their loops end only when Read returns nullopt.
    channel.Complete();
    for (std::size_t i = producers; i < threads.size(); ++i) threads[i].join();
    std::set<int> all;
    std::size_t total = 0;
    for (const auto& bucket : received) {
        total += bucket.size();
        all.insert(bucket.begin(), bucket.end());
    }
    EXPECT_EQ(total, std::size_t{producers * perProducer});
    // The total alone could hide one lost item and one duplicate; an equally large set of distinct
    // values rules that out.
    EXPECT_EQ(all.size(), total);
}

// ---- byte pipe ----

TEST(BytePipe, StreamsEveryByteInOrderWithBackPressure) {
    // The writer pauses at 1000 unread bytes and resumes once fewer than 500 are left.
    BytePipe pipe(1000, 500);
    constexpr std::size_t total = 300000;
    std::thread writer([&] {
        std::size_t written = 0, chunk = 1;
        while (written < total) {
            std::size_t n = std::min(chunk, total - written);
            auto span = pipe.GetSpan(n);
            ASSERT_GE(span.size(), n);
            for (std::size_t i = 0; i < n; ++i) span[i] = Pattern(written + i);
            pipe.Advance(n);
            written += n;
            // A completed flush would mean that the reader has finished, which it does only after
            // the writer completes.
            EXPECT_FALSE(pipe.Flush().IsCompleted);
            // Varies the chunk between 1 and 1531 bytes: 1, 8, 57, 400, 1270 and so on. Some
            // chunks are larger than the pause threshold by themselves.
            chunk = chunk * 7 % 1531 + 1;
        }
        pipe.CompleteWriter();
    });
    std::size_t read = 0;
    bool mismatch = false;
    for (;;) {
        auto result = pipe.Read();
        // Consume a part only, so views start mid-buffer and leftovers meet new bytes.
        std::size_t consume = result.IsCompleted ? result.Buffer.size() : (result.Buffer.size() + 1) / 2;
        for (std::size_t i = 0; i < consume; ++i) mismatch |= result.Buffer[i] != Pattern(read + i);
        read += consume;
        bool done = result.IsCompleted;
        // Gives the view back, so the bytes have to be compared before this call. Marking the
        // whole buffer as examined makes the next Read wait for new data instead of returning the
        // leftovers at once.
        pipe.AdvanceTo(consume, result.Buffer.size());
        if (done) break;
    }
    writer.join();
    EXPECT_FALSE(mismatch);
    EXPECT_EQ(read, total);
}

TEST(BytePipe, ViewStaysValidWhileTheWriterGrowsTheBuffer) {
    // With both thresholds at zero the writes do not pause, which this test needs because it reads
    // and writes on a single thread.
    BytePipe pipe(0, 0);
    std::vector<std::byte> first(100, std::byte{7});
    pipe.Write(first);
    auto view = pipe.Read();
    ASSERT_EQ(view.Buffer.size(), 100u);
    std::vector<std::byte> big(100000, std::byte{9});
    pipe.Write(big); // forces a new buffer while the view is out
    EXPECT_EQ(std::count(view.Buffer.begin(), view.Buffer.end(), std::byte{7}), 100);
    pipe.AdvanceTo(50, 100);
    auto next = pipe.Read();
    // The 50 bytes left from the first write come before the 100000 new ones, so the old data ends
    // at index 49 and the new data starts at 50.
    ASSERT_EQ(next.Buffer.size(), 50u + big.size());
    EXPECT_EQ(next.Buffer[49], std::byte{7});
    EXPECT_EQ(next.Buffer[50], std::byte{9});
    pipe.AdvanceTo(next.Buffer.size());
}

TEST(BytePipe, ReadWaitsForBytesPastWhatWasExamined) {
    BytePipe pipe;
    // The explicit length of 2 leaves out the literal's terminating null.
    pipe.Write(std::as_bytes(std::span("ab", 2)));
    auto r = pipe.Read();
    pipe.AdvanceTo(0, r.Buffer.size()); // need more than this
    ReadResult none;
    // Two bytes are still stored, but both have been examined, so there is nothing new to report.
    EXPECT_FALSE(pipe.TryRead(none));
    std::thread writer([&] { pipe.Write(std::as_bytes(std::span("c", 1))); });
    auto more = pipe.Read();
    writer.join();
    EXPECT_EQ(more.Buffer.size(), 3u);
    EXPECT_FALSE(more.IsCompleted);
    EXPECT_THROW(pipe.Read(), kv::InvalidOperationException); // view still out
    // The view has 3 bytes, so 4 is out of range; the next line fails because the examined
    // position lies before the consumed one. Neither failure gives up the view, so AdvanceTo(3)
    // still works.
    EXPECT_THROW(pipe.AdvanceTo(4), kv::ArgumentOutOfRangeException);
    EXPECT_THROW(pipe.AdvanceTo(2, 1), kv::ArgumentOutOfRangeException);
    pipe.AdvanceTo(3);
    // The view has been returned, and advancing again without a new Read is an error.
    EXPECT_THROW(pipe.AdvanceTo(0), kv::InvalidOperationException);

    std::stop_source source;
    std::thread canceller([&] {
        std::this_thread::sleep_for(2ms);
        source.request_stop();
    });
    EXPECT_THROW(pipe.Read(source.get_token()), kv::OperationCanceledException);
    canceller.join();
}

TEST(BytePipe, WriterCompletionReachesTheReader) {
    BytePipe pipe;
    pipe.Write(std::as_bytes(std::span("xyz", 3)));
    pipe.CompleteWriter(std::make_exception_ptr(std::runtime_error("demux failed")));
    EXPECT_THROW(pipe.GetSpan(), kv::InvalidOperationException);
    auto r = pipe.Read(); // the bytes before the error still arrive
    EXPECT_EQ(r.Buffer.size(), 3u);
    pipe.AdvanceTo(3);
    EXPECT_THROW(pipe.Read(), std::runtime_error);

    BytePipe clean;
    clean.CompleteWriter();
    auto end = clean.Read();
    EXPECT_TRUE(end.IsCompleted);
    EXPECT_TRUE(end.Buffer.empty());
}

TEST(BytePipe, ReaderCompletionReachesTheWriter) {
    BytePipe pipe(16, 8);
    std::vector<std::byte> block(16);
    std::atomic<bool> flushed{false};
    FlushResult result;
    std::thread writer([&] {
        // Written by the writer thread and read only after the join, so the plain struct needs no
        // lock.
        result = pipe.Write(block); // at the pause threshold: waits for the reader
        flushed = true;
    });
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(flushed.load());
    pipe.CompleteReader();
    writer.join();
    EXPECT_TRUE(result.IsCompleted);
    EXPECT_TRUE(pipe.Write(block).IsCompleted); // dropped, never waits

    BytePipe failing;
    failing.CompleteReader(std::make_exception_ptr(kv::FormatException("bad packet")));
    EXPECT_THROW(failing.Write(block), kv::FormatException);
    // After CompleteReader the reading side is closed, so Read is refused and does not wait.
    EXPECT_THROW(failing.Read(), kv::InvalidOperationException);
}

TEST(BytePipe, FlushResumesOnceTheReaderConsumes) {
    BytePipe pipe(16, 8);
    std::vector<std::byte> block(20);
    // 20 bytes exceed the pause threshold of 16, so this write stays blocked until the reader
    // consumes.
    std::thread writer([&] { EXPECT_FALSE(pipe.Write(block).IsCompleted); });
    auto r = pipe.Read();
    ASSERT_EQ(r.Buffer.size(), 20u);
    pipe.AdvanceTo(13); // 7 left: below the resume threshold
    writer.join();

    // A reader that examined everything and consumed nothing needs more bytes: the writer must go on.
    BytePipe starving(16, 8);
    std::thread second([&] {
        EXPECT_FALSE(starving.Write(block).IsCompleted);
        starving.Write(block);
    });
    auto partial = starving.Read();
    // All 20 bytes stay in the pipe, above the pause threshold. If only the byte count decided,
    // writer and reader would now wait for each other forever.
    starving.AdvanceTo(0, partial.Buffer.size());
    ASSERT_TRUE(Eventually([&] {
        ReadResult r;
        if (!starving.TryRead(r)) return false;
        bool all = r.Buffer.size() == 40;
        // The view has to be returned in each round before TryRead can be called again. In the
        // last round this also lets the second write finish, so the join below returns.
        starving.AdvanceTo(0, r.Buffer.size());
        return all;
    }));
    second.join();
}

// ---- events ----

TEST(ManualResetEvent, ReleasesEveryWaiterUntilReset) {
    ManualResetEvent event;
    EXPECT_FALSE(event.WaitFor(1ms));
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) waiters.emplace_back([&] {
        event.Wait();
        ++passed;
    });
    // The event stays set, so a thread that reaches Wait only after this call passes too.
    event.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 3);
    EXPECT_TRUE(event.WaitFor(0ms));
    // Follows the joins, so no waiter can still be on its way to the event and get stuck.
    event.Reset();
    EXPECT_FALSE(event.IsSet());

    std::stop_source source;
    std::thread canceller([&] { source.request_stop(); });
    EXPECT_THROW(event.Wait(source.get_token()), kv::OperationCanceledException);
    canceller.join();
    // The token is already stopped, so this must throw at once and not after the hour.
    EXPECT_THROW(event.WaitFor(1h, source.get_token()), kv::OperationCanceledException);
    EXPECT_TRUE(ManualResetEvent(true).WaitFor(0ms, source.get_token())); // set wins over a stopped token
}

TEST(AutoResetEvent, EachSetReleasesExactlyOneWaiter) {
    AutoResetEvent event;
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) waiters.emplace_back([&] {
        event.Wait();
        ++passed;
    });
    event.Set();
    ASSERT_TRUE(Eventually([&] { return passed.load() == 1; }));
    // Gives the second waiter time to get through by mistake, in which case the count would be 2.
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(passed.load(), 1);
    event.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 2);
    EXPECT_FALSE(event.WaitFor(0ms)); // both signals consumed
}

TEST(AutoResetEvent, CancelledWaiterConsumesNothing) {
    AutoResetEvent event;
    std::stop_source source;
    std::thread waiter([&] { EXPECT_THROW(event.Wait(source.get_token()), kv::OperationCanceledException); });
    std::this_thread::sleep_for(2ms);
    // The event is still unset at this point, so the waiter can leave only through the
    // cancellation.
    source.request_stop();
    waiter.join();
    event.Set(); // no waiter: stays set for the next one
    EXPECT_TRUE(event.WaitFor(0ms));
    // The check before this one used up the signal, even though its timeout was zero.
    EXPECT_FALSE(event.WaitFor(0ms));
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.WaitFor(0ms));
}
