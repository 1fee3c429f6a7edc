// The dialogue window: a box of a fixed size that lays out and clips the pages and other items inside it.
#pragma once

#include "graphics/items/ConstraintBox.h"

#include <cstdint>
#include <memory>

namespace kv::engine {
class GameSavingContext;
}

namespace kv::graphics {

class DialogueBox final : public ConstraintBox {
public:
    DialogueBox(engine::EntityId id, engine::Entity* parent, std::int32_t priority, std::uint32_t width,
                std::uint32_t height, bool flag)
        : ConstraintBox(std::move(id), parent, priority, flag), width_(width), height_(height) {}
    // A record without a size cannot be rebuilt.
    static std::unique_ptr<DialogueBox> FromSaveData(const ConstraintBoxSaveData& data, engine::Entity* parent);
    using RenderItem2D::ToSaveData;
    ConstraintBoxSaveData ToSaveData(const engine::GameSavingContext& context) const;

    engine::EntityKind Kind() const override { return engine::EntityKind::DialogueBox; }
    // Never idle: waits for idleness and the clean-up of a context pass it by.
    bool IsIdle() const override { return false; }
    SizeF GetSize(RenderContext*) const override {
        return {static_cast<float>(width_), static_cast<float>(height_)};
    }

    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }

protected:
    // Placed by the design size, not by its own.
    bool AnchorsToDesignSize() const override { return true; }

private:
    DialogueBox(engine::EntityId id, engine::Entity* parent, const ConstraintBoxSaveData& data)
        : ConstraintBox(std::move(id), parent, data), width_(data.Size->first), height_(data.Size->second) {}

    std::uint32_t width_;
    std::uint32_t height_;
};

} // namespace kv::graphics
