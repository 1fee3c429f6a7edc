// A box over a mask image: it draws nothing itself, clips its children to its rectangle, and every sprite below it
// draws through the mask placed at the box's position.
#pragma once

#include "content/AssetRef.h"
#include "content/Texture.h"
#include "graphics/items/ConstraintBox.h"
#include "graphics/items/SpriteTexture.h"

#include <memory>
#include <optional>
#include <string>

namespace kv::engine {
struct GameLoadingContext;
}

namespace kv::graphics {

class AlphaMask final : public ConstraintBox {
public:
    // `mask` may be empty (a restored mask whose image is gone): its rectangle is then empty and nothing below it
    // shows, as below a mask whose image failed to decode.
    AlphaMask(engine::EntityId id, engine::Entity* parent, std::int32_t priority, bool flag,
              std::optional<content::AssetRef<content::Texture>> mask, std::string maskPath,
              content::TextureSize imageSize, RenderContext* render = nullptr);
    // The common part, the flag, then the mask asked for again by its path.
    static std::unique_ptr<AlphaMask> FromSaveData(engine::EntityId id, engine::Entity* parent,
                                                   const ConstraintBoxSaveData& data,
                                                   engine::GameLoadingContext& loading);

    engine::EntityKind Kind() const override { return engine::EntityKind::AlphaMask; }
    void Dispose() override;
    SizeF GetSize(RenderContext*) const override {
        return {static_cast<float>(imageSize_.Width), static_cast<float>(imageSize_.Height)};
    }

    // The mask texture as the cache holds it; none when the mask masks nothing.
    std::optional<AssetTexture> MaskTexture() const;
    const std::string& MaskPath() const { return maskPath_; }
    const std::optional<content::AssetRef<content::Texture>>& Asset() const { return mask_; }

    // The size field is nil: the size comes from the image.
    ConstraintBoxSaveData ToBoxSaveData(const engine::World& world) const;

private:
    AlphaMask(engine::EntityId id, engine::Entity* parent, const ConstraintBoxSaveData& data,
              std::optional<content::AssetRef<content::Texture>> mask, std::string maskPath,
              content::TextureSize imageSize, RenderContext* render);

    std::optional<content::AssetRef<content::Texture>> mask_;
    std::string maskPath_;
    content::TextureSize imageSize_;
    RenderContext* render_;
};

} // namespace kv::graphics
