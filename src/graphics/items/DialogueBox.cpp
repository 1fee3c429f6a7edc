#include "graphics/items/DialogueBox.h"

#include "common/Errors.h"
#include "engine/save/SaveContexts.h"

namespace kv::graphics {

DialogueBox::DialogueBox(engine::EntityId id, engine::Entity* parent, std::int32_t priority, std::uint32_t width,
                         std::uint32_t height, bool flag)
    : RenderItem2D(std::move(id), parent, priority), width_(width), height_(height), flag_(flag) {}

DialogueBox::DialogueBox(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& item,
                         std::uint32_t width, std::uint32_t height, bool flag)
    : RenderItem2D(std::move(id), parent, item), width_(width), height_(height), flag_(flag) {}

std::unique_ptr<DialogueBox> DialogueBox::FromSaveData(const ConstraintBoxRecord& data, engine::Entity* parent) {
    if (!data.Size) throw InvalidOperationException();
    return std::unique_ptr<DialogueBox>(
        new DialogueBox(data.Item.Entity.Id, parent, data.Item, data.Size->first, data.Size->second, data.Flag));
}

ConstraintBoxRecord DialogueBox::ToSaveData(const engine::GameSavingContext& context) const {
    ConstraintBoxRecord d;
    d.Item = RenderItem2D::ToSaveData(context.World());
    d.Flag = flag_;
    d.Size = std::pair{width_, height_};
    return d;
}

void ConstraintBoxRecord::Write(platform::MsgPackWriter& w) const {
    w.WriteArrayHeader(4);
    Item.Write(w);
    w.WriteBool(Flag);
    if (Size) {
        w.WriteArrayHeader(2);
        w.WriteUInt(Size->first);
        w.WriteUInt(Size->second);
    } else {
        w.WriteNil();
    }
    if (Path)
        w.WriteString(*Path);
    else
        w.WriteNil();
}

ConstraintBoxRecord ConstraintBoxRecord::Read(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(4);
    ConstraintBoxRecord d;
    d.Item = RenderItemSaveData::Read(r);
    d.Flag = r.ReadBool();
    if (!r.TryReadNil()) {
        r.ExpectArrayHeader(2);
        const std::uint32_t w = r.ReadUInt32();
        d.Size = std::pair{w, r.ReadUInt32()};
    }
    if (!r.TryReadNil()) d.Path = r.ReadString();
    return d;
}

} // namespace kv::graphics
