/*
 * Plays a byte pipe through a voice by running ConsumeLoop on its own thread, which PlayAsync
 * starts and StopAsync joins. FlushBuffers and StopAsync leave the pipe to that thread: they set
 * flags and wake it from either a pipe read or the wait on bufferFree_. The voice's callbacks
 * signal bufferFree_ and keep playing_ on the sounding buffer for GetCurrentBuffer. The task from
 * PlayAsync completes once the pipe's data is queued, which can be before the last buffer has been
 * heard.
 */
#include "media/XAudio2AudioSource.h"

#include "common/Errors.h"
#include "media/XAudio2AudioDevice.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kv::media {

XAudio2AudioSource::XAudio2AudioSource(XAudio2AudioDevice& device, std::size_t bufferSize, std::size_t bufferCount)
    : format_(device.Voices().Format()), bufferSize_(bufferSize), bufferCount_(bufferCount) {
    if (format_.ChannelCount < 1) throw ArgumentOutOfRangeException("channels", "Channels must be 1 or greater");
    if (bufferSize == 0) throw ArgumentOutOfRangeException("bufferSize");
    // Dividing instead of multiplying keeps the check itself from overflowing; bufferSize is known
    // to be nonzero here.
    if (bufferCount == 0 || bufferCount > std::numeric_limits<std::size_t>::max() / bufferSize)
        throw ArgumentOutOfRangeException("bufferCount");
    block_ = std::make_unique<std::byte[]>(bufferSize * bufferCount);
    lengths_.assign(bufferCount, 0);
    voice_ = device.Voices().CreateSourceVoice(*this);
}

XAudio2AudioSource::~XAudio2AudioSource() { Dispose(); }

// Counts queued buffers, so a paused source with sound left still reports true.
bool XAudio2AudioSource::IsPlaying() const {
    if (!started_ || !voice_) return false;
    return voice_->GetState().BuffersQueued > 0;
}

double XAudio2AudioSource::GetPlaybackPosition() const {
    if (!voice_) return 0.0;
    // The voice's count runs on across plays, so the start value is taken off: 144000 now and
    // 96000 at the start give 48000 samples, 1 second at 48 kHz.
    std::uint64_t played = voice_->GetState().SamplesPlayed - samplesAtStart_.load();
    return static_cast<double>(played) / format_.SampleRate;
}

float XAudio2AudioSource::Volume() const { return voice_ ? voice_->GetVolume() : 0.0f; }

void XAudio2AudioSource::SetVolume(float volume) {
    if (voice_) voice_->SetVolume(volume);
}

platform::Task<void> XAudio2AudioSource::PlayAsync(std::shared_ptr<platform::BytePipe> reader) {
    if (!reader) throw ArgumentNullException("reader");
    if (!voice_) throw InvalidOperationException("The audio source has been disposed.");
    StopAsync().Wait();
    // The stop's own flush already emptied the voice; a request left over would throw away the new pipe's start.
    flushRequested_ = false;
    ringIndex_ = 0;
    reader_ = std::move(reader);
    samplesAtStart_ = voice_->GetState().SamplesPlayed;
    voice_->Start();
    started_ = true;
    platform::TaskCompletionSource<void> done;
    // The thread uses `this`, so it must be joined before the members go; the destructor does that
    // through Dispose.
    loop_ = std::jthread([this, done](std::stop_token token) mutable {
        try {
            ConsumeLoop(token);
            if (token.stop_requested())
                done.TrySetCanceled();
            else
                done.TrySetResult();
        } catch (const OperationCanceledException&) {
            done.TrySetCanceled();
        } catch (...) {
            done.TrySetException(std::current_exception());
        }
    });
    return done.GetTask();
}

bool XAudio2AudioSource::ReadPipe(const std::stop_token& token, platform::ReadResult& result) {
    // A stop source cannot be reset, so each read gets a new one. The copy in readWake_ shares its
    // state, which lets WakeRead end this read alone.
    std::stop_source round;
    {
        std::lock_guard lock(wakeMutex_);
        readWake_ = round;
    }
    // Passes a full stop on to the read; if the token is already stopped, the callback runs right
    // here.
    std::stop_callback onCancel(token, [&round] { round.request_stop(); });
    if (flushRequested_) return false; // asked for before the wake-up was armed
    try {
        result = reader_->Read(round.get_token());
        return true;
    } catch (const OperationCanceledException&) {
        // A full stop goes up to PlayAsync's handler and cancels the task; a flush only sends the
        // loop round again.
        if (token.stop_requested()) throw;
        return false;
    }
}

void XAudio2AudioSource::WakeRead() {
    std::lock_guard lock(wakeMutex_);
    readWake_.request_stop();
}

// Runs on the consume loop with no read outstanding. It drops the voice's queue and whatever the
// pipe holds at this moment, without waiting for more.
void XAudio2AudioSource::DoFlush() {
    voice_->FlushSourceBuffers();
    ringIndex_ = 0;
    platform::ReadResult result;
    while (reader_->TryRead(result)) {
        reader_->AdvanceTo(result.Buffer.size());
        if (result.IsCompleted) break;
    }
}

