// Stand-ins for the saved kinds that later layers build: a render item of any kind whose record is
// [common record, texture index or nil], saved and rebuilt through the save hooks.
#pragma once

#include "content/Texture.h"
#include "engine/World.h"
#include "engine/save/SaveContexts.h"
#include "engine/save/WorldSaveData.h"
#include "graphics/RenderItem.h"

#include <memory>
#include <optional>

namespace kv::testing {

// Lets World save tests use one simple render item in place of any entity kind, together with the
// hooks that take it to a record and back. Save fills a FakeItemRecord, Write and Read carry it
// through MessagePack, and Build makes a new item under the parent it is given. A texture travels
// as an index, handed out by the saving context and resolved by the loading one.
struct FakeTexture final : content::Texture {
    explicit FakeTexture(int tag) : tag(tag) {}
    int tag;
};

class FakeItem final : public graphics::RenderItem {
public:
    FakeItem(engine::EntityId id, engine::Entity* parent, engine::EntityKind kind)
        : RenderItem(std::move(id), parent, 0), kind_(kind) {}
    engine::EntityKind Kind() const override { return kind_; }
    bool IsIdle() const override { return idle; }
    std::shared_ptr<content::Texture> texture;
    // A test clears this to keep the item in its World after a destroy request.
    bool idle = true;

private:
    engine::EntityKind kind_;
};

class FakeItemRecord final : public engine::IEntitySaveData {
public:
    engine::EntitySaveData common;
    std::optional<std::int32_t> textureIndex;

    const engine::EntitySaveData& Common() const override { return common; }
    void Write(platform::MsgPackWriter& w) const override {
        // The array has two elements with or without a texture, because nil holds the place of a
        // missing index. Read relies on this count and order.
        w.WriteArrayHeader(2);
        common.Write(w);
        if (textureIndex) w.WriteInt(*textureIndex);
        else w.WriteNil();
    }
    static std::unique_ptr<engine::IEntitySaveData> Read(platform::MsgPackReader& r) {
        r.ExpectArrayHeader(2);
        auto record = std::make_unique<FakeItemRecord>();
        record->common = engine::EntitySaveData::Read(r);
        if (!r.TryReadNil()) record->textureIndex = r.ReadInt32();
        return record;
    }
};

// Hooks for `kind` over FakeItem; a saved texture is collected by the saving context.
inline engine::EntityKindSaveHooks FakeItemHooks(engine::EntityKind kind) {
    engine::EntityKindSaveHooks hooks;
    hooks.Save = [](const engine::Entity& e, engine::GameSavingContext& context) {
        // The cast is unchecked, so these hooks may be registered only for a kind whose entities
        // are all FakeItem.
        const auto& item = static_cast<const FakeItem&>(e);
        auto record = std::make_unique<FakeItemRecord>();
        record->common = item.ToSaveData(context.World()).Entity;
        if (item.texture)
            record->textureIndex = static_cast<std::int32_t>(context.AddTexture(item.texture));
        return record;
    };
    hooks.Read = &FakeItemRecord::Read;
    // The kind is captured by value because the hook outlives this call and the record doesn't
    // store it.
    hooks.Build = [kind](const engine::IEntitySaveData& data, engine::Entity* parent, engine::GameLoadingContext& context) {
        const auto& record = static_cast<const FakeItemRecord&>(data);
        auto item = std::make_unique<FakeItem>(record.common.Id, parent, kind);
        // Only the lock and the texture are restored here; the enabled state is not applied by
        // this hook.
        item->IsLocked = record.common.IsLocked;
        if (record.textureIndex)
            item->texture = context.TextureAt(static_cast<std::size_t>(*record.textureIndex));
        return std::unique_ptr<engine::Entity>(std::move(item));
    };
    return hooks;
}

} // namespace kv::testing
