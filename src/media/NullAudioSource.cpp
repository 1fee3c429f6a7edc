#include "media/NullAudioSource.h"

#include "common/Errors.h"

namespace kv::media {

NullAudioSource::~NullAudioSource() { Dispose(); }

platform::Task<void> NullAudioSource::PlayAsync(std::shared_ptr<platform::BytePipe> reader) {
    if (!reader) throw ArgumentNullException("reader");
    StopAsync().Wait();
    reader_ = std::move(reader);
    platform::TaskCompletionSource<void> done;
    loop_ = std::jthread([pipe = reader_, done](std::stop_token token) mutable {
        try {
            for (;;) {
                platform::ReadResult result = pipe->Read(token);
                pipe->AdvanceTo(result.Buffer.size());
                if (result.IsCompleted) break;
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
