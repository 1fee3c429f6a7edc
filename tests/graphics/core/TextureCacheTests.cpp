// The glyph atlas on the recording device: cell sizes, where pixels and location records land, uploads at the end
// of the frame, eviction before growth, growth up to the maximum, and the errors of misuse.
#include "graphics/core/TextureCache.h"

#include "common/Clock.h"
#include "common/Errors.h"
#include "platform/gpu/RecordingGraphicsDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <variant>
#include <vector>

namespace kv::graphics {
namespace {

using namespace platform;
using kv::FrameStamp;
using ::testing::ElementsAre;

constexpr std::int64_t Second = Clock::TicksPerSecond;

class TextureCacheTest : public ::testing::Test {
protected:
    // Padded rows show code that assumes packed ones.
    TextureCacheTest() : device({GraphicsBackend::OpenGL, 64, 0, 0}) {}

    void Begin(std::int64_t frame, std::int64_t ticks) { cache->BeginFrame({frame, ticks}); }
    void End() {
        auto list = device.CreateCommandList();
        list->Begin();
        cache->EndFrame(*list);
        list->End();
        lastCommands = list->Commands();
        device.SubmitCommands(*list);
    }
    TextureCacheHandle InsertR8(std::uint32_t w, std::uint32_t h, std::uint8_t value = 1) {
        std::vector<std::uint8_t> pixels(std::size_t{w} * h, value);
        TextureCacheHandle handle;
        cache->Upsert(handle, w, h, std::span<const std::uint8_t>(pixels), {0, 0, 0});
        return handle;
    }
    std::vector<CopyTextureCommand> Copies() const {
        std::vector<CopyTextureCommand> copies;
        for (const GpuCommand& c : lastCommands)
            if (auto* copy = std::get_if<CopyTextureCommand>(&c)) copies.push_back(*copy);
        return copies;
    }
    std::uint8_t SampledR8(std::uint32_t layer, std::uint32_t x, std::uint32_t y) const {
        Texture& t = cache->R8Texture().SampledTexture();
        return static_cast<std::uint8_t>(device.Contents(t, layer)[std::size_t{y} * device.RowPitch(t, layer) + x]);
    }

    RecordingGraphicsDevice device;
    std::unique_ptr<TextureCache> cache = std::make_unique<TextureCache>(device);
    std::vector<GpuCommand> lastCommands;
};

TEST(TextureCacheCells, SizeIsThePaddedLargerSideRoundedToAPowerOfTwo) {
    struct Case {
        std::uint32_t W, H, Cell;
    };
    for (Case c : {Case{12, 12, 16}, Case{13, 12, 32}, Case{12, 13, 32}, Case{0, 0, 16}, Case{1, 60, 64},
                   Case{252, 3, 256}, Case{28, 29, 64}})
        EXPECT_EQ(TextureCache::CellSize(c.W, c.H), c.Cell) << c.W << "x" << c.H;
    for (auto [w, h] : {std::pair{253u, 1u}, std::pair{1u, 253u}, std::pair{4000000000u, 1u}}) {
        try {
            TextureCache::CellSize(w, h);
            ADD_FAILURE() << w << "x" << h;
        } catch (const ArgumentException& e) {
            EXPECT_STREQ(e.what(), "Texture is too large for the cache.");
        }
    }
}

TEST_F(TextureCacheTest, PixelsAndLocationLandInTheCellAndUploadAtEndOfFrame) {
    Begin(0, 0);
    // 13 x 12 takes a 32 x 32 cell; the first cell of the first layer.
    std::vector<std::uint8_t> pixels(13 * 12);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i + 1);
    TextureCacheHandle glyph;
    cache->Upsert(glyph, 13, 12, std::span<const std::uint8_t>(pixels), {0, 0, 0});
    // A second bitmap of the same cell size takes the next cell of the row.
    std::vector<text::RgbaPixel> outline(20 * 20, {1, 2, 3, 4});
    TextureCacheHandle outlined;
    cache->Upsert(outlined, 20, 20, std::span<const text::RgbaPixel>(outline), {-2.0f, 3.0f, 9.0f});
    TextureCacheHandle second = InsertR8(20, 27);
    EXPECT_EQ(cache->Entry(second).Allocation, (ArrayTextureAllocation{0, 32, 0, 32}));
    EXPECT_EQ(cache->Entry(outlined).Allocation, (ArrayTextureAllocation{0, 0, 0, 32}));
    End();

