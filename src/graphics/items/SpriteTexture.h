// Where a sprite's pixels come from: a solid colour, an image of the content, a texture of its own (restored from a
// save), or a captured screen. Images and colour sources hold one too; sprites made from them take a clone.
#pragma once

#include "common/Vector.h"
#include "content/AssetRef.h"
#include "content/Texture.h"
#include "graphics/RenderTexture.h"
#include "graphics/Transform.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kv::content {
class ContentManager;
}
namespace kv::engine {
class GameSavingContext;
struct GameLoadingContext;
}
namespace kv::platform {
class Texture;
}

namespace kv::graphics {

class RenderContext;

enum class SpriteTextureKind : std::int32_t {
    SolidColor = 0,
    ContentAsset = 1,
    OwnedTexture = 2,
    BorrowedTexture = 3,
    PooledTexture = 4,
};

struct SourceRect {
    std::int32_t X = 0, Y = 0, Width = 0, Height = 0;
    friend bool operator==(const SourceRect&, const SourceRect&) = default;
};

// A content texture as a drawer finds it: ready, still decoding, or failed (its decode threw; drawn as nothing).
struct AssetTexture {
    enum class State : std::uint8_t { Ready, Loading, Failed };
    platform::Texture* Texture = nullptr;
    State Status = State::Loading;
};
// A reference whose entry is gone from the cache raises "BUG: asset '...' is missing from the cache.".
AssetTexture LookUpAsset(content::ContentManager& content, const content::AssetRef<content::Texture>& asset);

// A texture of the sprite's own, shared by the clones that show it; the last holder destroys it.
class OwnedSpriteTexture {
public:
    OwnedSpriteTexture(std::shared_ptr<content::Texture> texture, RenderContext* render)
        : texture_(std::move(texture)), render_(render) {}
    ~OwnedSpriteTexture();
    OwnedSpriteTexture(const OwnedSpriteTexture&) = delete;
    OwnedSpriteTexture& operator=(const OwnedSpriteTexture&) = delete;
    // Null when the content texture holds no GPU texture.
    platform::Texture* Value() const;

private:
    std::shared_ptr<content::Texture> texture_;
    RenderContext* render_;
};

// [kind, ...]: kind 0 [0, colour, [w, h]]; kind 1 [1, path or nil, [x, y, w, h] or nil]; kind 2 [2, index or nil].
struct SpriteTextureSaveData {
    SpriteTextureKind Kind = SpriteTextureKind::SolidColor;
    Vector4 Color{1, 1, 1, 1};
    std::int32_t Width = 0, Height = 0;
    std::optional<std::string> AssetPath;
    std::optional<SourceRect> Rect;
    std::optional<std::int32_t> TextureIndex;

    void Write(platform::MsgPackWriter& w) const;
    // A save is outside input: an unknown kind or a negative size is a format error.
    static SpriteTextureSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const SpriteTextureSaveData&, const SpriteTextureSaveData&) = default;
};

// Move-only: an asset reference or a shared texture is released once, by Dispose or destruction.
class SpriteTexture {
public:
    SpriteTexture() = default;
    SpriteTexture(SpriteTexture&&) noexcept = default;
    SpriteTexture& operator=(SpriteTexture&& other) noexcept;
    ~SpriteTexture() { Dispose(); }

    // Kind 0; its rectangle is (0, 0, width, height) (negative sizes count as 0).
    static SpriteTexture SolidColor(Vector4 color, std::int32_t width, std::int32_t height);
    // Kind 1 over a requested asset; `imageSize` is what the request reported.
    static SpriteTexture FromAsset(content::AssetRef<content::Texture> asset, content::TextureSize imageSize,
                                   std::optional<SourceRect> rect = std::nullopt, RenderContext* render = nullptr);
    // Kind 2 (owned) or 3 (borrowed) over a texture of the sprite's own.
    static SpriteTexture FromTexture(SpriteTextureKind kind, std::shared_ptr<OwnedSpriteTexture> texture);
    // Kind 4 over a texture rented from the offscreen pool (a screen capture).
    static SpriteTexture FromPooledTexture(std::shared_ptr<RenderTexture> texture);
    // Rebuilt from a save: kind 1 asks the content again (a missing image draws nothing), kind 2 takes the saved
    // texture of its index (a missing index or texture is a format error).
    static SpriteTexture FromSaveData(const SpriteTextureSaveData& data, engine::GameLoadingContext& loading);

    SpriteTextureKind Kind() const { return kind_; }
    Vector4 Color() const { return color_; }
    const std::optional<SourceRect>& Rect() const { return rect_; }
    void SetRect(std::optional<SourceRect> rect) { rect_ = rect; }
    const std::optional<content::AssetRef<content::Texture>>& Asset() const { return asset_; }
    const std::string& AssetPath() const { return assetPath_; }
    content::TextureSize ImageSize() const { return imageSize_; }
    const std::shared_ptr<RenderTexture>& Pooled() const { return pooled_; }
    const std::shared_ptr<OwnedSpriteTexture>& Owned() const { return owned_; }

    // The texture to draw; null when there is nothing to draw (an asset still decoding or failed, a missing part).
    platform::Texture* GetTexture(RenderContext& render) const;
    // Kind 1 only: whether its asset failed, so it will never draw (a missing image counts too).
    bool HasFailed(RenderContext* render) const;
    SizeF GetSize(const RenderContext* render) const;
    std::array<Vector2, 2> GetUvRect() const;
    // Another holder of the same pixels: an asset takes a reference of its own, a pooled texture is borrowed
    // (kind 3) and an owned one shared; both keep the texture until the last holder lets go.
    SpriteTexture Clone() const;
    void Dispose();

    // Kinds 2 to 4 copy their texture into the save's list and store its index.
    SpriteTextureSaveData ToSaveData(engine::GameSavingContext& saving) const;

private:
    SpriteTextureKind kind_ = SpriteTextureKind::SolidColor;
    std::optional<content::AssetRef<content::Texture>> asset_;
    std::string assetPath_;
    content::TextureSize imageSize_;
    std::shared_ptr<RenderTexture> pooled_;
    std::shared_ptr<OwnedSpriteTexture> owned_;
    Vector4 color_{1, 1, 1, 1};
    std::optional<SourceRect> rect_;
    RenderContext* render_ = nullptr; // forgets cached resource sets over an asset's texture before it goes
};

} // namespace kv::graphics
