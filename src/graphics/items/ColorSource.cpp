/*
 * Saves and restores a colour with a size. Write and Read must keep the same field order, because
 * the record is an array without field names. FromSaveData and ToSaveData convert between that
 * record and the entity.
 */
#include "graphics/items/ColorSource.h"

#include "common/Errors.h"
#include "engine/SaveRecords.h"

#include <limits>

namespace kv::graphics {

void ColorSourceSaveData::Write(platform::MsgPackWriter& w) const {
    w.WriteArrayHeader(3);
    Entity.Write(w);
    engine::WriteVector4(w, Color);
    w.WriteArrayHeader(2);
    w.WriteUInt(Width);
    w.WriteUInt(Height);
}

ColorSourceSaveData ColorSourceSaveData::Read(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(3);
    ColorSourceSaveData d;
    d.Entity = engine::EntitySaveData::Read(r);
    d.Color = engine::ReadVector4(r);
    r.ExpectArrayHeader(2);
    d.Width = r.ReadUInt32();
    d.Height = r.ReadUInt32();
    // The largest accepted value is 2147483647; 2147483648 still fits the unsigned field but would
    // turn negative as a signed integer.
    constexpr auto limit = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (d.Width > limit || d.Height > limit) throw FormatException("A saved colour source size is out of range.");
    return d;
}

ColorSource::ColorSource(engine::EntityId id, engine::Entity* parent, Vector4 color, std::uint32_t width,
                         std::uint32_t height)
    : Entity(std::move(id), parent), Color(color), Width(width), Height(height) {}

std::unique_ptr<ColorSource> ColorSource::FromSaveData(engine::EntityId id, engine::Entity* parent,
                                                       const ColorSourceSaveData& data) {
    auto source = std::make_unique<ColorSource>(std::move(id), parent, data.Color, data.Width, data.Height);
    // The constructor takes no lock state, so it is copied over separately; without this a locked
    // source would come back with the constructor's default.
    source->IsLocked = data.Entity.IsLocked;
    return source;
}

ColorSourceSaveData ColorSource::ToSaveData(const engine::World& world) const {
    return {Entity::ToSaveData(world), Color, Width, Height};
}

} // namespace kv::graphics
