#include "media/NullAudioSource.h"

#include "common/Errors.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kv::media {

namespace {
// How far ahead of real time the source may read, as a sound card's buffer is.
constexpr std::chrono::milliseconds Lead{100};
} // namespace

NullAudioSource::~NullAudioSource() { Dispose(); }

platform::Task<void> NullAudioSource::PlayAsync(std::shared_ptr<platform::BytePipe> reader) {
    if (!reader) throw ArgumentNullException("reader");
    StopAsync().Wait();
    reader_ = std::move(reader);
    platform::TaskCompletionSource<void> done;
    loop_ = std::jthread([pipe = reader_, done, rate = bytesPerSecond_](std::stop_token token) mutable {
        try {
            using Clock = std::chrono::steady_clock;
            Clock::time_point start = Clock::now();
            std::uint64_t consumed = 0;
            std::mutex mutex;
            std::condition_variable_any wake;
            for (;;) {
                platform::ReadResult result = pipe->Read(token);
                pipe->AdvanceTo(result.Buffer.size());
                if (result.IsCompleted) break;
                if (rate == 0) continue;
                consumed += result.Buffer.size();
                const auto played = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(consumed) / static_cast<double>(rate)));
                const Clock::time_point due = start + played - Lead;
                const Clock::time_point now = Clock::now();
                // Behind by more than the lead (the writer paused or stalled): play on from now, not in a rush.
                if (now > due + 2 * Lead) {
                    start = now - played + Lead;
                    continue;
                }
                std::unique_lock lock(mutex);
                // A stop ends the wait; the next read then reports it.
                wake.wait_until(lock, token, due, [] { return false; });
            }
            pipe->CompleteReader();
            done.TrySetResult();
        } catch (...) {
            done.TrySetException(std::current_exception());
        }
    });
    return done.GetTask();
}

platform::Task<void> NullAudioSource::StopAsync() {
    if (loop_.joinable()) {
        loop_.request_stop();
        loop_.join();
    }
    return platform::Task<void>::FromResult();
}

void NullAudioSource::Dispose() { StopAsync(); }

} // namespace kv::media
