/*
 * Holds the picture behind a sprite or image in one of several forms: a plain colour, a counted
 * reference to a content image, or a shared texture that is owned, pooled or borrowed. The
 * factories set the form, and GetTexture, GetSize and GetUvRect answer from it without the caller
 * knowing which it is. Content images load in the background, so GetTexture may return null for
 * some frames while the size is already known. Before a last reference is released, the render
 * context must forget the resource sets over that texture. Saving reduces the forms to three,
 * copying shared textures into the save.
 */
#include "graphics/items/SpriteTexture.h"

#include "common/Errors.h"
#include "common/ThrowHelper.h"
#include "content/ContentManager.h"
#include "content/GpuTexture.h"
#include "engine/SaveRecords.h"
#include "engine/host/GameContext.h"
#include "engine/save/RenderSaveGraphics.h"
#include "engine/save/SaveContexts.h"
#include "graphics/RenderContext.h"

#include <algorithm>
#include <limits>

namespace kv::graphics {

// An entry that is absent, or that holds something other than a GpuTexture, is a programming error
// and throws. An image that merely failed to load is reported as Failed, and one with neither
// asset nor error as Loading, both with a null texture.
AssetTexture LookUpAsset(content::ContentManager& content, const content::AssetRef<content::Texture>& asset) {
    const content::ContentManager::CacheEntry* entry = content.TryGetEntry(asset.Handle());
    if (!entry) throw InvalidOperationException("BUG: asset '" + asset.Path() + "' is missing from the cache.");
    if (entry->Asset) {
        auto* gpu = dynamic_cast<content::GpuTexture*>(entry->Asset.get());
        if (!gpu) throw InvalidOperationException("BUG: asset '" + asset.Path() + "' is missing from the cache.");
        return {&gpu->Value(), AssetTexture::State::Ready};
    }
    return {nullptr, entry->LoadError ? AssetTexture::State::Failed : AssetTexture::State::Loading};
}

OwnedSpriteTexture::~OwnedSpriteTexture() {
    // A resource set over the texture must not outlive it: a later texture at the same address would reuse it.
    if (platform::Texture* texture = Value(); texture && render_) render_->ForgetResource(*texture);
}

// Null when there is no texture or when it is not a GpuTexture, since dynamic_cast of a null
// pointer gives null; FromSaveData uses this to refuse a saved texture without a picture.
platform::Texture* OwnedSpriteTexture::Value() const {
    auto* gpu = dynamic_cast<content::GpuTexture*>(texture_.get());
    return gpu ? &gpu->Value() : nullptr;
}

// ---- Saved form ----

void SpriteTextureSaveData::Write(platform::MsgPackWriter& w) const {
    // The first field is the kind number and the array length depends on it: a 64 by 32 colour
    // becomes [0, colour, [64, 32]] and saved texture 5 becomes [2, 5]. ToSaveData has already
    // turned pooled and borrowed textures into OwnedTexture, so its records do not reach the
    // default.
    switch (Kind) {
    case SpriteTextureKind::SolidColor:
        w.WriteArrayHeader(3);
        w.WriteInt(0);
        engine::WriteVector4(w, Color);
        w.WriteArrayHeader(2);
        w.WriteInt(Width);
        w.WriteInt(Height);
        return;
    case SpriteTextureKind::ContentAsset:
        w.WriteArrayHeader(3);
        w.WriteInt(1);
        // Path and rectangle are each replaced by nil when absent, so the record keeps three
        // fields.
        if (AssetPath) w.WriteString(*AssetPath);
        else w.WriteNil();
        if (Rect) {
            w.WriteArrayHeader(4);
            w.WriteInt(Rect->X);
            w.WriteInt(Rect->Y);
            w.WriteInt(Rect->Width);
            w.WriteInt(Rect->Height);
        } else {
            w.WriteNil();
        }
        return;
    case SpriteTextureKind::OwnedTexture:
        w.WriteArrayHeader(2);
        w.WriteInt(2);
        engine::WriteOptionalInt(w, TextureIndex);
        return;
    default: ThrowHelper::Unreachable();
    }
}

namespace {

// Used for widths and heights only; the X and Y of a source rectangle are read as they are and may
// be negative.
std::int32_t ReadSize(platform::MsgPackReader& r) {
    const std::int32_t v = r.ReadInt32();
    if (v < 0) throw FormatException("A saved sprite texture has a negative size.");
    return v;
}

} // namespace

SpriteTextureSaveData SpriteTextureSaveData::Read(platform::MsgPackReader& r) {
    // The length cannot be checked in full until the kind is known, so this first asks for the two
    // fields that the shortest kind has, and each case then demands its exact count.
    const std::uint32_t count = r.ReadArrayHeader();
    if (count < 2) throw FormatException("A saved sprite texture record is too short.");
    SpriteTextureSaveData d;
    const std::int32_t kind = r.ReadInt32();
    switch (kind) {
    case 0:
        if (count != 3) throw FormatException("A saved solid colour texture must have 3 fields.");
        d.Kind = SpriteTextureKind::SolidColor;
        d.Color = engine::ReadVector4(r);
        r.ExpectArrayHeader(2);
        d.Width = ReadSize(r);
        d.Height = ReadSize(r);
        break;
    case 1:
        if (count != 3) throw FormatException("A saved content texture must have 3 fields.");
        d.Kind = SpriteTextureKind::ContentAsset;
        // No colour is stored for this kind, so it is set to white, which leaves the picture
        // untinted.
        d.Color = {1, 1, 1, 1};
        if (!r.TryReadNil()) d.AssetPath = r.ReadString();
        if (!r.TryReadNil()) {
            r.ExpectArrayHeader(4);
            SourceRect rect;
            rect.X = r.ReadInt32();
            rect.Y = r.ReadInt32();
            rect.Width = ReadSize(r);
            rect.Height = ReadSize(r);
            d.Rect = rect;
        }
        break;
    case 2:
        if (count != 2) throw FormatException("A saved texture record must have 2 fields.");
        d.Kind = SpriteTextureKind::OwnedTexture;
        d.Color = {1, 1, 1, 1};
        d.TextureIndex = engine::ReadOptionalInt(r);
        break;
    default:
        // Kinds 3 and 4 are written as 2; anything else names no texture.
        throw FormatException("Unknown saved sprite texture kind " + std::to_string(kind) + ".");
    }
    return d;
}

// ---- SpriteTexture ----

SpriteTexture& SpriteTexture::operator=(SpriteTexture&& other) noexcept {
    // Without this test a self-move would dispose the very texture it is meant to keep.
    if (this != &other) {
        // The old content goes while kind_, asset_ and render_ still belong together, so the
        // resource sets are forgotten in the context that made them.
        Dispose();
        kind_ = other.kind_;
        asset_ = std::move(other.asset_);
        // A moved-from optional still counts as holding a value; emptying it makes a later Dispose
        // of the source skip the asset.
        other.asset_.reset();
        assetPath_ = std::move(other.assetPath_);
        imageSize_ = other.imageSize_;
        pooled_ = std::move(other.pooled_);
        owned_ = std::move(other.owned_);
        color_ = other.color_;
        rect_ = other.rect_;
        render_ = other.render_;
    }
    return *this;
}

SpriteTexture SpriteTexture::SolidColor(Vector4 color, std::int32_t width, std::int32_t height) {
    SpriteTexture t;
    t.kind_ = SpriteTextureKind::SolidColor;
    t.color_ = color;
    // No texture is made for a colour; the rectangle only carries the size. Negative sizes become
    // 0, so -5 by 20 gives 0 by 20.
    t.rect_ = SourceRect{0, 0, std::max(width, 0), std::max(height, 0)};
    return t;
}

SpriteTexture SpriteTexture::FromAsset(content::AssetRef<content::Texture> asset, content::TextureSize imageSize,
                                       std::optional<SourceRect> rect, RenderContext* render) {
    SpriteTexture t;
    t.kind_ = SpriteTextureKind::ContentAsset;
    // The path must be read before the reference is moved from. An empty reference is not stored,
    // after which GetTexture returns null and HasFailed returns true.
    t.assetPath_ = asset.Path();
    if (asset) t.asset_ = std::move(asset);
    t.imageSize_ = imageSize;
    t.rect_ = rect;
    t.render_ = render;
    return t;
}

SpriteTexture SpriteTexture::FromTexture(SpriteTextureKind kind, std::shared_ptr<OwnedSpriteTexture> texture) {
    if (kind != SpriteTextureKind::OwnedTexture && kind != SpriteTextureKind::BorrowedTexture)
        throw ArgumentOutOfRangeException("kind");
    SpriteTexture t;
    t.kind_ = kind;
    // The raw pointer is taken before the shared pointer is moved; it stays valid because owned_
    // keeps the object alive. Without a picture no rectangle is set, and GetSize falls back to
    // imageSize_.
    const platform::Texture* value = texture ? texture->Value() : nullptr;
    t.owned_ = std::move(texture);
    if (value)
        t.rect_ = SourceRect{0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(value->Width(), INT32_MAX)),
                             static_cast<std::int32_t>(std::min<std::uint32_t>(value->Height(), INT32_MAX))};
    return t;
}

