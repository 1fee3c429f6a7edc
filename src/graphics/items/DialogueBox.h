// The dialogue window: a box of a fixed size that lays out and clips the pages and other items inside it.
#pragma once

#include "graphics/RenderItem2D.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kv::engine {
class GameSavingContext;
}

namespace kv::graphics {

// [item, flag, size or nil, mask path or nil], shared with the alpha mask.
struct ConstraintBoxRecord {
    RenderItemSaveData Item;
    bool Flag = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> Size;
    std::optional<std::string> Path;

    void Write(platform::MsgPackWriter& w) const;
    static ConstraintBoxRecord Read(platform::MsgPackReader& r);
    friend bool operator==(const ConstraintBoxRecord&, const ConstraintBoxRecord&) = default;
};

class DialogueBox final : public RenderItem2D {
public:
    DialogueBox(engine::EntityId id, engine::Entity* parent, std::int32_t priority, std::uint32_t width,
                std::uint32_t height, bool flag);
    // A record without a size cannot be rebuilt.
    static std::unique_ptr<DialogueBox> FromSaveData(const ConstraintBoxRecord& data, engine::Entity* parent);
    using RenderItem2D::ToSaveData;
    ConstraintBoxRecord ToSaveData(const engine::GameSavingContext& context) const;

    engine::EntityKind Kind() const override { return engine::EntityKind::DialogueBox; }
    // Never idle: waits for idleness and the clean-up of a context pass it by.
    bool IsIdle() const override { return false; }
    int AnimationPropagation() const override { return flag_ ? 2 : 0; }
    SizeF GetSize(RenderContext*) const override {
        return {static_cast<float>(width_), static_cast<float>(height_)};
    }

    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    bool Flag() const { return flag_; }

protected:
    bool LaysOutChildren() const override { return true; }
    bool GivesChildOrigin() const override { return flag_; }
    bool AnchorsToDesignSize() const override { return true; }

private:
    DialogueBox(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& item, std::uint32_t width,
                std::uint32_t height, bool flag);

    std::uint32_t width_;
    std::uint32_t height_;
    bool flag_;
};

} // namespace kv::graphics
