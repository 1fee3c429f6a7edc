// The saved common part of every entity.
#pragma once

#include "engine/entities/EntityId.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <array>

namespace kv::engine {

// [Context, Path or nil]. A read path goes through entity path parsing (a wildcard or an alias below the root ends
// the load); the id keeps its name start, so a loaded state child is still one.
void WriteEntityId(platform::MsgPackWriter& w, const EntityId& id);
EntityId ReadEntityId(platform::MsgPackReader& r);

// Written as [Id, Parent, IsEnabled, IsLocked, FocusData].
struct EntitySaveData {
    bool IsEnabled = false; // the entity's World record was in the Active bucket
    bool IsLocked = false;
    EntityId Id;
    EntityId Parent;
    std::array<EntityId, 4> FocusData; // left, up, right, down
    void Write(platform::MsgPackWriter& w) const;
    static EntitySaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const EntitySaveData&, const EntitySaveData&) = default;
};

} // namespace kv::engine
