/*
 * Moves decoded planes through a ring of staging slots guarded by two mutexes. A write claims the
 * slot at writeIndex_, fills it with writeMutex_ but not mutex_ held, and publishes it by raising
 * count_. The reader peeks at readIndex_, records the copy into the sampled textures, then
 * advances. Slots neither queued (count_) nor held (held_) are free, and space_ wakes a writer
 * that found none. Where both mutexes are needed, writeMutex_ is taken first; the opposite order
 * could deadlock.
 */
#include "media/YCbCrBuffer.h"

#include "common/Errors.h"

#include <algorithm>
#include <cstring>

namespace kv::media {

YCbCrBuffer::YCbCrBuffer(VideoDevice& device, std::uint32_t width, std::uint32_t height) : device_(device) {
    if (width == 0 || width > MaxDimension) throw ArgumentOutOfRangeException("width");
    if (height == 0 || height > MaxDimension) throw ArgumentOutOfRangeException("height");
    width_ = width;
    height_ = height;
    // A one-pixel side still needs a texture one texel wide.
    chromaWidth_ = std::max(1u, width / 2);
    chromaHeight_ = std::max(1u, height / 2);
    lumaStaging_ = device.CreateTexture(width_, height_, RingSize, VideoTextureUsage::Staging);
    // Two chroma layers per slot, Cb then Cr: slot 47 owns layers 94 and 95 of 96.
    chromaStaging_ = device.CreateTexture(chromaWidth_, chromaHeight_, RingSize * 2, VideoTextureUsage::Staging);
    luma_ = device.CreateTexture(width_, height_, 1, VideoTextureUsage::Sampled);
    chroma_ = device.CreateTexture(chromaWidth_, chromaHeight_, 2, VideoTextureUsage::Sampled);
}

YCbCrBuffer::~YCbCrBuffer() { Dispose(); }

void YCbCrBuffer::ThrowIfDisposed() const {
    if (disposed_) throw InvalidOperationException("The video buffer has been disposed.");
}

// Tries before it waits, so a free slot is used even when `token` has already stopped. Waking up
// promises nothing, as another writer may take the slot first, hence the loop. After Dispose the
// next try throws, which ends it.
platform::Task<void> YCbCrBuffer::WriteFrameAsync(const VideoFramePlanes& frame, const std::stop_token& token) {
    while (!TryWriteFrame(frame)) space_.Wait(token);
    return platform::Task<void>::FromResult();
}

bool YCbCrBuffer::TryWriteFrame(const VideoFramePlanes& frame) {
    // Held for the whole write, so that a second writer cannot claim the same slot and Clear or
    // Dispose cannot reset the indices or destroy the textures midway.
    std::lock_guard write(writeMutex_);
    std::uint32_t slot;
    {
        std::lock_guard lock(mutex_);
        ThrowIfDisposed();
        // Held slots still count as used: with 45 frames queued and 3 held the ring is full,
        // though count_ alone would suggest room.
        if (count_ + held_ >= RingSize) {
            // Under the lock, so an advance cannot set the event between the test and the reset.
            space_.Reset();
            return false;
        }
        slot = writeIndex_;
    }
    // The slot is not visible to the reader until the count grows, so it is written without the lock.
    WritePlane(*lumaStaging_, slot, frame.Y, width_, height_);
    WritePlane(*chromaStaging_, slot * 2, frame.Cb, chromaWidth_, chromaHeight_);
    WritePlane(*chromaStaging_, slot * 2 + 1, frame.Cr, chromaWidth_, chromaHeight_);
    // Publishing comes last and under one lock, so the reader finds planes and info complete. If a
    // plane write throws, count_ and writeIndex_ have not moved and the next frame reuses the
    // slot.
    std::lock_guard lock(mutex_);
    infos_[slot] = frame.Info;
    writeIndex_ = (writeIndex_ + 1) % RingSize;
    ++count_;
    return true;
}

void YCbCrBuffer::WritePlane(VideoTexture& staging, std::uint32_t layer, const VideoPlane& plane, std::uint32_t width,
                             std::uint32_t height) {
    MappedLayer mapped = device_.MapForWriting(staging, layer);
    // Same size (or a chroma plane one sample wider, from an odd side): copy and crop. Twice the size or more (4:4:4
    // or 4:2:2 chroma): take every n-th sample. Missing rows or columns of a smaller frame are black.
    auto step = [](std::uint32_t source, std::uint32_t target) { return std::max(1u, source / target); };
    // Integer division picks the step: 1920 samples into 960 give 2; 961 into 960 give 1, and the
    // last sample is cropped.
    const std::uint32_t stepX = step(plane.Width, width);
    const std::uint32_t stepY = step(plane.Height, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = mapped.Data + static_cast<std::size_t>(y) * mapped.RowPitch;
        std::uint64_t sy = static_cast<std::uint64_t>(y) * stepY;
        if (!plane.Data || sy >= plane.Height) {
            std::memset(row, 0, width);
            continue;
        }
        // With a negative stride, Data must point at the row meant for y = 0, since later rows lie
        // at lower addresses.
        const std::uint8_t* source = plane.Data + static_cast<std::ptrdiff_t>(sy) * plane.Stride;
        // Rounded up because sample 0 counts: 5 samples at step 2 offer samples 0, 2 and 4, so 3
        // columns, which a target width of 2 caps at 2.
        std::uint32_t columns = std::min(width, (plane.Width + stepX - 1) / stepX);
        if (stepX == 1) {
            std::memcpy(row, source, columns);
        } else {
            for (std::uint32_t x = 0; x < columns; ++x) row[x] = source[static_cast<std::size_t>(x) * stepX];
        }
        if (columns < width) std::memset(row + columns, 0, width - columns);
    }
    device_.Unmap(staging, layer);
}

std::optional<PeekedVideoFrame> YCbCrBuffer::TryPeekFrame() const {
    std::lock_guard lock(mutex_);
    if (count_ == 0 || disposed_) return std::nullopt;
    return PeekedVideoFrame{infos_[readIndex_], readIndex_};
}

void YCbCrBuffer::AdvanceFrame() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) throw InvalidOperationException("The video buffer is empty.");
    readIndex_ = (readIndex_ + 1) % RingSize;
    --count_;
    space_.Set();
}

