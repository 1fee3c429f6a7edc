// The textured quad that scripts create from a colour, an image, a captured screen or another entity's picture; it
// draws through the quad shader (and the nearest alpha mask above it), or through the transition shader while a
// masked transition runs.
#pragma once

#include "content/AssetRef.h"
#include "content/Texture.h"
#include "engine/animations/TransitionAnimation.h"
#include "graphics/ItemAnimations.h"
#include "graphics/RenderItem2D.h"
#include "graphics/items/SpriteTexture.h"

#include <memory>
#include <optional>

namespace kv::content {
class ContentManager;
}
namespace kv::engine {
class GameSavingContext;
struct GameLoadingContext;
}

namespace kv::graphics {

// A transition's mask: one reference to the mask image in the content cache.
class ContentTransitionMask final : public engine::TransitionMask {
public:
    explicit ContentTransitionMask(content::AssetRef<content::Texture> asset) : asset_(std::move(asset)) {}
    const content::AssetRef<content::Texture>& Asset() const { return asset_; }

private:
    content::AssetRef<content::Texture> asset_;
};

// Masks of restored transitions, requested again from the content manager (which keeps paths inside the content).
class ContentTransitionMasks final : public engine::TransitionMaskSource {
public:
    explicit ContentTransitionMasks(content::ContentManager* content) : content_(content) {}
    std::unique_ptr<engine::TransitionMask> RequestMask(const std::string& path) override;

private:
    content::ContentManager* content_;
};

// [RenderItemSaveData, SpriteTextureSaveData, TransitionAnimationSaveData or nil].
struct SpriteSaveData {
    RenderItemSaveData Item;
    SpriteTextureSaveData Texture;
    std::optional<engine::TransitionAnimationSaveData> Transition;

    void Write(platform::MsgPackWriter& w) const;
    static SpriteSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const SpriteSaveData&, const SpriteSaveData&) = default;
};

class Sprite final : public RenderItem2D, public ItemTransition {
public:
    Sprite(engine::EntityId id, engine::Entity* parent, std::int32_t priority, SpriteTexture texture);
    // Rebuilt from a save. A saved transition whose mask the content no longer has is dropped and the sprite takes
    // the transition's end alpha.
    static std::unique_ptr<Sprite> FromSaveData(engine::EntityId id, engine::Entity* parent, const SpriteSaveData& data,
                                                engine::GameLoadingContext& loading);

    engine::EntityKind Kind() const override { return engine::EntityKind::Sprite; }
    bool IsIdle() const override;
    void Dispose() override;
    bool IsAnimationActive(int kind) const override;
    void Update(RenderContext* render, float frameMilliseconds, bool assetsReady) override;
    void Render(RenderContext& render, DrawBatch& batch) override;
    bool UsesOffscreenTarget() const override { return offscreen_; }
    SizeF GetSize(RenderContext* render) const override { return texture_.GetSize(render); }
    std::array<Vector2, 2> GetUvRect() const override { return texture_.GetUvRect(); }

    // The values are thousandths of the fade amount: from `start` to `end`; the third is not used.
    void StartTransition(script::TimeSpan duration, std::int32_t start, std::int32_t end, std::int32_t unused,
                         script::KvEaseFunction easing, content::AssetRef<content::Texture> mask) override;
    void StartTransition(std::unique_ptr<engine::TransitionAnimation> transition);

    SpriteSaveData ToSaveData(engine::GameSavingContext& saving) const;

    const SpriteTexture& Texture() const { return texture_; }
    const engine::TransitionAnimation* Transition() const { return TransitionRuns() ? transition_.get() : nullptr; }

protected:
    void RenderCore(RenderContext& render, DrawBatch& batch) override;

private:
    Sprite(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& data, SpriteTexture texture);
    bool DecideOffscreen() const;
    // The transition's mask, or none; a failed mask ends the transition at its end alpha.
    std::optional<AssetTexture> TransitionMaskTexture();
    void EndTransition();
    // Drops the transition and its mask reference; only between frames, never after a draw of this frame used it.
    void DropTransition(RenderContext* render);
    bool TransitionRuns() const { return transition_ && !transitionDrawnOut_; }
    void RenderTransition(RenderContext& render, DrawBatch& batch, platform::Texture& input, platform::Texture& mask,
                          float fadeAmount);

    bool offscreen_ = false;
    bool opaquePass_ = false; // the offscreen pass of a transition draws at alpha 1; the fade amount governs
    bool transitionDrawnOut_ = false; // its last frame is drawn; it is dropped at the next update
    RenderContext* render_ = nullptr;  // the context of the last update, which disposal tells of a dropped mask
    std::unique_ptr<engine::TransitionAnimation> transition_;
    SpriteTexture texture_;
};

} // namespace kv::graphics