SpriteTexture SpriteTexture::FromPooledTexture(std::shared_ptr<RenderTexture> texture) {
    SpriteTexture t;
    t.kind_ = SpriteTextureKind::PooledTexture;
    if (texture)
        t.rect_ = SourceRect{0, 0,
                             static_cast<std::int32_t>(std::min<std::uint32_t>(texture->Texture().Width(), INT32_MAX)),
                             static_cast<std::int32_t>(std::min<std::uint32_t>(texture->Texture().Height(), INT32_MAX))};
    // Moved last, because the rectangle above is measured through the same pointer.
    t.pooled_ = std::move(texture);
    return t;
}

SpriteTexture SpriteTexture::FromSaveData(const SpriteTextureSaveData& data, engine::GameLoadingContext& loading) {
    // Without a game there is no render context; the texture is still built, but has no context to
    // notify when it is disposed.
    RenderContext* render = loading.Game ? loading.Game->Render() : nullptr;
    switch (data.Kind) {
    case SpriteTextureKind::SolidColor: {
        SpriteTexture t = SolidColor(data.Color, data.Width, data.Height);
        return t;
    }
    case SpriteTextureKind::ContentAsset: {
        content::ContentManager* content = loading.Game ? loading.Game->Content() : nullptr;
        std::optional<content::AssetRef<content::Texture>> asset;
        content::TextureSize size;
        // The path came from a file: the content manager keeps it inside the content folder.
        if (content && data.AssetPath) asset = content->RequestTexture(*data.AssetPath, size);
        if (!asset && data.AssetPath && loading.Game)
            loading.Game->GameLogger().Log("The saved image '" + *data.AssetPath + "' could not be loaded.", 3, 0);
        // An image that cannot be found still yields a content texture with its path and
        // rectangle. It draws nothing, but the next save writes the same path again, so the
        // reference is not lost.
        SpriteTexture t;
        t.kind_ = SpriteTextureKind::ContentAsset;
        t.assetPath_ = data.AssetPath.value_or("");
        if (asset) t.asset_ = std::move(*asset);
        t.imageSize_ = size;
        t.rect_ = data.Rect;
        t.render_ = render;
        return t;
    }
    case SpriteTextureKind::OwnedTexture: {
        // The saved textures are read while consecutive files exist: a deleted file shortens the list.
        if (!data.TextureIndex || *data.TextureIndex < 0)
            throw FormatException("A saved sprite texture names no saved texture.");
        // The index is known to be present and not negative here, so the cast to an unsigned type
        // cannot wrap. An index past the end of the saved list is expected to give null, which is
        // refused below.
        std::shared_ptr<content::Texture> texture = loading.TextureAt(static_cast<std::size_t>(*data.TextureIndex));
        if (!texture)
            throw FormatException("The saved texture " + std::to_string(*data.TextureIndex) + " is missing.");
        auto owned = std::make_shared<OwnedSpriteTexture>(std::move(texture), render);
        if (!owned->Value()) throw FormatException("The saved texture " + std::to_string(*data.TextureIndex) +
                                                   " holds no picture.");
        return FromTexture(SpriteTextureKind::OwnedTexture, std::move(owned));
    }
    default: ThrowHelper::Unreachable();
    }
}

