// The flat render item that shows a movie: its media stream decodes into the frame ring, the frame that is due is
// copied on the GPU into the ring's sampled textures, and the quad is drawn through the video shaders.
#pragma once

#include <chrono>

#include "common/Clock.h"
#include "graphics/RenderItem2D.h"
#include "media/AudioContext.h"
#include "media/GpuVideoDevice.h"
#include "media/MediaStream.h"
#include "platform/fs/Stream.h"

#include <deque>
#include <memory>

namespace kv::platform {
class Fence;
}

namespace kv::graphics {

class Video final : public RenderItem2D {
public:
    // Rents an audio source and opens the stream (not started). A file that does not open or decode throws, and
    // the rented source is back in the pool by then. Without an audio context the movie plays silently.
    Video(engine::EntityId id, engine::Entity* parent, std::int32_t priority, RenderContext& render,
          media::AudioContext* audio, std::unique_ptr<platform::Stream> stream, bool alpha,
          const Clock& clock = SystemClock::Instance());
    ~Video() override;

    engine::EntityKind Kind() const override { return engine::EntityKind::Video; }
    // Idle once the movie has stopped playing; a looping movie never is.
    bool IsIdle() const override;
    // The stream first (its last step stops the source), then the source goes back to the pool.
    void Dispose() override;
    // Animations, then the frame that is due is taken from the ring even when the item is not drawn, so a hidden
    // movie keeps its time and ends.
    void Update(RenderContext* render, float frameMilliseconds, bool assetsReady) override;
    // The frame size; with the alpha layout, half the frame height.
    SizeF GetSize(RenderContext* render) const override;

    media::MediaStream& Stream() const { return *stream_; }
    bool HasAlpha() const { return alpha_; }
    bool FrameShown() const { return frameShown_; }
    // Ring slots still held for copies the GPU may not have run yet.
    std::size_t CopiesInFlight() const { return inFlight_.size(); }

protected:
    void RenderCore(RenderContext& render, DrawBatch& batch) override;

private:
    void ReleaseCompletedCopies();
    void CopyDueFrame(RenderContext& render);

    bool alpha_;
    bool frameShown_ = false;
    bool firstFrameAwaited_ = false;
    static constexpr std::chrono::milliseconds FirstFrameWait{250};
    bool frameDue_ = false; // a frame was taken in Update and waits for its copy at the next draw
    bool disposed_ = false;
    RenderContext* render_;
    // Declared before the stream, which keeps textures of it; the source too, so a stream that fails to open
    // gives it back to the pool.
    std::unique_ptr<media::GpuVideoDevice> videoDevice_;
    media::PooledAudioSource source_;
    std::unique_ptr<media::MediaStream> stream_;
    // One fence per copy submitted, oldest first; each holds one ring slot.
    std::deque<std::shared_ptr<platform::Fence>> inFlight_;
};

} // namespace kv::graphics
