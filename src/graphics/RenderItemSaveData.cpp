/*
 * Saves and loads the common record of a render item as one MessagePack array whose fields are
 * told apart by position alone. Write and Read must therefore take the same fields in the same
 * order and agree on both array counts, 11 outside and 2 for the key. Nil fills the place of an
 * absent animation, so the outer count holds whichever animations are set.
 */
#include "graphics/RenderItemSaveData.h"

#include "common/Errors.h"
#include "engine/SaveRecords.h"

namespace kv::graphics {

namespace {

template <typename T>
void WriteOptional(platform::MsgPackWriter& w, const std::optional<T>& value) {
    if (value)
        value->Write(w);
    else
        w.WriteNil();
}

template <typename T>
std::optional<T> ReadOptional(platform::MsgPackReader& r) {
    if (r.TryReadNil()) return std::nullopt;
    return T::Read(r);
}

std::uint8_t ReadMode(platform::MsgPackReader& r, std::uint32_t last, const char* what) {
    const std::uint32_t value = r.ReadUInt32();
    // Compared at full 32-bit width, before the narrowing: 256 would otherwise turn into 0 and
    // pass as a known mode.
    if (value > last) throw FormatException(std::string("The saved ") + what + " is not a known mode.");
    return static_cast<std::uint8_t>(value);
}

} // namespace

void RenderItemSaveData::Write(platform::MsgPackWriter& w) const {
    w.WriteArrayHeader(11);
    Entity.Write(w);
    engine::WriteVector4(w, Color);
    w.WriteArrayHeader(2);
    w.WriteInt(Key.Priority);
    w.WriteInt(Key.Id);
    Transform.Write(w);
    w.WriteUInt(BlendMode);
    w.WriteUInt(FilterMode);
    WriteOptional(w, Fade);
    WriteOptional(w, Move);
    WriteOptional(w, Zoom);
    WriteOptional(w, Rotation);
    WriteOptional(w, BezierMove);
}

RenderItemSaveData RenderItemSaveData::Read(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(11);
    RenderItemSaveData d;
    d.Entity = engine::EntitySaveData::Read(r);
    d.Color = engine::ReadVector4(r);
    r.ExpectArrayHeader(2);
    d.Key.Priority = r.ReadInt32();
    d.Key.Id = r.ReadInt32();
    d.Transform = graphics::Transform::Read(r);
    // The bounds are inclusive: blend modes 0 to 3 and filter modes 0 to 1 load.
    d.BlendMode = ReadMode(r, 3, "blend mode");
    d.FilterMode = ReadMode(r, 1, "filter mode");
    d.Fade = ReadOptional<engine::FloatAnimationSaveData>(r);
    d.Move = ReadOptional<engine::Vector3AnimationSaveData>(r);
    d.Zoom = ReadOptional<engine::Vector3AnimationSaveData>(r);
    d.Rotation = ReadOptional<engine::Vector3AnimationSaveData>(r);
    d.BezierMove = ReadOptional<engine::BezierAnimationSaveData>(r);
    return d;
}

} // namespace kv::graphics