// Never waits for loading: null means that there is nothing to draw now, whether the image is
// still decoding, has failed or was never found, and the caller skips its quad.
platform::Texture* SpriteTexture::GetTexture(RenderContext& render) const {
    switch (kind_) {
    case SpriteTextureKind::SolidColor: return &render.WhiteTexture();
    case SpriteTextureKind::ContentAsset: {
        if (!asset_ || !asset_->Owner()) return nullptr; // the image was never found
        AssetTexture found = LookUpAsset(*asset_->Owner(), *asset_);
        return found.Texture;
    }
    case SpriteTextureKind::PooledTexture: return pooled_ ? &pooled_->Texture() : nullptr;
    case SpriteTextureKind::OwnedTexture:
    case SpriteTextureKind::BorrowedTexture:
        // A borrowed texture can be held either way: FromTexture fills owned_, while cloning a
        // pooled texture fills pooled_.
        if (owned_) return owned_->Value();
        if (pooled_) return &pooled_->Texture();
        return nullptr;
    }
    ThrowHelper::Unreachable();
}

// An image still loading is not a failure. One without a reference or a content manager is,
// because nothing will ever arrive for it.
bool SpriteTexture::HasFailed(RenderContext*) const {
    if (kind_ != SpriteTextureKind::ContentAsset) return false;
    if (!asset_ || !asset_->Owner()) return true;
    return LookUpAsset(*asset_->Owner(), *asset_).Status == AssetTexture::State::Failed;
}

