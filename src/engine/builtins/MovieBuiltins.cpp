// The movie built-in: a video item over a content file, started at once.
#include "engine/builtins/Builtins.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "engine/host/GameContext.h"
#include "graphics/RenderContext.h"
#include "graphics/items/Video.h"

namespace kv::engine {

namespace {

constexpr std::int32_t WarningLevel = 3;

} // namespace

void Builtins::CreateMovie(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                           script::KvCoordinate y, bool loop, bool alpha, const std::string& file) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    content::ContentManager* content = context_.Content();
    media::AudioContext* audio = context_.Audio();
    graphics::RenderContext* render = context_.Render();
    // Without a sound device the movie still shows, silently.
    if (!content || !render) return;
    // The content manager refuses names that would leave the content folder.
    std::unique_ptr<platform::Stream> stream = content->TryOpenStream(file);
    if (!stream) return;
    std::unique_ptr<graphics::Video> video;
    try {
        video = std::make_unique<graphics::Video>(target->Id, target->Parent, priority, *render, audio,
                                                  std::move(stream), alpha, context_.FrameClock().Source());
    } catch (const NotSupportedException& e) {
        // A frame size the renderer will not hold: the movie cannot be opened.
        context_.GameLogger().Log("The movie '" + file + "' cannot be played: " + e.what(), WarningLevel, 0);
        return;
    }
    // Nothing to show: an audio-only file creates nothing, like a missing one.
    if (!video->Stream().HasVideo()) {
        context_.GameLogger().Log("The movie '" + file + "' has no video stream; nothing is created.", WarningLevel, 0);
        return;
    }
    World& world = ActiveWorld();
    graphics::Video& added = *world.Add(std::move(video), world.RenderItems(), true);
    added.ItemTransform.Position = added.ResolvePosition(render, x, y);
    added.Stream().SetLoop(loop);
    added.Stream().Start();
}

} // namespace kv::engine
