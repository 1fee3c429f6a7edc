/*
 * Holds the save record shared by the box kinds. BoxSaveData fills the common part, and a derived
 * kind adds what it needs, as AlphaMask does with its path.
 */
#include "graphics/items/ConstraintBox.h"

#include "common/Errors.h"

#include <limits>

namespace kv::graphics {

void ConstraintBoxSaveData::Write(platform::MsgPackWriter& w) const {
    w.WriteArrayHeader(4);
    Item.Write(w);
    w.WriteBool(Flag);
    // An absent size or path is written as nil, not left out: the header promises four elements
    // and Read finds them by position.
    if (Size) {
        w.WriteArrayHeader(2);
        w.WriteUInt(Size->first);
        w.WriteUInt(Size->second);
    } else {
        w.WriteNil();
    }
    if (MaskPath) w.WriteString(*MaskPath);
    else w.WriteNil();
}

ConstraintBoxSaveData ConstraintBoxSaveData::Read(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(4);
    ConstraintBoxSaveData d;
    d.Item = RenderItemSaveData::Read(r);
    d.Flag = r.ReadBool();
    if (!r.TryReadNil()) {
        r.ExpectArrayHeader(2);
        const std::uint32_t width = r.ReadUInt32();
        const std::uint32_t height = r.ReadUInt32();
        constexpr auto limit = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
        if (width > limit || height > limit) throw FormatException("A saved box size is out of range.");
        d.Size = std::pair{width, height};
    }
    if (!r.TryReadNil()) d.MaskPath = r.ReadString();
    return d;
}

// Size and MaskPath stay empty here, so a kind that sets neither saves both as nil.
ConstraintBoxSaveData ConstraintBox::BoxSaveData(const engine::World& world) const {
    ConstraintBoxSaveData d;
    d.Item = RenderItem2D::ToSaveData(world);
    d.Flag = flag_ != 0;
    return d;
}

} // namespace kv::graphics