SizeF SpriteTexture::GetSize(const RenderContext*) const {
    // The rectangle wins over the image size: a 64 by 64 cut from a 512 by 256 image measures 64
    // by 64. For a whole content image the size given at request time is used, so layout need not
    // wait for decoding.
    if (rect_) return {static_cast<float>(rect_->Width), static_cast<float>(rect_->Height)};
    return {static_cast<float>(imageSize_.Width), static_cast<float>(imageSize_.Height)};
}

std::array<Vector2, 2> SpriteTexture::GetUvRect() const {
    // The other kinds carry a rectangle that starts at 0, 0 and spans the whole picture, so they
    // use the full 0..1 range. An image size of 0 takes that way too, which avoids a division by
    // zero.
    if (kind_ == SpriteTextureKind::ContentAsset && rect_ && imageSize_.Width > 0 && imageSize_.Height > 0) {
        const float w = static_cast<float>(imageSize_.Width), h = static_cast<float>(imageSize_.Height);
        // For a 400 by 200 image, the rectangle at (100, 50) sized 200 by 100 gives (0.25, 0.25)
        // to (0.75, 0.75). The far edge is summed in 64 bits because X plus Width can exceed the
        // 32-bit range.
        return {Vector2{static_cast<float>(rect_->X) / w, static_cast<float>(rect_->Y) / h},
                Vector2{static_cast<float>(rect_->X + static_cast<std::int64_t>(rect_->Width)) / w,
                        static_cast<float>(rect_->Y + static_cast<std::int64_t>(rect_->Height)) / h}};
    }
    return {Vector2{0, 0}, Vector2{1, 1}};
}

