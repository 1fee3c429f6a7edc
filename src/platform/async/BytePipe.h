// A single-writer, single-reader byte pipe. The writer fills spans it asks for and commits them; the reader gets
// views of everything committed and says how much it consumed and examined. Either side can complete, with or
// without an error, and the other side sees it. Views stay valid until the reader's next AdvanceTo.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <vector>

namespace kv::platform {

struct ReadResult {
    std::span<const std::byte> Buffer;
    // The writer has completed: no bytes will follow Buffer.
    bool IsCompleted = false;
};

struct FlushResult {
    // The reader has completed: further writes are dropped.
    bool IsCompleted = false;
};

class BytePipe {
public:
    // The writer's Flush waits while `pauseWriterThreshold` unconsumed bytes are buffered, until fewer than
    // `resumeWriterThreshold` remain or the reader has examined all of them and waits for more. A pause threshold of
    // 0 never waits.
    explicit BytePipe(std::size_t pauseWriterThreshold = 65536, std::size_t resumeWriterThreshold = 32768);
    BytePipe(const BytePipe&) = delete;
    BytePipe& operator=(const BytePipe&) = delete;

    // Writer side.
    // A span of at least max(sizeHint, 1) bytes to fill; valid until Advance.
    std::span<std::byte> GetSpan(std::size_t sizeHint = 0);
    // Commits the first `count` bytes of the last span.
    void Advance(std::size_t count);
    // Waits for the reader to catch up (see the thresholds); rethrows the reader's completion error.
    FlushResult Flush(const std::stop_token& token = {});
    // Copies, commits and flushes.
    FlushResult Write(std::span<const std::byte> bytes, const std::stop_token& token = {});
    void CompleteWriter(std::exception_ptr error = nullptr);

    // Reader side.
    // Waits for bytes past what was examined, or for the writer's completion. Once every byte has been examined
    // after the writer completed with an error, the error is rethrown.
    ReadResult Read(const std::stop_token& token = {});
    // As Read without waiting; false when nothing new is there.
    bool TryRead(ReadResult& result);
    // Frees `consumed` bytes of the last view; the next Read waits for bytes past `examined`.
    void AdvanceTo(std::size_t consumed, std::size_t examined);
    void AdvanceTo(std::size_t consumed) { AdvanceTo(consumed, consumed); }
    void CompleteReader(std::exception_ptr error = nullptr);

private:
    bool ReadableLocked() const;
    ReadResult TakeViewLocked();
    void AppendLocked(const std::byte* data, std::size_t count);
    std::size_t Buffered() const { return end_ - start_; }

    const std::size_t pause_;
    const std::size_t resume_;

    std::vector<std::byte> writeSpan_; // writer-only
    std::size_t writeSpanSize_ = 0;    // writer-only: size of the span handed out, 0 when none

    std::mutex mutex_;
    std::condition_variable_any cv_;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t start_ = 0;    // first unconsumed byte
    std::size_t end_ = 0;      // one past the last committed byte
    std::size_t examined_ = 0; // bytes past start_ the reader has already seen
    std::size_t viewSize_ = 0; // size of the view handed out
    bool reading_ = false;     // a view is out
    std::vector<std::unique_ptr<std::byte[]>> retired_; // buffers an outstanding view may still point into
    bool writerCompleted_ = false;
    bool readerCompleted_ = false;
    std::exception_ptr writerError_;
    std::exception_ptr readerError_;
};

} // namespace kv::platform
