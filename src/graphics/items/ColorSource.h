// A colour of a size, never drawn: sprites created from it are solid rectangles of that colour and size.
#pragma once

#include "common/Vector.h"
#include "engine/entities/Entity.h"
#include "engine/save/WorldSaveData.h"

#include <cstdint>

namespace kv::graphics {

// [EntitySaveData, colour, [width, height]].
struct ColorSourceSaveData {
    engine::EntitySaveData Entity;
    Vector4 Color{1, 1, 1, 1};
    std::uint32_t Width = 0, Height = 0;

    void Write(platform::MsgPackWriter& w) const;
    // Sizes above the signed 32-bit range are a format error: they become a sprite's integer rectangle.
    static ColorSourceSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const ColorSourceSaveData&, const ColorSourceSaveData&) = default;
};

class ColorSource final : public engine::Entity {
public:
    ColorSource(engine::EntityId id, engine::Entity* parent, Vector4 color, std::uint32_t width, std::uint32_t height);
    static std::unique_ptr<ColorSource> FromSaveData(engine::EntityId id, engine::Entity* parent,
                                                     const ColorSourceSaveData& data);

    engine::EntityKind Kind() const override { return engine::EntityKind::ColorSource; }
    bool IsIdle() const override { return true; }

    ColorSourceSaveData ToSaveData(const engine::World& world) const;

    Vector4 Color;
    std::uint32_t Width;
    std::uint32_t Height;
};

} // namespace kv::graphics
