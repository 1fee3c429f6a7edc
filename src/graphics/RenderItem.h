// The base of entities that draw themselves: drawing order, transform, colour and the hidden flag.
#pragma once

#include "common/Vector.h"
#include "engine/entities/Entity.h"
#include "graphics/Transform.h"

#include <compare>
#include <cstdint>

namespace kv::graphics {

// Priority ascending, then creation order; ids are unique, so two keys of different items never tie.
struct RenderItemKey {
    std::int32_t Priority = 0;
    std::int32_t Id = 0;
    friend auto operator<=>(const RenderItemKey&, const RenderItemKey&) = default;
};

class RenderItem : public engine::Entity {
public:
    // The next creation-order id; starts at 0 for the process.
    static std::int32_t NextId() { return nextId_; }
    // A restored item keeps its saved id; later items are numbered after it.
    static void RaiseNextId(std::int32_t restoredId) {
        if (nextId_ <= restoredId) nextId_ = restoredId + 1;
    }

    const RenderItemKey& Key() const { return key_; }
    bool operator<(const RenderItem& other) const { return key_ < other.key_; }

    Transform ItemTransform;
    Vector4 Color{1, 1, 1, 1};
    std::uint8_t Hidden = 0;

protected:
    RenderItem(engine::EntityId id, engine::Entity* parent, std::int32_t priority)
        : Entity(std::move(id), parent), key_{priority, nextId_++} {}
    RenderItem(engine::EntityId id, engine::Entity* parent, RenderItemKey key) : Entity(std::move(id), parent), key_(key) {
        RaiseNextId(key.Id);
    }

private:
    static inline std::int32_t nextId_ = 0;
    RenderItemKey key_;
};

} // namespace kv::graphics
