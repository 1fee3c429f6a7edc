// The picture built-ins: images, colour sources, sprites and alpha masks, and the queries of their size and place.
#include "engine/builtins/Builtins.h"

#include "common/Checked.h"
#include "common/Errors.h"
#include "content/ContentManager.h"
#include "engine/SaveRecords.h"
#include "engine/host/GameContext.h"
#include "engine/process/GameProcess.h"
#include "graphics/RenderContext.h"
#include "graphics/RenderItem2D.h"
#include "graphics/RenderTexture.h"
#include "graphics/core/PooledTexture.h"
#include "graphics/items/AlphaMask.h"
#include "graphics/items/ColorSource.h"
#include "graphics/items/Image.h"
#include "graphics/items/Sprite.h"
#include "graphics/items/SpriteTexture.h"

#include <algorithm>
#include <cctype>

namespace kv::engine {

namespace {

// The same level goes to both IsEnabled and Log, so the guard and the message it protects agree.
constexpr std::int32_t WarningLevel = 3;

// Compares without regard to case: "Screen" and "SCREEN" both match. Only the script's side is
// lowered, so the constant itself must stay in lower case. The sizes are compared first because
// this form of std::equal would read past the end of the constant for a longer source.
bool IsScreen(const std::string& source) {
    constexpr std::string_view screen = "screen";
    return source.size() == screen.size() &&
           std::equal(source.begin(), source.end(), screen.begin(), [](char a, char b) {
               // The cast is needed because std::tolower is undefined for negative values, which a
               // plain char can hold for bytes above 127.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

// Tries the screen, then the content, then the entities, and the first match wins: a content image
// hides an entity of the same name, and neither can be reached under the name "screen". An empty
// result tells the caller to create nothing.
std::optional<graphics::SpriteTexture> Builtins::ResolveSpriteSource(const std::string& source) {
    graphics::RenderContext* render = context_.Render();
    // 1. The screen: the next deferred pass draws the active process's picture into a pooled texture.
    if (IsScreen(source)) {
        // A screen source without a renderer ends here; it does not fall through to a content
        // image or an entity called "screen".
        if (!render) return std::nullopt;
        auto texture = std::make_shared<graphics::RenderTexture>(
            graphics::PooledTexture::Rent(render->OffscreenTexturePool()));
        // The capture has to be queued while the pointer is still in the local variable, since the
        // next line moves it out. The sprite and the queued operation work on the same texture,
        // which receives its picture only when that operation runs.
        context_.QueueDeferredOperation(DeferredOperation::Capture(context_.ActiveProcess(), texture));
        return graphics::SpriteTexture::FromPooledTexture(std::move(texture));
    }
    // 2. An image of the content; the content manager keeps the name inside the content folder.
    if (content::ContentManager* content = context_.Content()) {
        // Filled by the request and read only when an asset came back.
        content::TextureSize size;
        if (std::optional<content::AssetRef<content::Texture>> asset = content->RequestTexture(source, size))
            return graphics::SpriteTexture::FromAsset(std::move(*asset), size, std::nullopt, render);
    }
    // 3. An entity. A name that is no entity path (a missing file named "/x" or "a//b") is simply no source.
    std::optional<script::EntityPath> path;
    // A name can be refused by an error code or by an exception; both leave the path unset, so
    // both end in the warning below.
    try {
        script::EntityPath::ParseResult parsed = script::EntityPath::TryParse(source);
        if (parsed.Error == script::EntityPathError::None) path = std::move(parsed.Path);
    } catch (const Exception&) {
    }
    // A null entity needs no test of its own: dynamic_cast of null yields null, so both casts
    // below fail and control reaches the warning.
    Entity* entity = path && !path->Empty() ? GetEntity(*path) : nullptr;
    // The stored sizes are unsigned, so they are capped before the cast to signed: 3000000000
    // becomes 2147483647 instead of a negative number.
    if (auto* colour = dynamic_cast<graphics::ColorSource*>(entity))
        return graphics::SpriteTexture::SolidColor(colour->Color, static_cast<std::int32_t>(std::min<std::uint32_t>(colour->Width, INT32_MAX)),
                                                   static_cast<std::int32_t>(std::min<std::uint32_t>(colour->Height, INT32_MAX)));
    // The result is moved into a new item, so the image hands out a clone and keeps its own
    // texture for later uses.
    if (auto* image = dynamic_cast<graphics::Image*>(entity)) return image->Texture().Clone();
    Logger& logger = context_.GameLogger();
    // Checked first so that the message is not put together when nobody would see it.
    if (logger.IsEnabled(WarningLevel))
        logger.Log("The picture '" + source + "' is neither an image of the content nor an entity; nothing is created.",
                   WarningLevel, 0);
    return std::nullopt;
}

// Puts an Image among the world's images, with no priority or position; ResolveSpriteSource can
// later find it by path as the source of sprites. The path is resolved before the source, so a
// refused path does not queue a screen capture for nothing.
void Builtins::LoadImage(const script::EntityPath& path, const std::string& source) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    std::optional<graphics::SpriteTexture> texture = ResolveSpriteSource(source);
    if (!texture) return;
    World& world = ActiveWorld();
    world.Add(std::make_unique<graphics::Image>(target->Id, target->Parent, std::move(*texture)), world.Images(), true);
}

// Keeps a colour and a size as an entity that ResolveSpriteSource turns into a solid texture when
// a sprite names it. The size is clamped before the cast to unsigned, because -1 would otherwise
// become 4294967295.
void Builtins::LoadColor(const script::EntityPath& path, std::int32_t width, std::int32_t height,
                         script::KvColor color) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    World& world = ActiveWorld();
    // A negative size from the script is an empty one.
    world.Add(std::make_unique<graphics::ColorSource>(target->Id, target->Parent, ColorToVector(color),
                                                      static_cast<std::uint32_t>(std::max(width, 0)),
                                                      static_cast<std::uint32_t>(std::max(height, 0))),
              world.ColorSources(), true);
}

namespace {

// Shared last step of the sprite built-ins. The position is set while the sprite is still held
// here; the move then gives ownership to the world, and the returned reference refers to the
// world's object.
graphics::Sprite& AddSprite(World& world, const World::CreateTarget& target, std::int32_t priority,
                            graphics::SpriteTexture texture, graphics::RenderContext* render, script::KvCoordinate x,
                            script::KvCoordinate y) {
    auto sprite = std::make_unique<graphics::Sprite>(target.Id, target.Parent, priority, std::move(texture));
    sprite->ItemTransform.Position = sprite->ResolvePosition(render, x, y);
    return *world.Add(std::move(sprite), world.RenderItems(), true);
}

} // namespace

// Makes the solid texture directly for this sprite, so no ColorSource entity appears in the world.
void Builtins::CreateColor(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                           script::KvCoordinate y, std::int32_t width, std::int32_t height, script::KvColor color) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    AddSprite(ActiveWorld(), *target, priority, graphics::SpriteTexture::SolidColor(ColorToVector(color), width, height),
              context_.Render(), x, y);
}

void Builtins::CreateTexture(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                             script::KvCoordinate y, const std::string& source) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    std::optional<graphics::SpriteTexture> texture = ResolveSpriteSource(source);
    if (!texture) return;
    AddSprite(ActiveWorld(), *target, priority, std::move(*texture), context_.Render(), x, y);
}

void Builtins::CreateClipTexture(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                                 script::KvCoordinate y, std::int32_t sourceX, std::int32_t sourceY, std::int32_t width,
                                 std::int32_t height, const std::string& source) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    std::optional<graphics::SpriteTexture> texture = ResolveSpriteSource(source);
    if (!texture) return;
    // The clip is set on the local texture before the sprite takes it over. A negative size
    // becomes an empty one, so a width of -5 gives 0, while the source corner is passed on as
    // given.
    texture->SetRect(graphics::SourceRect{sourceX, sourceY, std::max(width, 0), std::max(height, 0)});
    AddSprite(ActiveWorld(), *target, priority, std::move(*texture), context_.Render(), x, y);
}

