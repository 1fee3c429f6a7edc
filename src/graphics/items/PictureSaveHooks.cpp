/*
 * Registers three functions for each of four entity kinds: one turns a live entity into a
 * PictureRecord, one reads such a record from the MessagePack stream, and one rebuilds the entity
 * from it. The functions receive the base types Entity and IEntitySaveData, so EntityOf and
 * RecordOf check the real type before the typed code runs. Within one kind the three functions
 * must name the same data type, because the third casts back what the first or second made.
 */
#include "graphics/items/PictureSaveHooks.h"

#include "common/Errors.h"
#include "engine/save/SaveContexts.h"
#include "graphics/items/AlphaMask.h"
#include "graphics/items/ColorSource.h"
#include "graphics/items/Image.h"
#include "graphics/items/Sprite.h"

namespace kv::graphics {

namespace {

// The cast matches one instantiation exactly: a PictureRecord<SpriteSaveData> handed to the image
// functions gives null and throws, and is never read as image data. The reference returned points
// into the record, so the record must outlive its use.
template <typename Data>
const Data& RecordOf(const engine::IEntitySaveData& record) {
    const auto* typed = dynamic_cast<const PictureRecord<Data>*>(&record);
    if (!typed) throw InvalidOperationException("A save record is not of the kind its table holds.");
    return typed->Data_();
}

template <typename Data>
std::unique_ptr<engine::IEntitySaveData> ReadRecord(platform::MsgPackReader& r) {
    return std::make_unique<PictureRecord<Data>>(Data::Read(r));
}

// Checks the entity's real class, not its Kind(), and returns the same object, so nothing is
// copied before ToSaveData runs.
template <typename T>
const T& EntityOf(const engine::Entity& entity) {
    const auto* typed = dynamic_cast<const T*>(&entity);
    if (!typed) throw InvalidOperationException("An entity is not of the kind its table holds.");
    return *typed;
}

} // namespace

void RegisterPictureSaveHooks(engine::EntitySaveHooks& hooks) {
    using engine::Entity;
    using engine::EntityKind;
    using engine::GameLoadingContext;
    using engine::GameSavingContext;
    using engine::IEntitySaveData;

    hooks.Register(EntityKind::Image,
                   {[](const Entity& e, GameSavingContext& saving) -> std::unique_ptr<IEntitySaveData> {
                        return std::make_unique<PictureRecord<ImageSaveData>>(EntityOf<Image>(e).ToSaveData(saving));
                    },
                    ReadRecord<ImageSaveData>,
                    [](const IEntitySaveData& record, Entity* parent,
                       GameLoadingContext& loading) -> std::unique_ptr<Entity> {
                        const ImageSaveData& data = RecordOf<ImageSaveData>(record);
                        // The id is taken from the record's own entity part, while the parent is
                        // handed in by the caller.
                        return Image::FromSaveData(data.Entity.Id, parent, data, loading);
                    }});
    hooks.Register(EntityKind::ColorSource,
                   {[](const Entity& e, GameSavingContext& saving) -> std::unique_ptr<IEntitySaveData> {
                        // Here only the saving context's world is passed on, and the loading
                        // context below stays unused; images and sprites need the full contexts
                        // for their textures.
                        return std::make_unique<PictureRecord<ColorSourceSaveData>>(
                            EntityOf<ColorSource>(e).ToSaveData(saving.World()));
                    },
                    ReadRecord<ColorSourceSaveData>,
                    [](const IEntitySaveData& record, Entity* parent, GameLoadingContext&) -> std::unique_ptr<Entity> {
                        const ColorSourceSaveData& data = RecordOf<ColorSourceSaveData>(record);
                        return ColorSource::FromSaveData(data.Entity.Id, parent, data);
                    }});
    hooks.Register(EntityKind::AlphaMask,
                   {[](const Entity& e, GameSavingContext& saving) -> std::unique_ptr<IEntitySaveData> {
                        // An alpha mask is saved as a constraint box record, so
                        // ConstraintBoxSaveData is the data type in this kind's three functions.
                        return std::make_unique<PictureRecord<ConstraintBoxSaveData>>(
                            EntityOf<AlphaMask>(e).ToBoxSaveData(saving.World()));
                    },
                    ReadRecord<ConstraintBoxSaveData>,
                    [](const IEntitySaveData& record, Entity* parent,
                       GameLoadingContext& loading) -> std::unique_ptr<Entity> {
                        const ConstraintBoxSaveData& data = RecordOf<ConstraintBoxSaveData>(record);
                        // The entity part sits one level deeper here and in sprites, in
                        // Item.Entity; PictureRecord::Common makes the same distinction by testing
                        // for an Item member.
                        return AlphaMask::FromSaveData(data.Item.Entity.Id, parent, data, loading);
                    }});
    hooks.Register(EntityKind::Sprite,
                   {[](const Entity& e, GameSavingContext& saving) -> std::unique_ptr<IEntitySaveData> {
                        return std::make_unique<PictureRecord<SpriteSaveData>>(EntityOf<Sprite>(e).ToSaveData(saving));
                    },
                    ReadRecord<SpriteSaveData>,
                    [](const IEntitySaveData& record, Entity* parent,
                       GameLoadingContext& loading) -> std::unique_ptr<Entity> {
                        const SpriteSaveData& data = RecordOf<SpriteSaveData>(record);
                        return Sprite::FromSaveData(data.Item.Entity.Id, parent, data, loading);
                    }});
}

} // namespace kv::graphics
