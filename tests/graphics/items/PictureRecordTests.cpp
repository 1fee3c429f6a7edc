// The saved forms of colour sources, boxes and masks: their bytes, and the sizes a save may not carry.
#include "graphics/items/AlphaMask.h"
#include "graphics/items/ColorSource.h"
#include "graphics/items/ConstraintBox.h"
#include "graphics/items/Sprite.h"

#include "ItemTestSupport.h"
#include "common/Errors.h"
#include "engine/World.h"

#include <gmock/gmock.h>

namespace kv::graphics {
namespace {

// Turns save records into MessagePack bytes and back, and checks how boxes, masks and textures
// behave around them. The record tests go through this helper, which accepts any type with a Write
// method taking the writer. Reading back is done by each record's static Read, which is also where
// bad sizes are refused. The mask tests build on the item fixture, since a mask needs a requested
// texture and the size that came with it.
std::vector<std::uint8_t> Bytes(const auto& record) {
    platform::MsgPackWriter w;
    record.Write(w);
    return w.TakeBuffer();
}

TEST(PictureRecords, SizesBeyondTheSignedRangeAreRefusedAndZeroSizesComeBack) {
    ColorSourceSaveData colour;
    colour.Color = {0, 0.5f, 1, 1};
    // The three sizes are zero, which must not be taken for a missing size, an ordinary one, and
    // 2147483647, the largest that a signed 32-bit integer holds.
    for (std::uint32_t size : {0u, 7u, 0x7FFFFFFFu}) {
        colour.Width = size;
        colour.Height = size;
        const std::vector<std::uint8_t> bytes = Bytes(colour);
        platform::MsgPackReader r(bytes);
        EXPECT_EQ(ColorSourceSaveData::Read(r), colour) << size;
    }
    ConstraintBoxSaveData box;
    box.Flag = true;
    box.Size = std::pair{3u, 4u};
    const std::vector<std::uint8_t> boxBytes = Bytes(box);
    {
        platform::MsgPackReader r(boxBytes);
        EXPECT_EQ(ConstraintBoxSaveData::Read(r), box);
    }
    // 0x80000000 as either size: a sprite's rectangle holds signed 32-bit sizes.
    for (bool second : {false, true}) {
        // Only one side is too large in each pass and the other is 1, so a check made on the width
        // alone would fail the second pass. Writing accepts the size; the exception is expected
        // from Read.
        colour.Width = second ? 1 : 0x80000000u;
        colour.Height = second ? 0x80000000u : 1;
        const std::vector<std::uint8_t> bytes = Bytes(colour);
        platform::MsgPackReader r(bytes);
        EXPECT_THROW(ColorSourceSaveData::Read(r), FormatException);
        box.Size = second ? std::pair{1u, 0x80000000u} : std::pair{0x80000000u, 1u};
        const std::vector<std::uint8_t> b = Bytes(box);
        platform::MsgPackReader rb(b);
        EXPECT_THROW(ConstraintBoxSaveData::Read(rb), FormatException);
    }
}

TEST(PictureRecords, AMaskSavesItsPathAndNoSizeAndItsSizeIsTheImages) {
    fakes::ItemFixture f;
    f.WritePng("m.png", 12, 5, 0xFFFFFFFF);
    content::TextureSize size;
    auto asset = f.Request("m.png", &size);
    // Declared after the fixture and so destroyed before it: the mask's asset reference goes while
    // the content manager still exists.
    engine::World world;
    // The world takes ownership; the raw pointer serves only as long as the world keeps the mask.
    auto* mask = world.Add(std::make_unique<AlphaMask>(engine::EntityId("m", 0), nullptr, 2, true, std::move(asset),
                                                       "m.png", size),
                           world.RenderItems(), true);
    world.FlushEntityCommands();
    // The size is known before Resolve has run, because it comes from the request and not from the
    // decoded texture.
    EXPECT_EQ(mask->GetSize(nullptr), (SizeF{12, 5}));
    const ConstraintBoxSaveData data = mask->ToBoxSaveData(world);
    EXPECT_FALSE(data.Size);
    EXPECT_EQ(data.MaskPath, "m.png");
    EXPECT_TRUE(data.Flag);
    // The last eight bytes are true (C3), nil for the absent size (C0), the header of a five-byte
    // string (A0 + 5 = A5) and its five letters.
    const std::vector<std::uint8_t> bytes = Bytes(data);
    // ..., true, nil, "m.png"
    EXPECT_THAT(std::vector<std::uint8_t>(bytes.end() - 8, bytes.end()),
                ::testing::ElementsAre(0xC3, 0xC0, 0xA5, 'm', '.', 'p', 'n', 'g'));
    f.Resolve();
}

TEST(AlphaMaskBox, ItsFlagDecidesWhetherChildrenStartAtItAndFollowItsRequests) {
    fakes::ItemFixture f;
    f.WritePng("m.png", 20, 20, 0xFFFFFFFF);
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        content::TextureSize size;
        AlphaMask mask(engine::EntityId("m", 0), nullptr, 0, flag, f.Request("m.png", &size), "m.png", size);
        // Away from the origin, so that a position measured from the box differs from one measured
        // from the screen's corner.
        mask.ItemTransform.Position = {30, 10, 0};
        Sprite child(engine::EntityId("m/s", 0), &mask, 0, SpriteTexture::SolidColor({1, 1, 1, 1}, 4, 4));
        mask.AddChild(&child);
        // This only computes a position. The child's own stays at zero until the move below.
        const Vector3 at = child.ResolvePosition(f.render.context.get(), script::KvCoordinate::FromValue(0, false),
                                                 script::KvCoordinate::FromValue(0, false));
        EXPECT_EQ(at, flag ? (Vector3{30, 10, 0}) : (Vector3{0, 0, 0})) << "x = 0 is the box's edge only with the flag";
        // With a zero duration the new opacity has to be there at once: no update runs between the
        // call and the check.
        mask.Fade(0.25f, script::TimeSpan{}, script::KvEaseFunction::None);
        mask.Move(f.render.context.get(), script::KvCoordinate::FromValue(5, false), script::KvCoordinate::FromValue(6, false), script::TimeSpan{},
                  script::KvEaseFunction::None);
        EXPECT_FLOAT_EQ(child.Color.W, flag ? 0.25f : 1.0f);
        // The move reaches the child first, placed from the box where it still is: (30 + 5, 10 + 6).
        EXPECT_EQ(child.ItemTransform.Position, flag ? (Vector3{35, 16, 0}) : (Vector3{0, 0, 0}));
    }
    // Collects the textures requested in both passes; the checks above needed only their size.
    f.Resolve();
}

TEST(PictureRecords, AnAssetGoneFromTheCacheIsABugAtDrawingTime) {
    fakes::ItemFixture f;
    // A reference whose entry the cache never had: not a failed image, a broken reference.
    content::AssetRef<content::Texture> stale(f.content.get(), "gone.png", FreeListHandle{});
    // The size is passed in, so building the texture does not need the cache entry. It happens
    // outside the try block because the error is expected only when the texture is fetched.
    SpriteTexture t = SpriteTexture::FromAsset(std::move(stale), {4, 4});
    // The exception is caught by hand to compare its whole message, which must name the asset. An
    // exception of another type is not caught here and fails the test as well.
    try {
        t.GetTexture(*f.render.context);
        FAIL() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "BUG: asset 'gone.png' is missing from the cache.");
    }
}

} // namespace
} // namespace kv::graphics