void XAudio2AudioSource::ConsumeLoop(std::stop_token token) {
    const std::size_t align = format_.BlockAlign();
    while (!token.stop_requested()) {
        if (flushRequested_.exchange(false)) {
            DoFlush();
            continue;
        }
        platform::ReadResult result;
        if (!ReadPipe(token, result)) continue;
        if (flushRequested_) {
            // Ends the read without consuming anything, so that DoFlush can take the same bytes on
            // the next pass.
            reader_->AdvanceTo(0, 0);
            continue;
        }
        auto data = result.Buffer;
        // Completion counts only once the data is used up; a last read that still carries bytes is
        // queued first.
        if (data.empty() && result.IsCompleted) {
            reader_->AdvanceTo(0);
            reader_->CompleteReader();
            return;
        }
        // Reset before looking at the queue, so a buffer that ends meanwhile still wakes the wait below.
        bufferFree_.Reset();
        std::size_t offset = 0;
        while (data.size() - offset >= align && voice_->GetState().BuffersQueued < bufferCount_) {
            // Only whole frames: a buffer never splits a frame between two submissions.
            std::size_t n = std::min(data.size() - offset, bufferSize_) / align * align;
            if (n == 0) break;
            std::byte* target = block_.get() + ringIndex_ * bufferSize_;
            {
                std::lock_guard lock(bufferMutex_);
                std::memcpy(target, data.data() + offset, n);
                lengths_[ringIndex_] = n;
            }
            // The slot's address doubles as the context that OnBufferStart gets back.
            voice_->SubmitBuffer({target, n}, target);
            offset += n;
            ringIndex_ = (ringIndex_ + 1) % bufferCount_;
        }
        bool queueFull = data.size() - offset >= align;
        // A partial frame at the very end can never play.
        if (!queueFull && result.IsCompleted) offset = data.size();
        // With the queue full, the rest stays unexamined so the next read can return it at once.
        // Otherwise all is marked examined, and a leftover partial frame waits for more bytes.
        reader_->AdvanceTo(offset, queueFull ? offset : data.size());
        // Wait for a free buffer only when data is left over; with everything queued, read on so the voice never
        // runs dry between a buffer's end and the next submission.
        if (queueFull) bufferFree_.Wait(token);
    }
}

void XAudio2AudioSource::Pause() {
    if (voice_) voice_->Stop();
}

void XAudio2AudioSource::Resume() {
    if (voice_) voice_->Start();
}

// The flag is set before the wake-up, while ReadPipe arms its wake-up before testing the flag, so
// a request is seen in either order. The flush itself happens later, on the loop.
void XAudio2AudioSource::FlushBuffers() {
    if (!started_) return;
    flushRequested_ = true;
    bufferFree_.Set();
    WakeRead();
}

platform::Task<void> XAudio2AudioSource::StopAsync() {
    if (!started_ || !voice_) return platform::Task<void>::FromResult();
    voice_->Stop();
    loop_.request_stop();
    flushRequested_ = true;
    bufferFree_.Set();
    WakeRead();
    // Joined before the final flush, as a running loop could still submit a buffer after it. All
    // this blocks the caller; the returned task is already complete.
    if (loop_.joinable()) loop_.join();
    voice_->FlushSourceBuffers();
    return platform::Task<void>::FromResult();
}

std::vector<std::int16_t> XAudio2AudioSource::GetCurrentBuffer() const {
    const std::byte* playing = playing_.load();
    if (!playing) return {};
    // The context pointer comes back from the voice engine: check it lies on a buffer of ours before using it.
    auto base = reinterpret_cast<std::uintptr_t>(block_.get());
    auto address = reinterpret_cast<std::uintptr_t>(playing);
    if (address < base) return {};
    std::size_t offset = address - base;
    // With 4096-byte buffers, offset 8192 is slot 2; an offset inside a slot or past the last one
    // gives an empty result.
    if (offset % bufferSize_ != 0 || offset / bufferSize_ >= bufferCount_) return {};
    std::size_t index = offset / bufferSize_;
    std::lock_guard lock(bufferMutex_);
    std::size_t count = lengths_[index] / sizeof(std::int16_t);
    std::vector<std::int16_t> samples(count);
    std::memcpy(samples.data(), playing, count * sizeof(std::int16_t));
    return samples;
}

void XAudio2AudioSource::Dispose() {
    if (!voice_) return;
    StopAsync();
    // The loop is joined by now, so nothing else submits to the voice. A null voice_ marks the
    // source as disposed and makes a second call return early.
    voice_.reset();
    started_ = false;
    playing_ = nullptr;
}

void XAudio2AudioSource::OnBufferStart(void* context) { playing_ = static_cast<std::byte*>(context); }

void XAudio2AudioSource::OnBufferEnd(void*) {
    playing_ = nullptr;
    bufferFree_.Set();
}

} // namespace kv::media