    // Only the dirty rectangles travel: the two R8 cells side by side, the one RGBA cell.
    auto copies = Copies();
    ASSERT_EQ(copies.size(), 3u); // RGBA layer 0, R8 layer 0, the location records
    EXPECT_EQ(copies[0].Destination, &cache->RgbaTexture().SampledTexture());
    EXPECT_EQ(copies[1].Width, 64u);
    EXPECT_EQ(copies[1].Height, 32u);
    EXPECT_EQ(SampledR8(0, 0, 0), 1);
    EXPECT_EQ(SampledR8(0, 12, 0), 13);
    EXPECT_EQ(SampledR8(0, 0, 1), 14);
    EXPECT_EQ(SampledR8(0, 12, 11), 156);
    EXPECT_EQ(SampledR8(0, 13, 0), 0) << "the rest of the cell is cleared";

    // The location record of the outline: layer, x, y, width, height and the three floats given with it.
    std::uint32_t id = cache->Get(outlined);
    Texture& locations = cache->Locations().Texture();
    std::vector<float> record(8);
    std::uint32_t texel = id * 2;
    std::memcpy(record.data(),
                device.Contents(locations).data() + (texel / 256) * device.RowPitch(locations) + (texel % 256) * 16, 32);
    EXPECT_THAT(record, ElementsAre(0, 0, 0, 20, 20, -2, 3, 9));
    EXPECT_NE(cache->Get(glyph), cache->Get(second));
}

TEST_F(TextureCacheTest, UpsertReusesALiveEntryOfTheSameSize) {
    Begin(0, 0);
    TextureCacheHandle handle = InsertR8(10, 10, 5);
    TextureCacheHandle before = handle;
    std::vector<std::uint8_t> again(100, 7);
    cache->Upsert(handle, 10, 10, std::span<const std::uint8_t>(again), {0, 0, 0});
    EXPECT_EQ(handle, before);
    std::vector<std::uint8_t> larger(400, 7);
    cache->Upsert(handle, 20, 20, std::span<const std::uint8_t>(larger), {0, 0, 0});
    EXPECT_NE(handle, before);
    End();
    EXPECT_EQ(SampledR8(0, 0, 0), 7);
    // Pixel data that does not match the size is refused rather than read past its end.
    Begin(1, 0);
    std::vector<std::uint8_t> shortData(10);
    EXPECT_THROW(cache->Upsert(handle, 20, 20, std::span<const std::uint8_t>(shortData), {0, 0, 0}), ArgumentException);
}

TEST_F(TextureCacheTest, EntriesUnusedForFiveSecondsAreEvictedBeforeALayerIsAdded) {
    // 200 x 200 bitmaps take 256 cells: four per layer, 32 fill the eight initial layers.
    Begin(0, 0);
    std::vector<TextureCacheHandle> old;
    for (int i = 0; i < 32; ++i) old.push_back(InsertR8(200, 200));
    End();
    EXPECT_EQ(cache->R8Texture().LayerCount(), 8u);

    // Four seconds on nothing is old enough: the ninth layer is added.
    Begin(1, 4 * Second);
    cache->TryMarkUsed(old[0]);
    TextureCacheHandle ninth = InsertR8(200, 200);
    EXPECT_EQ(cache->R8Texture().LayerCount(), 9u);
    EXPECT_EQ(cache->Entry(ninth).Allocation.Layer, 8u);
    End();

    // At eight seconds the next bitmap that finds no room evicts what was unused for five seconds instead; what was
    // used at four seconds stays.
    Begin(2, 8 * Second);
    for (int i = 0; i < 3; ++i) InsertR8(200, 200); // the rest of layer 8
    TextureCacheHandle evicting = InsertR8(200, 200);
    EXPECT_EQ(cache->R8Texture().LayerCount(), 9u);
    EXPECT_FALSE(cache->Contains(old[1]));
    EXPECT_TRUE(cache->Contains(ninth));
    EXPECT_TRUE(cache->Contains(old[0]));
    EXPECT_TRUE(cache->Contains(evicting));
    try {
        cache->Get(old[1]);
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Unwrap() has been called on a None value.");
    }
    EXPECT_FALSE(cache->TryMarkUsed(old[1]));
    End();
}

TEST_F(TextureCacheTest, AtTheMaximumOnlyEntriesOfTheLastTwoFramesAreKept) {
    cache = std::make_unique<TextureCache>(device, 1, 1);
    Begin(0, 0);
    for (int i = 0; i < 4; ++i) InsertR8(200, 200);
    End();
    Begin(1, 100 * Second);
    try {
        InsertR8(200, 200);
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "BUG: texture cache is full. This was thought to be impossible.");
    }
    End();
    // Two frames on, the frame-0 entries go; the freed layer takes any cell size.
    Begin(2, 100 * Second);
    TextureCacheHandle small = InsertR8(8, 8);
    EXPECT_EQ(cache->Entry(small).Allocation, (ArrayTextureAllocation{0, 0, 0, 16}));
    EXPECT_EQ(cache->LiveCount(), 1u);
    End();
}