void YCbCrBuffer::AdvanceAndHoldFrame() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) throw InvalidOperationException("The video buffer is empty.");
    readIndex_ = (readIndex_ + 1) % RingSize;
    --count_;
    // The sum of count_ and held_ is unchanged, so no slot became free and space_ is not set.
    ++held_;
}

void YCbCrBuffer::ReleaseHeldFrame() {
    std::lock_guard lock(mutex_);
    if (held_ == 0) return;
    // Held slots end just before readIndex_, so lowering the count gives up the oldest: with
    // readIndex_ 5 and held_ 3, slots 2 to 4 are held, afterwards 3 and 4.
    --held_;
    space_.Set();
}

std::uint32_t YCbCrBuffer::HeldCount() const {
    std::lock_guard lock(mutex_);
    return held_;
}

// Call it before advancing past the frame, since readIndex_ names the next slot afterwards.
void YCbCrBuffer::CopyCurrentFrame(platform::CommandList& commands) {
    std::uint32_t slot;
    {
        std::lock_guard lock(mutex_);
        ThrowIfDisposed();
        if (count_ == 0) return;
        slot = readIndex_;
    }
    device_.CopyLayer(commands, *lumaStaging_, slot, *luma_, 0);
    device_.CopyLayer(commands, *chromaStaging_, slot * 2, *chroma_, 0);
    device_.CopyLayer(commands, *chromaStaging_, slot * 2 + 1, *chroma_, 1);
}

// The pointers do not own the textures and dangle after Dispose.
YCbCrTextures YCbCrBuffer::GetTextures() const {
    std::lock_guard lock(mutex_);
    ThrowIfDisposed();
    return YCbCrTextures{lumaStaging_.get(), chromaStaging_.get(), luma_.get(), chroma_.get()};
}

std::uint32_t YCbCrBuffer::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void YCbCrBuffer::Clear() {
    // Without this wait, a write in progress would publish its slot after the indices went back to
    // 0.
    std::lock_guard write(writeMutex_);
    std::lock_guard lock(mutex_);
    readIndex_ = writeIndex_ = count_ = held_ = 0;
    space_.Set();
}

void YCbCrBuffer::Dispose() {
    std::lock_guard write(writeMutex_);
    std::lock_guard lock(mutex_);
    if (disposed_) return;
    disposed_ = true;
    lumaStaging_.reset();
    chromaStaging_.reset();
    luma_.reset();
    chroma_.reset();
    // A writer waiting for space wakes and finds the buffer gone.
    space_.Set();
}

} // namespace kv::media
