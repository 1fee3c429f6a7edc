// The base of entities that draw themselves: drawing order, transform, colour, the hidden flag, and the fade and
// rotate animations.
#pragma once

#include "common/Vector.h"
#include "engine/animations/PropertyAnimations.h"
#include "engine/entities/Entity.h"
#include "engine/process/GameProcess.h"
#include "graphics/ItemAnimations.h"
#include "graphics/RenderItemKey.h"
#include "graphics/RenderItemSaveData.h"
#include "graphics/Transform.h"

#include <cstdint>
#include <memory>

namespace kv::engine {
class GameContext;
}

namespace kv::graphics {

class DrawBatch;
class RenderContext;

// The kinds the animation waits ask about.
enum class AnimationKind : int { Move = 0, Zoom = 1, Rotate = 2, BezierMove = 3, Transition = 4, Fade = 5 };

class RenderItem : public engine::Entity, public ItemAnimations, public engine::AnimationStatus {
public:
    // The next creation-order id; starts at 0 for the process.
    static std::int32_t NextId() { return nextId_; }
    // A restored item keeps its saved id; later items are numbered after it.
    static void RaiseNextId(std::int32_t restoredId) {
        if (nextId_ <= restoredId) nextId_ = restoredId + 1;
    }

    const RenderItemKey& Key() const { return key_; }
    int CompareTo(const RenderItem& other) const { return key_ < other.key_ ? -1 : (other.key_ < key_ ? 1 : 0); }
    bool operator<(const RenderItem& other) const { return key_ < other.key_; }

    // 0: requests stay on the item; otherwise they pass on to its render item children.
    virtual int AnimationPropagation() const { return 1; }
    // `kind` is an AnimationKind.
    bool IsAnimationActive(int kind) const override;

    // The frame's steps, in this order, for every item.
    virtual void Update(RenderContext* render, float frameMilliseconds, bool assetsReady);
    virtual void Prepare(engine::GameContext*) {}
    virtual void Layout(RenderContext&) {}
    virtual void Render(RenderContext&, DrawBatch&) {}

    // The animation requests; 2D items add move, zoom and Bézier move.
    void Fade(float opacity, script::TimeSpan duration, script::KvEaseFunction easing) override;
    void Rotate(script::KvDeltaNumber x, script::KvDeltaNumber y, script::KvDeltaNumber z, script::TimeSpan duration,
                script::KvEaseFunction easing) override;
    void Move(RenderContext*, script::KvCoordinate, script::KvCoordinate, script::TimeSpan, script::KvEaseFunction) override {}
    void Zoom(Vector3, script::TimeSpan, script::KvEaseFunction) override {}
    void BezierMove(RenderContext*, const script::CompositeBezier&, script::TimeSpan, script::KvEaseFunction) override {}

    // The common record of a render item's save; `world` holds the entity.
    virtual RenderItemSaveData ToSaveData(const engine::World& world) const;

    const engine::OpacityAnimation* FadeAnimation() const { return fade_.get(); }
    const engine::RotateAnimation* RotationAnimation() const { return rotation_.get(); }

    Transform ItemTransform;
    Vector4 Color{1, 1, 1, 1};
    std::uint8_t Hidden = 0; // set while the item is a hidden state of a choice; draws nothing then

protected:
    RenderItem(engine::EntityId id, engine::Entity* parent, std::int32_t priority)
        : Entity(std::move(id), parent), key_{priority, nextId_++} {}
    RenderItem(engine::EntityId id, engine::Entity* parent, RenderItemKey key) : Entity(std::move(id), parent), key_(key) {
        RaiseNextId(key.Id);
    }
    // Rebuilt from a save: key, transform, colour, lock, and the saved fade and rotation restarted.
    RenderItem(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& data);

    virtual void RenderCore(RenderContext&, DrawBatch&) {}

    // Updates the animation in the slot; one that no longer runs is dropped.
    template <typename A>
    static void AdvanceAnimation(std::unique_ptr<A>& slot, float frameMilliseconds) {
        if (slot && !slot->Update(frameMilliseconds)) slot.reset();
    }
    static double Milliseconds(script::TimeSpan duration) { return duration.TotalMilliseconds(); }

private:
    static inline std::int32_t nextId_ = 0;
    std::unique_ptr<engine::RotateAnimation> rotation_;
    std::unique_ptr<engine::OpacityAnimation> fade_;
    RenderItemKey key_;
};

} // namespace kv::graphics
