// Carries decoded video frames from a media stream's video task to the video item: each frame's Y, Cb and Cr planes
// go straight into layers of staging array textures (a ring of 48 slots), and the frame that is due is copied on
// the GPU into small sampled textures that the video shaders read.
#pragma once

#include "media/VideoDevice.h"
#include "media/VideoFrameInfo.h"
#include "platform/async/ManualResetEvent.h"
#include "platform/async/Task.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace kv::media {

// One plane of a decoded frame: `Height` rows of `Width` bytes, `Stride` bytes apart (negative for bottom-up frames).
struct VideoPlane {
    const std::uint8_t* Data = nullptr;
    std::ptrdiff_t Stride = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};

struct VideoFramePlanes {
    VideoPlane Y, Cb, Cr;
    VideoFrameInfo Info;
};

struct YCbCrTextures {
    VideoTexture* LumaStaging = nullptr;
    VideoTexture* ChromaStaging = nullptr;
    VideoTexture* Luma = nullptr;
    VideoTexture* Chroma = nullptr;
};

struct PeekedVideoFrame {
    VideoFrameInfo Info;
    std::uint32_t Slot = 0;
};

class YCbCrBuffer {
public:
    static constexpr std::uint32_t RingSize = 48;
    // Larger frames are refused rather than allocated: the size comes from the media file.
    static constexpr std::uint32_t MaxDimension = 4096;

    YCbCrBuffer(VideoDevice& device, std::uint32_t width, std::uint32_t height);
    ~YCbCrBuffer();
    YCbCrBuffer(const YCbCrBuffer&) = delete;
    YCbCrBuffer& operator=(const YCbCrBuffer&) = delete;

    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    // Half the frame size rounded down, at least 1.
    std::uint32_t ChromaWidth() const { return chromaWidth_; }
    std::uint32_t ChromaHeight() const { return chromaHeight_; }

    // Writer side (the video task). Waits on the calling thread until a slot is free, then writes; the returned task
    // has completed. OperationCanceledException when `token` stops first.
    platform::Task<void> WriteFrameAsync(const VideoFramePlanes& frame, const std::stop_token& token = {});
    // False when the ring is full.
    bool TryWriteFrame(const VideoFramePlanes& frame);

    // Reader side (the game thread).
    std::optional<PeekedVideoFrame> TryPeekFrame() const;
    void AdvanceFrame();
    // Drops the oldest frame like AdvanceFrame but keeps its slot from the writer until ReleaseHeldFrame: a copy
    // of it recorded for the GPU may not have run yet.
    void AdvanceAndHoldFrame();
    // Gives the oldest held slot back to the writer; nothing when none is held.
    void ReleaseHeldFrame();
    std::uint32_t HeldCount() const;
    // Records the copies of the oldest frame into the sampled textures; nothing when the ring is empty.
    void CopyCurrentFrame(platform::CommandList& commands);
    YCbCrTextures GetTextures() const;
    std::uint32_t Count() const;

    void Clear();
    void Dispose();

private:
    void WritePlane(VideoTexture& staging, std::uint32_t layer, const VideoPlane& plane, std::uint32_t width,
                    std::uint32_t height);
    void ThrowIfDisposed() const;

    VideoDevice& device_;
    std::uint32_t width_, height_, chromaWidth_, chromaHeight_;
    std::unique_ptr<VideoTexture> lumaStaging_, chromaStaging_, luma_, chroma_;
    std::array<VideoFrameInfo, RingSize> infos_{};

    std::mutex writeMutex_; // one frame copy at a time; Clear waits for it
    mutable std::mutex mutex_;
    std::uint32_t readIndex_ = 0;
    std::uint32_t writeIndex_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t held_ = 0; // slots just before the read index, still read by pending copies
    bool disposed_ = false;
    platform::ManualResetEvent space_{true};
};

} // namespace kv::media