// Makes a second holder of the same picture, not a copy of its pixels. Each holder can be disposed
// on its own, as the content cache or the shared pointer counts them.
SpriteTexture SpriteTexture::Clone() const {
    SpriteTexture t;
    t.kind_ = kind_;
    t.color_ = color_;
    t.rect_ = rect_;
    t.render_ = render_;
    t.imageSize_ = imageSize_;
    t.assetPath_ = assetPath_;
    switch (kind_) {
    case SpriteTextureKind::ContentAsset:
        t.color_ = {1, 1, 1, 1};
        if (asset_) {
            // The clone takes its own reference in the content cache, so disposing the original
            // leaves this one usable. An empty clone is not stored, which makes the new texture
            // count as failed.
            content::AssetRef<content::Texture> copy = asset_->Clone();
            if (copy) t.asset_ = std::move(copy);
        }
        break;
    case SpriteTextureKind::PooledTexture:
        // Borrowed, but counted: the pool gets the texture back only when the last holder lets go.
        t.kind_ = SpriteTextureKind::BorrowedTexture;
        t.pooled_ = pooled_;
        break;
    default:
        t.pooled_ = pooled_;
        t.owned_ = owned_;
        break;
    }
    return t;
}

// Can be called again without effect, since the asset and both shared pointers are empty after the
// first call; assignment relies on it to clear the target.
void SpriteTexture::Dispose() {
    if (asset_) {
        if (content::ContentManager* owner = asset_->Owner(); owner && render_) {
            // The last reference disposes the texture: drop the resource sets over it first.
            const content::ContentManager::CacheEntry* entry = owner->TryGetEntry(asset_->Handle());
            // A count of 1 means that this object is the last holder. With more holders the
            // texture lives on and its resource sets may stay; with no loaded asset there is
            // nothing to forget.
            if (entry && entry->RefCount <= 1 && entry->Asset)
                if (auto* gpu = dynamic_cast<content::GpuTexture*>(entry->Asset.get()))
                    render_->ForgetResource(gpu->Value());
        }
        asset_->Dispose();
        asset_.reset();
    }
    // This gives up just this holder's share; clones that hold the same texture keep it alive.
    pooled_.reset();
    owned_.reset();
}

SpriteTextureSaveData SpriteTexture::ToSaveData(engine::GameSavingContext& saving) const {
    SpriteTextureSaveData d;
    switch (kind_) {
    case SpriteTextureKind::SolidColor:
        d.Kind = kind_;
        d.Color = color_;
        d.Width = rect_ ? rect_->Width : 0;
        d.Height = rect_ ? rect_->Height : 0;
        return d;
    case SpriteTextureKind::ContentAsset:
        d.Kind = kind_;
        // An empty path stands for no path and is written as nil; FromSaveData turns nil back into
        // an empty string.
        if (!assetPath_.empty()) d.AssetPath = assetPath_;
        d.Rect = rect_;
        return d;
    case SpriteTextureKind::OwnedTexture:
    case SpriteTextureKind::BorrowedTexture:
    case SpriteTextureKind::PooledTexture: {
        // After loading, a pooled or borrowed picture comes back as an owned texture with pixels
        // of its own.
        d.Kind = SpriteTextureKind::OwnedTexture;
        engine::GameContext* game = saving.Game();
        RenderContext* render = game ? game->Render() : nullptr;
        platform::Texture* texture = render ? GetTexture(*render) : nullptr;
        // Saving stops here because a record without a texture index would be refused on loading.
        if (!render || !texture) throw NotSupportedException("This build cannot save the textures of its sprites.");
        // Each call makes a new copy, so two clones that share one texture hand two copies to the
        // save.
        const std::size_t index = saving.AddTexture(engine::RenderSaveGraphics::CopyForSave(*render, *texture));
        // The record stores the index as a signed 32-bit number; a larger one would turn negative
        // in the cast, and FromSaveData rejects negative indexes.
        if (index > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw InvalidOperationException("Too many textures in one save.");
        d.TextureIndex = static_cast<std::int32_t>(index);
        return d;
    }
    }
    ThrowHelper::Unreachable();
}

} // namespace kv::graphics
