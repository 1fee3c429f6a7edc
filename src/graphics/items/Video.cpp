#include "graphics/items/Video.h"

#include "common/ThrowHelper.h"
#include "graphics/DrawBatch.h"
#include "graphics/RenderContext.h"
#include "media/GpuVideoDevice.h"

#include <array>
#include <chrono>
#include <thread>
#include <bit>
#include <cstring>

namespace kv::graphics {

Video::Video(engine::EntityId id, engine::Entity* parent, std::int32_t priority, RenderContext& render,
             media::AudioContext* audio, std::unique_ptr<platform::Stream> stream, bool alpha, const Clock& clock)
    : RenderItem2D(std::move(id), parent, priority), alpha_(alpha), render_(&render),
      videoDevice_(std::make_unique<media::GpuVideoDevice>(render.Device())),
      source_(audio ? audio->RentAudioSource() : media::PooledAudioSource{}),
      stream_(std::make_unique<media::MediaStream>(std::move(stream), videoDevice_.get(), source_.Source(),
                                                   audio ? audio->Device().AudioParameters() : media::AudioParameters{},
                                                   clock)) {
    Color = Vector4{1, 1, 1, 1};
}

Video::~Video() { Dispose(); }

bool Video::IsIdle() const { return !stream_ || !stream_->IsPlaying(); }

void Video::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    RenderItem2D::Dispose();
    if (stream_) {
        if (media::YCbCrBuffer* buffer = stream_->Buffer()) {
            const media::YCbCrTextures textures = buffer->GetTextures();
            if (textures.Luma) render_->ForgetResource(media::GpuVideoDevice::Native(*textures.Luma));
            if (textures.Chroma) render_->ForgetResource(media::GpuVideoDevice::Native(*textures.Chroma));
        }
        // Synchronous: its tasks have ended and the source is stopped when it returns.
        stream_->Dispose();
    }
    inFlight_.clear();
    source_.Dispose();
}

void Video::ReleaseCompletedCopies() {
    media::YCbCrBuffer* buffer = stream_ ? stream_->Buffer() : nullptr;
    while (!inFlight_.empty() && inFlight_.front()->Signaled()) {
        inFlight_.pop_front();
        if (buffer) buffer->ReleaseHeldFrame();
    }
}

void Video::Update(RenderContext* render, float frameMilliseconds, bool assetsReady) {
    RenderItem2D::Update(render, frameMilliseconds, assetsReady);
    if (disposed_ || !stream_ || !stream_->Buffer()) return;
    ReleaseCompletedCopies();
    // A frame taken last tick but never drawn (hidden, erased, off screen) is dropped without a copy.
    if (frameDue_) {
        frameDue_ = false;
        if (stream_->Buffer()->Count() > 0) stream_->Buffer()->AdvanceFrame();
    }
    if (!firstFrameAwaited_ && stream_->IsPlaying()) {
        // A movie's first picture shows in the frame that starts it, as a game's frames never outrun a decoder that
        // is still opening its file: wait for it once, briefly.
        firstFrameAwaited_ = true;
        const auto deadline = std::chrono::steady_clock::now() + FirstFrameWait;
        while (stream_->Buffer()->Count() == 0 && stream_->IsPlaying() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (stream_->TryGetNextFrame()) frameDue_ = true;
}

SizeF Video::GetSize(RenderContext*) const {
    const auto [width, height] = stream_->VideoResolution();
    return {static_cast<float>(width), static_cast<float>(alpha_ ? height / 2 : height)};
}

void Video::CopyDueFrame(RenderContext& render) {
    media::YCbCrBuffer& buffer = *stream_->Buffer();
    frameDue_ = false;
    frameShown_ = true;
    std::shared_ptr<platform::Fence> fence = render.Factory().CreateFence(false);
    platform::CommandList& commands = render.RentCommandList();
    try {
        commands.Begin();
        buffer.CopyCurrentFrame(commands);
        commands.End();
        render.SubmitPooledCommands(commands, fence);
    } catch (...) {
        if (commands.IsRecording()) {
            commands.End();
            render.CommandListPool().Return(commands);
        }
        // The frame was taken all the same; nothing was submitted, so its slot is free at once.
        if (buffer.Count() > 0) buffer.AdvanceFrame();
        throw;
    }
    // The slot stays the ring's until the copy has run.
    buffer.AdvanceAndHoldFrame();
    inFlight_.push_back(std::move(fence));
    ReleaseCompletedCopies();
}

void Video::RenderCore(RenderContext& render, DrawBatch& batch) {
    if (disposed_ || !stream_ || !stream_->Buffer()) return;
    // A movie that has ended leaves no last frame on screen.
    if (!stream_->IsPlaying()) return;
    if (frameDue_) CopyDueFrame(render);
    if (!frameShown_) return;

    VideoShaderResources& shaders = render.Shaders().Video();
    if (static_cast<std::uint8_t>(BlendMode) > static_cast<std::uint8_t>(graphics::BlendMode::Multiplicative))
        ThrowHelper::UnexpectedValue(BlendMode);
    platform::Pipeline& pipeline = shaders.GetPipeline(BlendMode);

    // The flag buffer is shared by every video: the flush keeps the previous video's draw with its own value.
    batch.Flush();
    const float one = alpha_ ? 1.0f : 0.0f;
    const std::array<std::uint32_t, 4> flag{std::bit_cast<std::uint32_t>(one), std::bit_cast<std::uint32_t>(one),
                                            std::bit_cast<std::uint32_t>(one), std::bit_cast<std::uint32_t>(one)};
    batch.Commands()->UpdateBuffer(shaders.EnableAlpha().Buffer(), 0, std::as_bytes(std::span(flag)));

    const media::YCbCrTextures textures = stream_->Buffer()->GetTextures();
    ResourceBindings viewProjection;
    viewProjection.Layout = &render.ViewProjectionLayout();
    viewProjection.Resources[0] = &batch.Target()->ViewProjection().Buffer();
    ResourceBindings video;
    video.Layout = &shaders.Layout();
    video.Resources[0] = &media::GpuVideoDevice::Native(*textures.Luma);
    video.Resources[1] = &media::GpuVideoDevice::Native(*textures.Chroma);
    video.Resources[2] = &render.Device().LinearSampler();
    video.Resources[3] = &shaders.EnableAlpha().Buffer();
    batch.PushMesh(Vertices(), pipeline, {viewProjection, video, std::nullopt, std::nullopt});
}

} // namespace kv::graphics