// Takes its picture from the content alone: unlike the sprite built-ins it does not go through
// ResolveSpriteSource, so "screen" or an entity path is just a file name here.
void Builtins::CreateMask(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                          script::KvCoordinate y, const std::string& file, bool flag) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    content::ContentManager* content = context_.Content();
    content::TextureSize size;
    std::optional<content::AssetRef<content::Texture>> asset;
    // Without a content manager the asset stays empty, so that case shares the warning and the
    // early return with a failed request.
    if (content) asset = content->RequestTexture(file, size);
    if (!asset) {
        Logger& logger = context_.GameLogger();
        if (logger.IsEnabled(WarningLevel))
            logger.Log("The mask image '" + file + "' could not be loaded; nothing is created.", WarningLevel, 0);
        return;
    }
    World& world = ActiveWorld();
    auto mask = std::make_unique<graphics::AlphaMask>(target->Id, target->Parent, priority, flag, std::move(*asset),
                                                      file, size, context_.Render());
    mask->ItemTransform.Position = mask->ResolvePosition(context_.Render(), x, y);
    world.Add(std::move(mask), world.RenderItems(), true);
}

// Returns {0, 0} both for a missing entity and for one that is not a render item, so a script
// cannot tell these from an item placed at the origin.
script::KvIntPair Builtins::Position(const script::EntityPath& path) {
    auto* item = dynamic_cast<graphics::RenderItem*>(GetEntity(path));
    if (!item) return {0, 0};
    const Vector3 p = item->ItemTransform.Position;
    return {SaturatingTruncate<std::int32_t>(p.X), SaturatingTruncate<std::int32_t>(p.Y)};
}

// Answers only for Image entities, such as those LoadImage adds; a sprite or a missing entity
// gives 0.
std::int32_t Builtins::ImageHorizon(const script::EntityPath& path) {
    auto* image = dynamic_cast<graphics::Image*>(GetEntity(path));
    return image ? SaturatingTruncate<std::int32_t>(image->Texture().GetSize(context_.Render()).Width) : 0;
}

// The height counterpart of ImageHorizon, with the same 0 for anything but an Image.
std::int32_t Builtins::ImageVertical(const script::EntityPath& path) {
    auto* image = dynamic_cast<graphics::Image*>(GetEntity(path));
    return image ? SaturatingTruncate<std::int32_t>(image->Texture().GetSize(context_.Render()).Height) : 0;
}

} // namespace kv::engine
