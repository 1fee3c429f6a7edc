/*
 * Passes bytes from a private scratch span to a shared buffer and on to the reader as views.
 * GetSpan and Advance fill and commit the scratch, AppendLocked makes room in the shared buffer,
 * and Flush applies back-pressure. On the other side, a Read or successful TryRead hands out a
 * view and must be followed by AdvanceTo before the next one. The shared state is guarded by
 * mutex_, and both sides wait on one condition variable, so each change that can unblock a side
 * notifies everyone.
 */
#include "platform/async/BytePipe.h"

#include "common/Errors.h"
#include "platform/async/Cancellation.h"

#include <algorithm>
#include <cstring>

namespace kv::platform {

BytePipe::BytePipe(std::size_t pauseWriterThreshold, std::size_t resumeWriterThreshold)
    : pause_(pauseWriterThreshold), resume_(resumeWriterThreshold) {
    // A resume threshold of 0 could never be reached, since Buffered() is never below 0. With
    // pause_ at 0 the resume value is not used and not checked.
    if (pause_ != 0 && (resume_ == 0 || resume_ > pause_)) throw ArgumentOutOfRangeException("resumeWriterThreshold");
}

std::span<std::byte> BytePipe::GetSpan(std::size_t sizeHint) {
    {
        std::lock_guard lock(mutex_);
        if (writerCompleted_) throw InvalidOperationException("Writing is not allowed after the writer was completed.");
    }
    std::size_t size = std::max<std::size_t>(sizeHint, 4096);
    // Growing the scratch may move it, so a span from an earlier call must not be used after a new
    // GetSpan.
    if (writeSpan_.size() < size) writeSpan_.resize(size);
    writeSpanSize_ = writeSpan_.size();
    return {writeSpan_.data(), writeSpanSize_};
}

void BytePipe::Advance(std::size_t count) {
    if (count > writeSpanSize_) throw ArgumentOutOfRangeException("count");
    // Each span can be committed once: a second Advance with a count above 0 throws until GetSpan
    // is called again.
    writeSpanSize_ = 0;
    if (count == 0) return;
    {
        std::lock_guard lock(mutex_);
        if (writerCompleted_) throw InvalidOperationException("Writing is not allowed after the writer was completed.");
        if (readerCompleted_) return; // nobody will read it
        AppendLocked(writeSpan_.data(), count);
    }
    cv_.notify_all();
}

void BytePipe::AppendLocked(const std::byte* data, std::size_t count) {
    // Example: capacity 4096, start_ 3000, end_ 4000 and 500 new bytes. Only 96 fit at the end,
    // but 1500 are needed in total, so the 1000 old bytes slide to the front. With a view out, the
    // buffer grows to 8192 instead.
    if (capacity_ - end_ < count) {
        std::size_t needed = Buffered() + count;
        if (!reading_ && needed <= capacity_) {
            // Nobody looks at the buffer: slide the unconsumed bytes to the front.
            std::memmove(buffer_.get(), buffer_.get() + start_, Buffered());
        } else {
            std::size_t capacity = std::max({needed, capacity_ * 2, std::size_t{4096}});
            auto bigger = std::make_unique<std::byte[]>(capacity);
            if (Buffered() > 0) std::memcpy(bigger.get(), buffer_.get() + start_, Buffered());
            // An outstanding view still points into the old buffer; its bytes never change, so keep it until AdvanceTo.
            if (reading_) retired_.push_back(std::move(buffer_));
            buffer_ = std::move(bigger);
            capacity_ = capacity;
        }
        // end_ must be set first, because Buffered() still needs the old start_. examined_ counts
        // from start_, so it stays right after the move.
        end_ = Buffered();
        start_ = 0;
    }
    std::memcpy(buffer_.get() + end_, data, count);
    end_ += count;
}

FlushResult BytePipe::Flush(const std::stop_token& token) {
    std::unique_lock lock(mutex_);
    // With the default thresholds, 70000 buffered bytes block the writer until fewer than 32768
    // remain; 60000 do not block it at all.
    if (pause_ != 0 && Buffered() >= pause_)
        // A reader that has examined everything is waiting for more: holding the writer back would deadlock both.
        WaitOrThrow(cv_, lock, token, [&] {
            return readerCompleted_ || Buffered() < resume_ || (!reading_ && examined_ >= Buffered());
        });
    if (readerCompleted_ && readerError_) std::rethrow_exception(readerError_);
    return FlushResult{readerCompleted_};
}

FlushResult BytePipe::Write(std::span<const std::byte> bytes, const std::stop_token& token) {
    auto span = GetSpan(bytes.size());
    if (!bytes.empty()) std::memcpy(span.data(), bytes.data(), bytes.size());
    Advance(bytes.size());
    return Flush(token);
}

void BytePipe::CompleteWriter(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        if (writerCompleted_) return;
        writerCompleted_ = true;
        writerError_ = std::move(error);
    }
    cv_.notify_all();
}

// After the writer completes this stays true, so a Read returns at once, even with an empty view.
bool BytePipe::ReadableLocked() const { return Buffered() > examined_ || writerCompleted_; }

ReadResult BytePipe::TakeViewLocked() {
    // Thrown before reading_ is set, so no AdvanceTo is due after the error. Bytes that were
    // examined but not consumed do not delay it.
    if (Buffered() <= examined_ && writerError_) std::rethrow_exception(writerError_);
    reading_ = true;
    viewSize_ = Buffered();
    return ReadResult{{buffer_.get() + start_, viewSize_}, writerCompleted_};
}

ReadResult BytePipe::Read(const std::stop_token& token) {
    std::unique_lock lock(mutex_);
    if (readerCompleted_) throw InvalidOperationException("Reading is not allowed after the reader was completed.");
    if (reading_) throw InvalidOperationException("Read was called again before AdvanceTo.");
    WaitOrThrow(cv_, lock, token, [&] { return ReadableLocked(); });
    return TakeViewLocked();
}

bool BytePipe::TryRead(ReadResult& result) {
    std::lock_guard lock(mutex_);
    if (readerCompleted_) throw InvalidOperationException("Reading is not allowed after the reader was completed.");
    if (reading_) throw InvalidOperationException("Read was called again before AdvanceTo.");
    if (!ReadableLocked()) return false;
    result = TakeViewLocked();
    return true;
}

void BytePipe::AdvanceTo(std::size_t consumed, std::size_t examined) {
    {
        std::lock_guard lock(mutex_);
        if (!reading_) throw InvalidOperationException("AdvanceTo was called without a pending Read.");
        // Checked against the view, not Buffered(): the writer may have appended bytes the reader
        // has not seen.
        if (examined > viewSize_) throw ArgumentOutOfRangeException("examined");
        if (consumed > examined) throw ArgumentOutOfRangeException("consumed");
        start_ += consumed;
        // Example: of a 10-byte view, consumed 2 and examined 10 leave 8 bytes, all examined, so
        // the next Read waits for a ninth.
        examined_ = examined - consumed;
        // An empty buffer starts again at the front, so the next append has the full capacity
        // without moving bytes.
        if (start_ == end_) start_ = end_ = 0;
        reading_ = false;
        retired_.clear();
    }
    cv_.notify_all();
}

void BytePipe::CompleteReader(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        if (readerCompleted_) return;
        readerCompleted_ = true;
        readerError_ = std::move(error);
        reading_ = false;
        retired_.clear();
        // Ends any view still held by the reader. Later commits are dropped in Advance, so the
        // buffer is not allocated again.
        buffer_.reset();
        capacity_ = start_ = end_ = examined_ = 0;
    }
    cv_.notify_all();
}

} // namespace kv::platform
