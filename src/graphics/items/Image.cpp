/*
 * Converts an image entity to and from its save record. The record nests two others, entity first
 * and texture second, and both directions must keep that order because the array carries no field
 * names.
 */
#include "graphics/items/Image.h"

#include "engine/save/SaveContexts.h"

namespace kv::graphics {

void ImageSaveData::Write(platform::MsgPackWriter& w) const {
    w.WriteArrayHeader(2);
    Entity.Write(w);
    Texture.Write(w);
}

ImageSaveData ImageSaveData::Read(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(2);
    ImageSaveData d;
    d.Entity = engine::EntitySaveData::Read(r);
    d.Texture = SpriteTextureSaveData::Read(r);
    return d;
}

std::unique_ptr<Image> Image::FromSaveData(engine::EntityId id, engine::Entity* parent, const ImageSaveData& data,
                                           engine::GameLoadingContext& loading) {
    auto image = std::make_unique<Image>(std::move(id), parent, SpriteTexture::FromSaveData(data.Texture, loading));
    // The constructor takes just id, parent and texture, so the saved lock flag is put back
    // afterwards.
    image->IsLocked = data.Entity.IsLocked;
    return image;
}

ImageSaveData Image::ToSaveData(engine::GameSavingContext& saving) const {
    return {Entity::ToSaveData(saving.World()), texture_.ToSaveData(saving)};
}

} // namespace kv::graphics
