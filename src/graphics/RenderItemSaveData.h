// The saved common part of every render item; each kind's record follows it with its own fields.
#pragma once

#include "common/Vector.h"
#include "engine/animations/AnimationSaveData.h"
#include "engine/entities/EntitySaveData.h"
#include "graphics/RenderItemKey.h"
#include "graphics/Transform.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <cstdint>
#include <optional>

namespace kv::graphics {

// [Entity, Color, Key, Transform, BlendMode, FilterMode, Fade, Move, Zoom, Rotation, BezierMove]; a missing
// animation is nil.
struct RenderItemSaveData {
    engine::EntitySaveData Entity;
    Vector4 Color{1, 1, 1, 1};
    RenderItemKey Key;
    graphics::Transform Transform;
    std::uint8_t BlendMode = 0;
    std::uint8_t FilterMode = 0;
    std::optional<engine::FloatAnimationSaveData> Fade;
    std::optional<engine::Vector3AnimationSaveData> Move;
    std::optional<engine::Vector3AnimationSaveData> Zoom;
    std::optional<engine::Vector3AnimationSaveData> Rotation;
    std::optional<engine::BezierAnimationSaveData> BezierMove;

    void Write(platform::MsgPackWriter& w) const;
    // A save is outside input: the record must hold its eleven fields, and the modes must name known modes.
    static RenderItemSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const RenderItemSaveData&, const RenderItemSaveData&) = default;
};

} // namespace kv::graphics