TEST_F(TextureCacheTest, GrowingCarriesEveryLayerIntoTheNewTextures) {
    cache = std::make_unique<TextureCache>(device, 1, 4);
    Begin(0, 0);
    for (int i = 0; i < 4; ++i) InsertR8(200, 200, static_cast<std::uint8_t>(10 + i));
    End();
    Texture* before = &cache->R8Texture().SampledTexture();
    Begin(1, 0);
    InsertR8(200, 200, 99);
    End();
    ASSERT_EQ(cache->R8Texture().LayerCount(), 2u);
    EXPECT_NE(&cache->R8Texture().SampledTexture(), before);
    EXPECT_EQ(cache->R8Texture().SampledTexture().ArrayLayers(), 2u);
    // The used area of layer 0 is uploaded again into the new texture, next to the new layer's bitmap.
    EXPECT_EQ(SampledR8(0, 0, 0), 10);
    EXPECT_EQ(SampledR8(0, 256, 256), 13);
    EXPECT_EQ(SampledR8(1, 0, 0), 99);
}

TEST_F(TextureCacheTest, MisuseFailsWithTheCacheMessages) {
    try {
        cache->GetArrayTexture(PixelFormat::R32G32B32A32Float);
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "The following pixel format is not supported by the texture cache: R32_G32_B32_A32_Float");
    }
    EXPECT_EQ(&cache->GetArrayTexture(PixelFormat::R8UNorm), &cache->R8Texture());
    // Outside a frame the staging layers are not mapped.
    try {
        InsertR8(4, 4);
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(),
                     "The requested TextureCache texture is currently in use. Did you forget to call EndFrame()?");
    }
    Begin(0, 0);
    TextureCacheHandle handle = InsertR8(4, 4);
    End();
    EXPECT_FALSE(cache->CurrentStamp().has_value());
    std::vector<std::uint8_t> pixels(16);
    EXPECT_THROW(cache->Upsert(handle, 4, 4, std::span<const std::uint8_t>(pixels), {0, 0, 0}),
                 InvalidOperationException);
}

} // namespace
} // namespace kv::graphics
