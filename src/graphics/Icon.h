// A small looping animation drawn as one quad over an array texture with one layer per frame (the wait marker of
// dialogue). The frame index is an animated property, so the ordinary animation update drives it.
#pragma once

#include "common/Vector.h"
#include "engine/animations/PropertyAnimations.h"
#include "platform/gpu/GpuResources.h"

#include <cstdint>
#include <memory>

namespace kv::graphics {

class RenderContext;

class Icon {
public:
    static constexpr double FrameDurationMs = 120.0;

    // Steps the icon's frame through every layer, linearly, forever.
    class IconAnimation final : public engine::UIntAnimation {
    public:
        IconAnimation(Icon& icon, std::uint32_t layers);

    protected:
        std::uint32_t& GetPropertyRef() override { return icon_->Frame; }

    private:
        Icon* icon_;
    };

    // Takes a 2D array texture of at least one layer.
    explicit Icon(std::unique_ptr<platform::Texture> texture);
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;

    // Draws the current frame at its pixel size with its top-left corner at `position` (design-screen units),
    // always into the main batch.
    void Draw(RenderContext& context, Vector2 position);
    // Advances the animation by the frame time once per frame, however many items show the icon.
    void AdvanceOnce(std::int64_t frameId, float frameMilliseconds);
    // Back to the first frame, not completed.
    void Restart();
    // Releases the array texture; safe to call twice.
    void Dispose();

    platform::Texture* Texture() const { return texture_.get(); }
    engine::UIntAnimation& Animation() { return *animation_; }

    // The layer shown, written by the animation.
    std::uint32_t Frame = 0;

private:
    std::unique_ptr<platform::Texture> texture_;
    std::unique_ptr<IconAnimation> animation_;
    std::int64_t advancedFrame_ = -1;
    bool advancedOnce_ = false;
};

} // namespace kv::graphics
