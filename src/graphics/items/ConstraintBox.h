// A flat item that lays out and clips its children. With its flag set it passes its fade, rotate, move and zoom
// requests on to them and its position is their coordinate origin; clear, they are placed from the screen origin
// and requests stop at the box.
#pragma once

#include "graphics/RenderItem2D.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kv::graphics {

// [RenderItemSaveData, flag, [width, height] or nil, mask path or nil]: alpha masks and dialogue boxes.
struct ConstraintBoxSaveData {
    RenderItemSaveData Item;
    bool Flag = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> Size;
    std::optional<std::string> MaskPath;

    void Write(platform::MsgPackWriter& w) const;
    // Sizes above the signed 32-bit range are a format error: they become integer rectangles.
    static ConstraintBoxSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const ConstraintBoxSaveData&, const ConstraintBoxSaveData&) = default;
};

class ConstraintBox : public RenderItem2D {
public:
    bool Flag() const { return flag_ != 0; }
    int AnimationPropagation() const override { return flag_ ? 2 : 0; }

protected:
    ConstraintBox(engine::EntityId id, engine::Entity* parent, std::int32_t priority, bool flag)
        : RenderItem2D(std::move(id), parent, priority), flag_(flag ? 1 : 0) {}
    ConstraintBox(engine::EntityId id, engine::Entity* parent, const ConstraintBoxSaveData& data)
        : RenderItem2D(std::move(id), parent, data.Item), flag_(data.Flag ? 1 : 0) {}

    bool LaysOutChildren() const override { return true; }
    bool GivesChildOrigin() const override { return flag_ != 0; }
    // The record's common part and flag; the kind adds its size or mask path.
    ConstraintBoxSaveData BoxSaveData(const engine::World& world) const;

private:
    std::uint8_t flag_;
};

} // namespace kv::graphics
