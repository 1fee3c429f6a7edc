// The services of later layers that the frame tick drives: the renderer, texture loads, saved games and the voice.
// Each slot may stay empty until its layer exists; the tick then does what the empty service implies.
#pragma once

#include "common/FrameStamp.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kv::graphics {
class RenderItem;
class RenderTexture;
}
namespace kv::platform {
class Stream;
}

namespace kv::engine {

class GameContext;
class GameProcess;

enum class FrameTarget : std::uint8_t { Main, Capture };

// The render context's frame operations and the render items' per-frame steps.
class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    // `clear` false keeps what the target holds (the first frame of a system script draws over the game).
    virtual void BeginFrame(const FrameStamp& stamp, FrameTarget target, bool clear) = 0;
    virtual void EndFrame() = 0;
    // Update, prepare and lay out each item, one item at a time: the sorted ones, then the unsorted ones.
    virtual void PrepareItems(std::span<graphics::RenderItem* const> sorted,
                              std::span<graphics::RenderItem* const> unsorted, float deltaMilliseconds,
                              bool assetsReady) = 0;
    virtual void LayoutItems(std::span<graphics::RenderItem* const> items) = 0;
    virtual void ResolveGlyphs() = 0;
    virtual void RenderItems(std::span<graphics::RenderItem* const> sorted) = 0;
    // Copies the capture target's colour texture into the texture and submits the copy.
    virtual void CopyCaptureTo(graphics::RenderTexture& texture) = 0;
    // Presents the main swapchain.
    virtual void Present() = 0;
    // True when the frame ended last would show what the screen already shows: it was not drawn, and Present
    // does nothing.
    virtual bool FrameSkipped() const { return false; }
};

// The content manager's collection of finished texture loads.
class AssetLoads {
public:
    virtual ~AssetLoads() = default;
    // True when no load is pending after collecting the finished ones.
    virtual bool ResolveAssets() = 0;
};

// The save manager as the deferred operations use it.
class SavedGames {
public:
    virtual ~SavedGames() = default;
    virtual std::filesystem::path SaveFolder() const = 0;
    virtual void Save(GameContext& context, std::uint32_t slot) = 0;
    // The restored main process.
    virtual std::shared_ptr<GameProcess> Load(GameContext& context, std::uint32_t slot) = 0;
};

// A playing voice.
class VoiceStream {
public:
    virtual ~VoiceStream() = default;
    virtual void Start() = 0;
    // Returns once the stream no longer touches the voice source, so a newer voice on it is never stopped.
    virtual void Dispose() = 0;
    // The 16-bit samples of the buffer its source is playing now; empty when none plays.
    virtual std::vector<std::int16_t> CurrentSamples() const { return {}; }
    // Still decoding or sounding; auto mode waits for it.
    virtual bool IsPlaying() const { return false; }
};

// The content stream of a voice file and the media stream over the audio context's voice source.
class VoiceOutput {
public:
    virtual ~VoiceOutput() = default;
    // Null when the content does not exist.
    virtual std::unique_ptr<platform::Stream> OpenContent(const std::string& contentPath) = 0;
    virtual void SetVoiceVolume(float volume) = 0;
    virtual std::shared_ptr<VoiceStream> CreateVoice(std::unique_ptr<platform::Stream> content) = 0;
};

// Called by the main loop around each frame: a tool on a manual clock advances it, feeds input and takes captures here.
class FrameHooks {
public:
    virtual ~FrameHooks() = default;
    // Before the frame clock is read for the frame `frameId`.
    virtual void BeforeFrame(GameContext& context, std::int64_t frameId) = 0;
    // After the frame's tick; `presented` is false when the tick ended early (an exit) and showed nothing.
    virtual void AfterFrame(GameContext& context, std::int64_t frameId, bool presented) = 0;
};

struct LoopServices {
    FrameRenderer* Renderer = nullptr; // none: each frame is the cleared swapchain
    AssetLoads* Assets = nullptr;      // none: the content manager's loads, or always ready without one
    SavedGames* Saves = nullptr;
    VoiceOutput* Voices = nullptr;
};

} // namespace kv::engine
