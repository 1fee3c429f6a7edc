// The one three-dimensional render item: a unit cube seen through the perspective view-projection, textured by a
// cube map made from six image files of the content folder.
#pragma once

#include "engine/save/WorldSaveData.h"
#include "graphics/RenderItem.h"
#include "graphics/RenderItemSaveData.h"
#include "platform/gpu/GpuResources.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kv::content {
class ContentManager;
}

namespace kv::graphics {

// [render item record, [six face paths]]. A record whose faces are not exactly six strings does not read.
struct CubeSaveData {
    RenderItemSaveData Item;
    std::vector<std::string> Faces;
    void Write(platform::MsgPackWriter& w) const;
    static CubeSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const CubeSaveData&, const CubeSaveData&) = default;
};

class CubeRecord final : public engine::IEntitySaveData {
public:
    explicit CubeRecord(CubeSaveData data) : data_(std::move(data)) {}
    const engine::EntitySaveData& Common() const override { return data_.Item.Entity; }
    void Write(platform::MsgPackWriter& w) const override { data_.Write(w); }
    const CubeSaveData& Data() const { return data_; }

private:
    CubeSaveData data_;
};

class Cube final : public RenderItem {
public:
    static constexpr std::size_t FaceCount = 6;
    // Four corners per face, every coordinate ±0.5; faces in the order +y, -y, -x, +x, -z, +z.
    static const std::array<std::array<float, 3>, 24>& Corners();

    // Faces 0..5 become the cube-map faces +X, -X, +Y, -Y, +Z, -Z. Each is a content file, decoded on the thread
    // pool; all six must be square, of one size and of one format. A face that fails fails the whole cube, and the
    // faces already decoded are released.
    // The creator's face arguments A..F in cube-map order: C, D, E, F, A, B.
    static std::vector<std::string> FacesInCubeOrder(const std::array<std::string, 6>& arguments);
    static std::unique_ptr<platform::Texture> CreateCubemap(RenderContext& render, content::ContentManager& content,
                                                            std::span<const std::string> faces);

    Cube(engine::EntityId id, engine::Entity* parent, std::int32_t priority, RenderContext& render,
         std::unique_ptr<platform::Texture> cubemap, std::vector<std::string> faces);
    // The saved item with its faces loaded again.
    static std::unique_ptr<Cube> FromSaveData(const CubeSaveData& data, engine::Entity* parent, RenderContext& render,
                                              content::ContentManager& content);
    CubeSaveData ToCubeSaveData(const engine::World& world) const;
    // The save hooks of the kind, over the game's render context and content manager.
    static engine::EntityKindSaveHooks SaveHooks();

    engine::EntityKind Kind() const override { return engine::EntityKind::Cube; }
    // A rotating cube is idle all the same: waits on it end at once; RotateCompleted still waits.
    bool IsIdle() const override { return true; }
    void Dispose() override;
    void Render(RenderContext& render, DrawBatch& batch) override;

    const std::vector<std::string>& Faces() const { return faces_; }
    platform::Texture* Cubemap() const { return cubemap_.get(); }

protected:
    void RenderCore(RenderContext& render, DrawBatch& batch) override;

private:
    Cube(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& data, RenderContext& render,
         std::unique_ptr<platform::Texture> cubemap, std::vector<std::string> faces);

    RenderContext* render_;
    std::unique_ptr<platform::Texture> cubemap_;
    std::vector<std::string> faces_;
};

} // namespace kv::graphics
