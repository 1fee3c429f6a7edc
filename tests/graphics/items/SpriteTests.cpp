/*
 * Checks how a sprite's picture is measured, shared, saved and drawn, judging by reference counts,
 * written bytes and recorded GPU commands rather than by pixels. Image tests write a PNG, request
 * it, which yields its size at once, and call Resolve before they look at the decoded result. The
 * drawing tests then run sprites through update, layout and render inside one frame and inspect
 * the draws that come back. Several tests depend on release order, because images, pooled textures
 * and transition masks must outlive the last draw or clone that uses them.
 */
#include "graphics/items/Sprite.h"

#include "ItemTestSupport.h"
#include "common/Errors.h"
#include "content/GpuTexture.h"
#include "engine/save/SaveContexts.h"
#include "engine/save/WorldSaveData.h"
#include "graphics/items/AlphaMask.h"
#include "graphics/items/Image.h"

#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace kv::graphics {
namespace {

using engine::EntityId;
using fakes::ItemFixture;
using platform::RecordedDraw;

TEST(SpriteTexture, SizeAndTextureCornersFollowTheSourceRectangleOfAnImageOnly) {
    ItemFixture f;
    f.WritePng("wide.png", 128, 64, 0xFF0000FF);
    struct Case {
        const char* name;
        std::optional<SourceRect> rect;
        SizeF size;
        std::array<Vector2, 2> uv;
    };
    // The clip's corners are its pixel edges over the image size: u runs from 32 / 128 = 0.25 to
    // 64 / 128 = 0.5, and v from 0 to 32 / 64 = 0.5.
    const Case cases[] = {
        {"whole image", std::nullopt, {128, 64}, {Vector2{0, 0}, Vector2{1, 1}}},
        {"clip of 32 at (32, 0)", SourceRect{32, 0, 32, 32}, {32, 32}, {Vector2{0.25f, 0}, Vector2{0.5f, 0.5f}}},
    };
    for (const Case& c : cases) {
        content::TextureSize size;
        // The size is filled in by the request itself. The checks below run before Resolve, so
        // size and corners must not depend on the decoded picture.
        auto asset = f.Request("wide.png", &size);
        SpriteTexture t = SpriteTexture::FromAsset(std::move(asset), size, c.rect);
        EXPECT_EQ(t.GetSize(nullptr), c.size) << c.name;
        EXPECT_EQ(t.GetUvRect()[0], c.uv[0]) << c.name;
        EXPECT_EQ(t.GetUvRect()[1], c.uv[1]) << c.name;
    }
    // A solid colour keeps the whole white texture whatever its rectangle; a negative size is empty.
    SpriteTexture solid = SpriteTexture::SolidColor({1, 0, 0, 1}, 40, -3);
    // Each side is clamped on its own: the height of -3 becomes 0 and the width of 40 stays.
    EXPECT_EQ(solid.GetSize(nullptr), (SizeF{40, 0}));
    EXPECT_EQ(solid.GetUvRect()[1], (Vector2{1, 1}));
    EXPECT_EQ(solid.GetTexture(*f.render.context), &f.render.context->WhiteTexture());
    f.Resolve();
}

TEST(SpriteTexture, ClonesKeepTheirPicturesUntilTheLastHolderLetsGo) {
    ItemFixture f;
    f.WritePng("a.png", 4, 4, 0xFFFFFFFF);
    content::TextureSize size;
    auto original = std::make_unique<SpriteTexture>(SpriteTexture::FromAsset(f.Request("a.png", &size), size));
    f.Resolve();
    // Taken while the original is alive, since the cache is still queried by this handle after the
    // original is gone.
    const FreeListHandle handle = original->Asset()->Handle();
    SpriteTexture clone = original->Clone();
    EXPECT_EQ(clone.Kind(), SpriteTextureKind::ContentAsset);
    // One reference belongs to the original and one to the clone, so cloning adds a reference
    // instead of loading the image again.
    EXPECT_EQ(f.content->TryGetEntry(handle)->RefCount, 2);
    original.reset();
    ASSERT_NE(f.content->TryGetEntry(handle), nullptr) << "the clone keeps the image cached";
    EXPECT_NE(clone.GetTexture(*f.render.context), nullptr);
    clone.Dispose();
    // Disposing the last holder drops the entry at once, without another frame or Resolve in
    // between.
    EXPECT_EQ(f.content->TryGetEntry(handle), nullptr);

    // A captured screen: the clone borrows it, and the pool gets it back only from the last holder.
    auto& pool = f.render.context->OffscreenTexturePool();
    // Baseline for the counts below. One texture less is idle while the capture is held, whether
    // by the screen, by its clone or by both.
    const std::size_t idle = pool.IdleCount();
    auto screen = std::make_unique<SpriteTexture>(
        SpriteTexture::FromPooledTexture(std::make_shared<RenderTexture>(PooledTexture::Rent(pool))));
    EXPECT_EQ(pool.IdleCount(), idle - 1);
    SpriteTexture borrowed = screen->Clone();
    EXPECT_EQ(borrowed.Kind(), SpriteTextureKind::BorrowedTexture);
    // Kept to compare identities: a texture handed out again while the clone shows it would have
    // this same address.
    platform::Texture* shown = borrowed.GetTexture(*f.render.context);
    screen.reset();
    EXPECT_EQ(pool.IdleCount(), idle - 1) << "the borrowed copy still shows the capture";
    // The next capture rents another texture, never the one still shown.
    PooledTexture next = PooledTexture::Rent(pool);
    EXPECT_NE(next.Texture(), shown);
    // Goes back before the borrowed copy does, so that the final count can reach the baseline
    // again.
    next.Dispose();
    borrowed.Dispose();
    EXPECT_EQ(pool.IdleCount(), idle);
}

TEST(SpriteTextureSaveData, WritesEachKindToTheByteAndRejectsWhatNamesNoTexture) {
    struct Case {
        const char* name;
        SpriteTextureSaveData data;
        std::vector<std::uint8_t> bytes;
    };
    SpriteTextureSaveData solid;
    solid.Kind = SpriteTextureKind::SolidColor;
    solid.Color = {1, 0, 0, 1};
    solid.Width = 2;
    solid.Height = 300;
    SpriteTextureSaveData asset;
    asset.Kind = SpriteTextureKind::ContentAsset;
    asset.AssetPath = "a";
    asset.Rect = SourceRect{1, 2, 3, 4};
    SpriteTextureSaveData owned;
    owned.Kind = SpriteTextureKind::OwnedTexture;
    owned.TextureIndex = 1;
    // The leading byte is a MessagePack array of three or two elements, and the kind comes first.
    // Colour parts are 0xCA floats, big-endian, with 3F 80 00 00 for 1. The width 2 fits in one
    // byte, while 300 needs 0xCD and two bytes, 01 2C.
    const Case cases[] = {
        {"solid colour", solid,
         {0x93, 0x00, 0x94, 0xCA, 0x3F, 0x80, 0, 0, 0xCA, 0, 0, 0, 0, 0xCA, 0, 0, 0, 0, 0xCA, 0x3F, 0x80, 0, 0,
          0x92, 0x02, 0xCD, 0x01, 0x2C}},
        {"content asset", asset, {0x93, 0x01, 0xA1, 'a', 0x94, 0x01, 0x02, 0x03, 0x04}},
        {"saved texture", owned, {0x92, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        platform::MsgPackWriter w;
        c.data.Write(w);
        EXPECT_THAT(w.TakeBuffer(), ::testing::ElementsAreArray(c.bytes)) << c.name;
        // Reads the expected bytes and not the writer's output, so a mistake made alike in Write
        // and Read can't cancel itself out.
        platform::MsgPackReader r(c.bytes);
        EXPECT_EQ(SpriteTextureSaveData::Read(r), c.data) << c.name;
    }
    // In the third record 0xFF is the one-byte form of -1. The last one announces a single
    // element, so the kind is there but no index follows it.
    const std::vector<std::vector<std::uint8_t>> bad{
        {0x92, 0x03, 0x00},                               // kind 3 is written as 2
        {0x92, 0x07, 0x00},                               // no such kind
        {0x93, 0x00, 0x94, 0, 0, 0, 0, 0x92, 0xFF, 0x01}, // negative width
        {0x91, 0x02},                                     // truncated
    };
    for (const auto& bytes : bad) {
        platform::MsgPackReader r(bytes);
        EXPECT_ANY_THROW(SpriteTextureSaveData::Read(r));
    }
}

TEST(SpriteTextureSaveData, ASavedTextureIndexMustNameATextureOfTheSlot) {
    ItemFixture f;
    engine::GameLoadingContext loading;
    auto staging = f.render.device.ResourceFactory().CreateTexture(platform::TextureDescription::Texture2D(
        2, 2, 1, 1, platform::PixelFormat::R8G8B8A8UNorm, platform::TextureUsage::Sampled));
    // The slot holds exactly one texture, so 0 is the only valid index. A missing index, 1 (just
    // past the end) and -1 must each be refused.
    loading.Textures.push_back(std::make_shared<content::GpuTexture>(std::move(staging)));
    SpriteTextureSaveData data;
    data.Kind = SpriteTextureKind::OwnedTexture;
    for (std::optional<std::int32_t> index : {std::optional<std::int32_t>{}, std::optional<std::int32_t>{1},
                                               std::optional<std::int32_t>{-1}}) {
        data.TextureIndex = index;
        EXPECT_THROW(SpriteTexture::FromSaveData(data, loading), FormatException);
    }
    data.TextureIndex = 0;
    SpriteTexture t = SpriteTexture::FromSaveData(data, loading);
    EXPECT_EQ(t.Kind(), SpriteTextureKind::OwnedTexture);
    // No render context is passed: the size comes from the loaded texture, as the save data gives
    // none.
    EXPECT_EQ(t.GetSize(nullptr), (SizeF{2, 2}));
    // Clones share the texture: it lives while one of them does.
    SpriteTexture clone = t.Clone();
    // Three holders share the texture: the loading context, t and the clone. The first two let go
    // here, and the clone alone must keep it usable.
    loading.Textures.clear();
    t.Dispose();
    EXPECT_NE(clone.GetTexture(*f.render.context), nullptr);
}

// Base for the tests that draw. Sprites are locals of the test bodies, so they are destroyed
// before the fixture that holds the render context and the content cache.
class SpriteDrawTest : public ::testing::Test {
protected:
    // The caller owns the sprite; the parent is only given a raw pointer through AddChild. A null
    // parent makes a root item.
    std::unique_ptr<Sprite> MakeSprite(const std::string& path, engine::Entity* parent, SpriteTexture texture,
                                       Vector3 position = {}) {
        auto s = std::make_unique<Sprite>(EntityId(path, 1), parent, 0, std::move(texture));
        if (parent) parent->AddChild(s.get());
        s->ItemTransform.Position = position;
        return s;
    }
    // The image is merely requested here. A test calls f.Resolve() before it draws, or before it
    // expects a failed decode to show.
    SpriteTexture Asset(const std::string& name, std::optional<SourceRect> rect = std::nullopt) {
        content::TextureSize size;
        auto asset = f.Request(name, &size);
        return SpriteTexture::FromAsset(std::move(asset), size, rect);
    }
    // Runs one frame of 16 ms in three passes, so all items are updated before the first layout
    // and all are laid out before the first render. List a parent before its children.
    std::vector<RecordedDraw> Draw(std::initializer_list<RenderItem*> items) {
        return f.Frame([&](RenderContext& render) {
            for (RenderItem* item : items) item->Update(&render, 16, true);
            for (RenderItem* item : items) item->Layout(render);
            for (RenderItem* item : items) item->Render(render, render.MainBatch());
        });
    }

    ItemFixture f;
};

TEST_F(SpriteDrawTest, AnImageWhoseDecodeFailedDrawsNothingAndTheOthersStillDraw) {
    f.WritePng("good.png", 4, 4, 0x00FF00FF);
    f.WriteCorruptPng("bad.png", 8, 8);
    // The broken image comes first in the draw list, so a failure that stopped the frame would
    // also lose the good sprite. The good one is recognised by its X of 10.
    auto bad = MakeSprite("bad", nullptr, Asset("bad.png"));
    auto good = MakeSprite("good", nullptr, Asset("good.png"), {10, 0, 0});
    f.Resolve();
    EXPECT_EQ(bad->GetSize(nullptr), (SizeF{8, 8})) << "the header was read";
    EXPECT_TRUE(bad->Texture().HasFailed(nullptr));
    std::vector<RecordedDraw> draws = Draw({bad.get(), good.get()});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(f.VerticesOf(draws[0])[0].X, 10.0f);
}

TEST_F(SpriteDrawTest, ASpriteTakesTheNearestMaskAndItsPositionLessTheTargetOriginOffscreen) {
    f.WritePng("mask.png", 16, 16, 0xFFFFFFFF);
    f.WritePng("inner.png", 16, 16, 0x808080FF);
    f.WritePng("pic.png", 8, 8, 0xFF0000FF);
    content::TextureSize size;
    // The outer mask is a decoy: it is an ancestor of the sprite too, but the inner one is nearer
    // and has to win.
    AlphaMask outer(EntityId("m", 1), nullptr, 0, true, f.Request("mask.png", &size), "mask.png", size);
    AlphaMask inner(EntityId("m/n", 1), &outer, 0, true, f.Request("inner.png", &size), "inner.png", size);
    outer.AddChild(&inner);
    outer.ItemTransform.Position = {4, 2, 0};
    inner.ItemTransform.Position = {6, 3, 0};
    auto sprite = MakeSprite("m/n/s", &inner, Asset("pic.png"), {10, 12, 0});
    f.Resolve();
    std::vector<RecordedDraw> draws = Draw({&outer, sprite.get()});
    // The outer mask was rendered as well, yet the sprite's quad is the single draw: a mask adds
    // none of its own.
    ASSERT_EQ(draws.size(), 1u);
    platform::Texture* innerMask = LookUpAsset(*f.content, *inner.Asset()).Texture;
    // In resource set 1 the picture comes first and the mask second.
    EXPECT_EQ(draws[0].ResourceSets[1]->Resources()[1], innerMask);

    // The offscreen pass draws the sprite at its target's origin (10, 12): the mask at (6, 3) moves by as much.
    f.render.device.ClearLog();
    // The log was cleared just before, so the submissions read below belong to this frame alone.
    f.render.context->BeginFrame({1, 1}, f.render.context->SwapchainTarget(), true);
    sprite->RenderOffscreen(*f.render.context);
    f.render.context->EndFrame();
    std::vector<std::array<float, 4>> positions;
    for (const auto& submission : f.render.device.Submissions())
        if (submission.ListName == "Secondary")
            for (const platform::GpuCommand& c : submission.Commands)
                if (const auto* u = std::get_if<platform::UpdateBufferCommand>(&c)) {
                    // The first 16 bytes of each buffer update are read as four floats, so an
                    // update on this list must carry at least that many. The mask position is
                    // taken from the last update.
                    std::array<float, 4> v{};
                    std::memcpy(v.data(), u->Data.data(), 16);
                    positions.push_back(v);
                }
    ASSERT_FALSE(positions.empty());
    // 6 - 10 = -4 and 3 - 12 = -9. The outer mask's (4, 2) doesn't enter, so positions are not
    // added up along the parents.
    EXPECT_EQ(positions.back(), (std::array<float, 4>{-4, -9, 0, 0}));
}

TEST_F(SpriteDrawTest, ATransitionDrawsTheTargetAxisAlignedAndAFailedMaskEndsItAtTheEndAlpha) {
    f.WritePng("pic.png", 128, 64, 0xFF0000FF);
    f.WritePng("wipe.png", 4, 4, 0x808080FF);
    f.WriteCorruptPng("broken.png", 4, 4);
    // A clipped, rotated sprite: the target holds it as laid out, so it is drawn back with UV (0, 0)-(1, 1).
    auto clipped = MakeSprite("c", nullptr, Asset("pic.png", SourceRect{32, 0, 32, 32}), {20, 10, 0});
    // A quarter turn of a 32 by 32 clip leaves its bounding box at 32 by 32, which the corner
    // checks below rely on.
    clipped->ItemTransform.Rotation = {0, 0, 90};
    clipped->StartTransition(script::TimeSpan{10'000'000}, 0, 1000, 0, script::KvEaseFunction::None,
                             f.Request("wipe.png"));
    auto failing = MakeSprite("f", nullptr, Asset("pic.png"));
    // Differs from both 0 and the end alpha, so the later 0.7 can only come from the transition
    // having ended.
    failing->Color.W = 0.2f;
    failing->StartTransition(script::TimeSpan{10'000'000}, 0, 700, 0, script::KvEaseFunction::None,
                             f.Request("broken.png"));
    // Both transitions are already running when the decode results arrive, so the broken mask is
    // discovered in the middle of a transition and not when it starts.
    f.Resolve();
    std::vector<RecordedDraw> draws = Draw({clipped.get(), failing.get()});

    EXPECT_FALSE(failing->IsAnimationActive(static_cast<int>(AnimationKind::Transition)));
    EXPECT_TRUE(failing->IsIdle());
    EXPECT_FLOAT_EQ(failing->Color.W, 0.7f);

    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].PipelineState, &f.render.context->Shaders().Transition().Pipeline());
    const RenderTarget* target = clipped->OffscreenTarget();
    ASSERT_NE(target, nullptr);
    // The cast is there because the target is handed out as const while ColorTexture() needs a
    // mutable one. The result is only compared by address.
    EXPECT_EQ(draws[0].ResourceSets[1]->Resources()[0], &const_cast<RenderTarget*>(target)->ColorTexture());
    const std::array<QuadVertex, 4> v = f.VerticesOf(draws[0]);
    const RectF& b = clipped->BoundingRect();
    EXPECT_NEAR(v[0].X, b.X, 1e-3);
    EXPECT_NEAR(v[0].Y, b.Y, 1e-3);
    EXPECT_NEAR(v[3].X, b.X + 32, 1e-3);
    EXPECT_NEAR(v[3].Y, b.Y + 32, 1e-3);
    // The whole target is sampled. Using the clip's own corners, (0.25, 0) to (0.5, 0.5), would
    // cut the picture a second time.
    EXPECT_EQ((std::array<float, 4>{v[0].U, v[0].V, v[3].U, v[3].V}), (std::array<float, 4>{0, 0, 1, 1}));
    // The transition begins at 0, yet the vertices stay opaque: its progress does not travel as
    // vertex alpha.
    EXPECT_EQ(v[0].A, 1.0f);
    // The second draw is the failed one's plain quad at its end alpha.
    EXPECT_EQ(draws[1].PipelineState, &f.render.context->Shaders().Quad().GetUnmaskedPipeline(BlendMode::Alpha));
    EXPECT_FLOAT_EQ(f.VerticesOf(draws[1])[0].A, 0.7f);
}

TEST_F(SpriteDrawTest, AFinishedTransitionKeepsItsMaskUntilTheFrameThatDrewWithItIsOver) {
    f.WritePng("wipe.png", 4, 4, 0x808080FF);
    auto sprite = MakeSprite("s", nullptr, SpriteTexture::SolidColor({1, 1, 1, 1}, 8, 8));
    content::AssetRef<content::Texture> mask = f.Request("wipe.png");
    // Copied before the mask is moved into the sprite; afterwards the cache can be asked about the
    // image without holding a reference to it.
    const FreeListHandle handle = mask.Handle();
    // 160'000 ticks are 16 ms, exactly one step of Draw. The value 1000 stands for alpha 1, as the
    // last check shows.
    sprite->StartTransition(script::TimeSpan{160'000}, 0, 1000, 0, script::KvEaseFunction::None, std::move(mask));
    f.Resolve();
    // 16 ms: the first update adds nothing, the second reaches the end; that frame still draws with the mask.
    Draw({sprite.get()});
    std::vector<RecordedDraw> last = Draw({sprite.get()});
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].PipelineState, &f.render.context->Shaders().Transition().Pipeline());
    EXPECT_FALSE(sprite->IsAnimationActive(static_cast<int>(AnimationKind::Transition))) << "its wait ends now";
    // The animation has ended but the frame's draw still refers to the mask, so releasing it on
    // completion would be too early. The next update lets it go.
    EXPECT_NE(f.content->TryGetEntry(handle), nullptr) << "a draw of this frame samples it";
    sprite->Update(f.render.context.get(), 16, true);
    EXPECT_EQ(f.content->TryGetEntry(handle), nullptr);
    EXPECT_FLOAT_EQ(sprite->Color.W, 1.0f);
}

TEST_F(SpriteDrawTest, AHiddenOrEmptySpriteInATransitionRequestsNoTarget) {
    f.WritePng("wipe.png", 4, 4, 0x808080FF);
    auto empty = MakeSprite("e", nullptr, SpriteTexture::SolidColor({1, 1, 1, 1}, 0, 10));
    auto hidden = MakeSprite("h", nullptr, SpriteTexture::SolidColor({1, 1, 1, 1}, 10, 10));
    // Set before the transition starts, so the sprite isn't visible in any frame of it. The other
    // sprite is visible but has a width of 0.
    hidden->Hidden = 1;
    for (Sprite* s : {empty.get(), hidden.get()})
        s->StartTransition(script::TimeSpan{10'000'000}, 0, 1000, 0, script::KvEaseFunction::None,
                           f.Request("wipe.png"));
    f.Resolve();
    // An empty draw list alone would not prove the point, since a target could have been requested
    // and left unused; hence the two pointer checks.
    EXPECT_TRUE(Draw({empty.get(), hidden.get()}).empty());
    EXPECT_EQ(empty->OffscreenTarget(), nullptr);
    EXPECT_EQ(hidden->OffscreenTarget(), nullptr);
}

} // namespace
} // namespace kv::graphics
