// A loaded picture, never drawn: sprites created from it show a clone of its texture.
#pragma once

#include "engine/entities/Entity.h"
#include "graphics/items/SpriteTexture.h"

#include <memory>

namespace kv::engine {
class GameSavingContext;
struct GameLoadingContext;
}

namespace kv::graphics {

// [EntitySaveData, SpriteTextureSaveData].
struct ImageSaveData {
    engine::EntitySaveData Entity;
    SpriteTextureSaveData Texture;

    void Write(platform::MsgPackWriter& w) const;
    static ImageSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const ImageSaveData&, const ImageSaveData&) = default;
};

class Image final : public engine::Entity {
public:
    Image(engine::EntityId id, engine::Entity* parent, SpriteTexture texture)
        : Entity(std::move(id), parent), texture_(std::move(texture)) {}
    static std::unique_ptr<Image> FromSaveData(engine::EntityId id, engine::Entity* parent, const ImageSaveData& data,
                                               engine::GameLoadingContext& loading);

    engine::EntityKind Kind() const override { return engine::EntityKind::Image; }
    bool IsIdle() const override { return true; }
    void Dispose() override { texture_.Dispose(); }

    const SpriteTexture& Texture() const { return texture_; }
    // A standalone texture is copied into the save's textures.
    ImageSaveData ToSaveData(engine::GameSavingContext& saving) const;

private:
    SpriteTexture texture_;
};

} // namespace kv::graphics
