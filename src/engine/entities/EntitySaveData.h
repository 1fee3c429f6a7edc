// The saved common part of every entity.
#pragma once

#include "engine/entities/EntityId.h"

#include <array>

namespace kv::engine {

struct EntitySaveData {
    bool IsEnabled = false; // the entity's World record was in the Active bucket
    bool IsLocked = false;
    EntityId Id;
    EntityId Parent;
    std::array<EntityId, 4> FocusData; // left, up, right, down
    friend bool operator==(const EntitySaveData&, const EntitySaveData&) = default;
};

} // namespace kv::engine
