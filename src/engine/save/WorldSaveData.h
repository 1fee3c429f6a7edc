// The saved form of a World: its aliases and one table of entity records per savable kind. Kinds that other layers
// build (images, colour sources and the render items) save and rebuild through hooks those layers register.
#pragma once

#include "engine/entities/EntityKind.h"
#include "engine/entities/EntitySaveData.h"
#include "engine/entities/VmThread.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kv::engine {

class Entity;
struct GameLoadingContext;
class GameSavingContext;

// Every entity record: its common part and its own MessagePack form.
class IEntitySaveData {
public:
    virtual ~IEntitySaveData() = default;
    virtual const EntitySaveData& Common() const = 0;
    virtual void Write(platform::MsgPackWriter& w) const = 0;
};

// A basic entity's record is its common record itself.
class BasicEntitySaveData final : public IEntitySaveData {
public:
    explicit BasicEntitySaveData(EntitySaveData common) : common_(std::move(common)) {}
    const EntitySaveData& Common() const override { return common_; }
    void Write(platform::MsgPackWriter& w) const override { common_.Write(w); }
    static std::unique_ptr<IEntitySaveData> Read(platform::MsgPackReader& r) {
        return std::make_unique<BasicEntitySaveData>(EntitySaveData::Read(r));
    }

private:
    EntitySaveData common_;
};

class VmThreadRecord final : public IEntitySaveData {
public:
    explicit VmThreadRecord(VmThreadSaveData data) : data_(std::move(data)) {}
    const EntitySaveData& Common() const override { return data_.Common; }
    void Write(platform::MsgPackWriter& w) const override { data_.Write(w); }
    const VmThreadSaveData& Data() const { return data_; }
    static std::unique_ptr<IEntitySaveData> Read(platform::MsgPackReader& r) {
        return std::make_unique<VmThreadRecord>(VmThreadSaveData::Read(r));
    }

private:
    VmThreadSaveData data_;
};

using EntitySaveTable = std::vector<std::unique_ptr<IEntitySaveData>>;

// How one kind that another layer builds is saved, read back and rebuilt.
struct EntityKindSaveHooks {
    // The entity's record; textures the entity needs are appended to the saving context.
    std::function<std::unique_ptr<IEntitySaveData>(const Entity&, GameSavingContext&)> Save;
    // One record of the kind's table; it must check everything the rebuild relies on.
    std::function<std::unique_ptr<IEntitySaveData>(platform::MsgPackReader&)> Read;
    // The entity with the record's id under `parent`.
    std::function<std::unique_ptr<Entity>(const IEntitySaveData&, Entity* parent, GameLoadingContext&)> Build;
};

// The hooks by entity kind. A kind without hooks is saved as an empty table; a save that holds records of such a
// kind cannot be read by this build.
class EntitySaveHooks {
public:
    void Register(EntityKind kind, EntityKindSaveHooks hooks) { hooks_.at(Index(kind)) = std::move(hooks); }
    const EntityKindSaveHooks* Find(EntityKind kind) const {
        const EntityKindSaveHooks& h = hooks_.at(Index(kind));
        return h.Save || h.Read || h.Build ? &h : nullptr;
    }

private:
    static std::size_t Index(EntityKind kind) { return static_cast<std::size_t>(kind); }
    std::array<EntityKindSaveHooks, 14> hooks_;
};

// Where an entity's record lies: its parent, the table's kind and the index in that table.
struct EntitySaveDataLocation {
    EntityId Parent;
    EntityKind Kind = EntityKind::Basic;
    std::size_t Index = 0;
};

struct WorldSaveData {
    std::vector<std::pair<std::string, EntityId>> Aliases;
    EntitySaveTable BasicEntities;
    EntitySaveTable VmThreads;
    EntitySaveTable Images;
    EntitySaveTable ColorSources;
    EntitySaveTable AlphaMasks;
    EntitySaveTable DialogueBoxes;
    EntitySaveTable DialoguePages;
    EntitySaveTable TextBlocks;
    EntitySaveTable Sprites;
    EntitySaveTable Cubes;

    struct Table {
        EntityKind Kind;
        const EntitySaveTable* Records;
    };
    // The ten entity tables in field order, each with its kind (the aliases are not among them).
    std::array<Table, 10> EnumerateEntityTables() const;
    EntitySaveTable& TableOf(EntityKind kind);
    const EntitySaveTable& TableOf(EntityKind kind) const { return const_cast<WorldSaveData&>(*this).TableOf(kind); }

    // An array of 11 in field order.
    void Write(platform::MsgPackWriter& w) const;
    std::vector<std::uint8_t> Write() const;
    // Basic entities and threads are read here; the other kinds through their hooks.
    static WorldSaveData Read(platform::MsgPackReader& r, const EntitySaveHooks& hooks);
};

// The kinds of the tables, in field order.
inline constexpr std::array<EntityKind, 10> WorldSaveTableKinds{
    EntityKind::Basic,       EntityKind::VmThread,     EntityKind::Image,     EntityKind::ColorSource,
    EntityKind::AlphaMask,   EntityKind::DialogueBox,  EntityKind::DialoguePage, EntityKind::TextBlock,
    EntityKind::Sprite,      EntityKind::Cube};

} // namespace kv::engine
