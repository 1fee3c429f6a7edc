/*
 * Ties a clipping box to a mask image held in the content cache. The image sets the box's size,
 * while the path is kept beside the reference so that a save can name the image again. Restoring
 * goes through FromSaveData, which requests the texture by that path and still builds the box when
 * the request fails. Dispose gives the reference back and, for the last holder, first has the
 * renderer drop what it keeps for the texture.
 */
#include "graphics/items/AlphaMask.h"

#include "content/ContentManager.h"
#include "content/GpuTexture.h"
#include "engine/host/GameContext.h"
#include "engine/save/SaveContexts.h"
#include "graphics/RenderContext.h"

namespace kv::graphics {

AlphaMask::AlphaMask(engine::EntityId id, engine::Entity* parent, std::int32_t priority, bool flag,
                     std::optional<content::AssetRef<content::Texture>> mask, std::string maskPath,
                     content::TextureSize imageSize, RenderContext* render)
    : ConstraintBox(std::move(id), parent, priority, flag), mask_(std::move(mask)), maskPath_(std::move(maskPath)),
      imageSize_(imageSize), render_(render) {}

// The size comes from the loaded image, not from the record's Size field.
AlphaMask::AlphaMask(engine::EntityId id, engine::Entity* parent, const ConstraintBoxSaveData& data,
                     std::optional<content::AssetRef<content::Texture>> mask, std::string maskPath,
                     content::TextureSize imageSize, RenderContext* render)
    : ConstraintBox(std::move(id), parent, data), mask_(std::move(mask)), maskPath_(std::move(maskPath)),
      imageSize_(imageSize), render_(render) {}

std::unique_ptr<AlphaMask> AlphaMask::FromSaveData(engine::EntityId id, engine::Entity* parent,
                                                   const ConstraintBoxSaveData& data,
                                                   engine::GameLoadingContext& loading) {
    content::ContentManager* content = loading.Game ? loading.Game->Content() : nullptr;
    std::optional<content::AssetRef<content::Texture>> asset;
    content::TextureSize size;
    const std::string path = data.MaskPath.value_or("");
    // RequestTexture fills in size, so this must run before size is passed to the constructor
    // below.
    if (content && data.MaskPath) asset = content->RequestTexture(*data.MaskPath, size);
    if (!asset && loading.Game)
        loading.Game->GameLogger().Log("The saved mask '" + path + "' could not be loaded; nothing shows through it.", 3, 0);
    return std::unique_ptr<AlphaMask>(new AlphaMask(std::move(id), parent, data, std::move(asset), path, size,
                                                    loading.Game ? loading.Game->Render() : nullptr));
}

void AlphaMask::Dispose() {
    ConstraintBox::Dispose();
    if (mask_) {
        if (content::ContentManager* owner = mask_->Owner(); owner && render_) {
            const content::ContentManager::CacheEntry* entry = owner->TryGetEntry(mask_->Handle());
            // A count of 1 is this mask's own reference. With 2 or more, another holder can still
            // draw with the texture, so the renderer keeps its entry.
            if (entry && entry->RefCount <= 1 && entry->Asset)
                if (auto* gpu = dynamic_cast<content::GpuTexture*>(entry->Asset.get()))
                    render_->ForgetResource(gpu->Value());
        }
        // Released after ForgetResource, which needs the texture to still exist; the reset makes a
        // second Dispose skip this block.
        mask_->Dispose();
        mask_.reset();
    }
}

std::optional<AssetTexture> AlphaMask::MaskTexture() const {
    if (!mask_ || !mask_->Owner()) return std::nullopt;
    return LookUpAsset(*mask_->Owner(), *mask_);
}

ConstraintBoxSaveData AlphaMask::ToBoxSaveData(const engine::World& world) const {
    ConstraintBoxSaveData d = BoxSaveData(world);
    // Stored even if the image did not load, so a later restore asks for it again.
    d.MaskPath = maskPath_;
    return d;
}

} // namespace kv::graphics
