// Per-frame GPU lists, mesh lists, GPU caches and buffers on the recording device: what is written where, which
// copies each frame records, and how growth keeps earlier draws valid.
#include "graphics/core/GpuBuffer.h"
#include "graphics/core/GpuCache.h"
#include "graphics/core/GpuList.h"
#include "graphics/core/MeshList.h"
#include "graphics/core/VertexTypes.h"

#include "common/Errors.h"
#include "platform/gpu/RecordingGraphicsDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <variant>
#include <vector>

namespace kv::graphics {
namespace {

using namespace platform;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Copies `count` values out of raw device memory into a typed vector. `offset` is in bytes, not
// elements, and nothing checks the range, so the caller must keep `offset + count * sizeof(T)`
// within the span. Going through memcpy also means the source needs no particular alignment for T.
template <typename T>
std::vector<T> Read(std::span<const std::byte> bytes, std::size_t count, std::size_t offset = 0) {
    std::vector<T> values(count);
    std::memcpy(values.data(), bytes.data() + offset, count * sizeof(T));
    return values;
}

class GpuListTest : public ::testing::Test {
protected:
    // Rows of mapped textures padded to 256 bytes, so code that assumes packed rows writes to the wrong place.
    GpuListTest() : device({GraphicsBackend::OpenGL, 256, 0, 0}) {}

    // The returned list is already recording and belongs to the test, so its commands can be
    // inspected before or after submission.
    std::unique_ptr<CommandList> Begin() {
        auto list = device.CreateCommandList();
        list->Begin();
        return list;
    }
    // Ends recording before submitting. Tests that read buffer or texture contents after recorded
    // copies call this first, since those copies are only commands until then.
    void Submit(CommandList& list) {
        list.End();
        device.SubmitCommands(list);
    }
    // Filters the recorded commands by variant type and keeps their order, so checks on copies[0],
    // copies[1] and so on are also checks on the upload order.
    static std::vector<CopyBufferCommand> BufferCopies(const CommandList& list) {
        std::vector<CopyBufferCommand> copies;
        for (const GpuCommand& c : list.Commands())
            if (auto* copy = std::get_if<CopyBufferCommand>(&c)) copies.push_back(*copy);
        return copies;
    }
    static std::vector<CopyTextureCommand> TextureCopies(const CommandList& list) {
        std::vector<CopyTextureCommand> copies;
        for (const GpuCommand& c : list.Commands())
            if (auto* copy = std::get_if<CopyTextureCommand>(&c)) copies.push_back(*copy);
        return copies;
    }

    RecordingGraphicsDevice device;
};

TEST_F(GpuListTest, RecordsOneCopyOfTheWrittenRecordsAndNoneWhenEmpty) {
    GpuList<std::uint32_t> list(device, BufferUsage::VertexBuffer, 8);
    // The capacity counts records, not bytes: 8 records of 4 bytes give 32.
    EXPECT_EQ(list.Buffer().SizeInBytes(), 32u);
    EXPECT_EQ(list.Buffer().Usage(), BufferUsage::VertexBuffer);

    // A mapped span with no Append must leave the command list without a buffer copy.
    list.Map(true);
    auto empty = Begin();
    list.Unmap(*empty);
    EXPECT_TRUE(BufferCopies(*empty).empty());

    list.Map(true);
    // Append reserves records to be written in place and reports where they start. The first call
    // takes 0 and 1, so the next one starts at 2.
    auto a = list.Append(2);
    a.Records[0] = 7;
    a.Records[1] = 8;
    auto b = list.Append(1);
    b.Records[0] = 9;
    EXPECT_EQ(a.First, 0u);
    EXPECT_EQ(b.First, 2u);
    EXPECT_EQ(&b.Buffer, &list.Buffer());
    auto commands = Begin();
    list.Unmap(*commands);
    auto copies = BufferCopies(*commands);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].Destination, &list.Buffer());
    // The copy covers the three records written, 3 * 4 = 12 bytes, not the 32 bytes of the whole
    // buffer.
    EXPECT_EQ(copies[0].SizeInBytes, 12u);
    Submit(*commands);
    EXPECT_THAT(Read<std::uint32_t>(device.Contents(list.Buffer()), 3), ElementsAre(7, 8, 9));

    // Without reset the records continue where the last frame stopped.
    list.Map(false);
    EXPECT_EQ(list.Append(1).First, 3u);
}

TEST_F(GpuListTest, MisuseOutsideTheMappedSpanFails) {
    GpuList<std::uint32_t> list(device, BufferUsage::VertexBuffer, 4);
    // Three breaches of the Map, Append, Unmap order: appending before any Map, unmapping what was
    // never mapped, and mapping twice without an Unmap between.
    EXPECT_THROW(list.Append(1), InvalidOperationException);
    auto commands = Begin();
    EXPECT_THROW(list.Unmap(*commands), InvalidOperationException);
    list.Map(true);
    EXPECT_THROW(list.Map(true), InvalidOperationException);
}

TEST_F(GpuListTest, GrowingMidFrameKeepsTheEarlierBufferForDrawsAlreadyRecorded) {
    // Both lists are sized for exactly 512 quads: 512 * 4 = 2048 vertices and 512 * 6 = 3072
    // indices. The 513th quad therefore makes both grow in the same Append.
    MeshList<QuadVertex> quads(GpuList<QuadVertex>(device, BufferUsage::VertexBuffer, 2048),
                               GpuList<std::uint16_t>(device, BufferUsage::IndexBuffer, 3072),
                               MeshList<QuadVertex>::QuadTemplate(), 4);
    quads.Map(true);
    std::array<QuadVertex, 4> quad{};
    // Keeps the address of the buffer used before growth. It is dereferenced again after the
    // growth, which relies on the list holding its retired buffer until the next Map.
    DeviceBuffer* first = nullptr;
    for (int i = 0; i < 512; ++i) {
        // X carries the quad number, so vertex i * 4 shows which quad landed there.
        quad[0].X = static_cast<float>(i);
        auto r = quads.Append(quad);
        first = &r.VertexBuffer;
    }
    EXPECT_EQ(quads.Vertices().Capacity(), 2048u);
    quad[0].X = 512;
    auto grown = quads.Append(quad); // vertex 2049
    // 2048 + 4 vertices no longer fit, and the capacity doubles to 4096.
    EXPECT_EQ(quads.Vertices().Capacity(), 4096u);
    EXPECT_NE(&grown.VertexBuffer, first);
    EXPECT_EQ(quads.Vertices().RetiredCount(), 1u);
    // Numbering goes on across the growth: the new buffer also holds the earlier records, so the
    // quad starts at index 3072 and not at 0.
    EXPECT_EQ(grown.FirstIndex, 512u * 6);

    auto commands = Begin();
    quads.Unmap(*commands);
    auto copies = BufferCopies(*commands);
    // Each list uploads its retired pair whole, then its current records; the index list grew too (3078 > 3072).
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(copies[0].Destination, first);
    EXPECT_EQ(copies[0].SizeInBytes, 2048u * 32);
    EXPECT_EQ(copies[1].Destination, &grown.VertexBuffer);
    EXPECT_EQ(copies[1].SizeInBytes, 2052u * 32);
    EXPECT_EQ(copies[2].SizeInBytes, 3072u * 2);
    EXPECT_EQ(copies[3].Destination, &grown.IndexBuffer);
    EXPECT_EQ(copies[3].SizeInBytes, 3078u * 2);
    Submit(*commands);

    // Both buffers hold the quads drawn from them.
    auto oldVertices = Read<QuadVertex>(device.Contents(*first), 2048);
    auto newVertices = Read<QuadVertex>(device.Contents(grown.VertexBuffer), 2052);
    // Quad 511 was written before the growth and is found at vertex 2044 in both buffers. Quad 512
    // starts at vertex 2048, past the end of the old one.
    EXPECT_EQ(oldVertices[511 * 4].X, 511);
    EXPECT_EQ(newVertices[511 * 4].X, 511);
    EXPECT_EQ(newVertices[512 * 4].X, 512);
    // The byte offset is 512 quads * 6 indices * 2 bytes = 6144. The quad template 0, 1, 2, 2, 1,
    // 3 appears with the quad's first vertex, 2048, added to each entry.
    auto indices = Read<std::uint16_t>(device.Contents(grown.IndexBuffer), 6, 512 * 6 * 2);
    EXPECT_THAT(indices, ElementsAre(2048, 2049, 2050, 2050, 2049, 2051));

    // The next frame's map hands the retired pair to the device for disposal.
    std::size_t before = device.PendingDisposals();
    quads.Map(true);
    // Two lists each give up a pair, hence four disposals. The count is taken just before Map so
    // that earlier disposals don't matter.
    EXPECT_EQ(device.PendingDisposals(), before + 4);
    EXPECT_EQ(quads.Vertices().RetiredCount(), 0u);
}

TEST_F(GpuListTest, MeshListChecksMeshSizeAndTheSixteenBitLimit) {
    // The vertex list has room for two meshes but the index list for one, so the second Append
    // below also grows the index list while the vertex list stays as it is.
    MeshList<CubeVertex> cubes(GpuList<CubeVertex>(device, BufferUsage::VertexBuffer, 8),
                               GpuList<std::uint16_t>(device, BufferUsage::IndexBuffer, 6), {0, 1, 2, 2, 1, 3}, 4);
    cubes.Map(true);
    std::array<CubeVertex, 3> three{};
    try {
        cubes.Append(three);
        // FAIL returns from the test instead of throwing, so the catch below sees nothing but the
        // exception from Append.
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "Unexpected number of vertices.");
    }
    std::array<CubeVertex, 4> four{};
    auto first = cubes.Append(four);
    auto second = cubes.Append(four);
    // The rejected three-vertex mesh left nothing behind: the first accepted mesh still starts at
    // index 0.
    EXPECT_EQ(first.FirstIndex, 0u);
    EXPECT_EQ(second.FirstIndex, 6u);
    // The second mesh starts at vertex 4, so its indices are the template plus 4. Written shows
    // the records while the list is still mapped, with no submission needed.
    EXPECT_THAT(std::vector<std::uint16_t>(cubes.Indices().Written().begin(), cubes.Indices().Written().end()),
                ElementsAre(0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7));
    // Two meshes are already in, so the loop brings the total to 16,384. That is 65,536 vertices,
    // numbered 0 to 65,535, the full range of a 16-bit index.
    for (int i = 2; i < 16384; ++i) cubes.Append(four);
    // Vertex 65,536 would need an index that 16 bits cannot hold.
    EXPECT_THROW(cubes.Append(four), InvalidOperationException);
    EXPECT_EQ(cubes.Vertices().Count(), 65536u);
}

// Eight floats are 32 bytes, which fill two texels of four 32-bit floats.
struct TwoTexels {
    std::array<float, 8> Values;
};

TEST_F(GpuListTest, CacheRecordsLieInTheirTexelsAndFlushCopiesTheDirtyRows) {
    // 3 texels and 200 round up to 4 and 256.
    GpuCache<TwoTexels> rounded(device, 3, 200);
    EXPECT_EQ(rounded.TexelsPerRecord(), 4u);
    EXPECT_EQ(rounded.Dimension(), 256u);
    EXPECT_EQ(rounded.Capacity(), 256u * 256 / 4);

    GpuCache<TwoTexels> cache(device, 2, 256);
    EXPECT_EQ(cache.Texture().Format(), PixelFormat::R32G32B32A32Float);
    cache.BeginFrame();
    std::vector<GpuCacheHandle> handles;
    // Each record's first float is its insertion number, so the record read back later identifies
    // its slot. At 2 texels a record, a 256-texel row holds 128 records, and slot 200 falls in row
    // 1.
    for (int i = 0; i < 201; ++i) handles.push_back(cache.Insert({{static_cast<float>(i), 1, 2, 3, 4, 5, 6, 7}}));
    EXPECT_EQ(cache.GetSlot(handles[200]), 200u);
    auto commands = Begin();
    cache.Flush(*commands);
    auto copies = TextureCopies(*commands);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].SourceY, 0u);
    EXPECT_EQ(copies[0].Height, 2u); // slots 0..200 cover rows 0 and 1
    EXPECT_EQ(copies[0].Width, 256u);
    Submit(*commands);

    // Slot 200 starts at texel 400: (144, 1).
    std::uint32_t pitch = device.RowPitch(cache.Texture());
    auto record = Read<float>(device.Contents(cache.Texture()), 8, pitch + 144 * 16);
    EXPECT_THAT(record, ElementsAre(200, 1, 2, 3, 4, 5, 6, 7));

    // A flush without writes copies nothing; a later write copies only its row.
    cache.BeginFrame();
    auto idle = Begin();
    cache.Flush(*idle);
    EXPECT_TRUE(TextureCopies(*idle).empty());
    cache.BeginFrame();
    cache.Upsert(handles[200], {{9, 9, 9, 9, 9, 9, 9, 9}});
    auto one = Begin();
    cache.Flush(*one);
    ASSERT_EQ(TextureCopies(*one).size(), 1u);
    EXPECT_EQ(TextureCopies(*one)[0].SourceY, 1u);
    EXPECT_EQ(TextureCopies(*one)[0].Height, 1u);
}

TEST_F(GpuListTest, CacheHandlesFollowTheirSlots) {
    GpuCache<TwoTexels> cache(device, 2, 16);
    cache.BeginFrame();
    GpuCacheHandle a = cache.Insert({});
    GpuCacheHandle b = cache.Insert({});
    cache.Remove(a);
    EXPECT_THROW(cache.GetSlot(a), InvalidHandleException);
    EXPECT_THROW(cache.Remove(a), InvalidHandleException);
    // Upserting through a stale handle inserts and updates the handle; a live one keeps its slot.
    GpuCacheHandle stale = a;
    cache.Upsert(stale, {});
    // The new record reuses slot 0, yet its handle differs from the old one. That difference lets
    // the cache refuse copies of a removed handle after its slot is taken again.
    EXPECT_NE(stale, a);
    EXPECT_EQ(cache.GetSlot(stale), 0u);
    GpuCacheHandle live = b;
    cache.Upsert(live, {});
    EXPECT_EQ(live, b);
    auto commands = Begin();
    // Flush ends the span in which records may be written, so an Insert needs another BeginFrame
    // first.
    cache.Flush(*commands);
    EXPECT_THROW(cache.Insert({}), InvalidOperationException) << "writes need the mapping";
}

TEST_F(GpuListTest, FullCacheRefusesTheNextInsert) {
    GpuCache<TwoTexels> cache(device, 2, 128);
    // 128 * 128 texels at 2 per record make 8192 slots, numbered 0 to 8191.
    ASSERT_EQ(cache.Capacity(), 8192u);
    cache.BeginFrame();
    GpuCacheHandle last;
    for (int i = 0; i < 8192; ++i) last = cache.Insert({});
    try {
        cache.Insert({});
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "BUG: GpuCache is too small.");
    }
    EXPECT_THROW(cache.Get(8192), InvalidOperationException);
    // The failed insert took no slot: freeing one makes room for exactly one more.
    cache.Remove(last);
    // The last insert held slot 8191. With every other slot taken, the freed one is the only slot
    // that can come back.
    EXPECT_EQ(cache.GetSlot(cache.Insert({})), 8191u);
    EXPECT_THROW(cache.Insert({}), InvalidOperationException);
}

TEST_F(GpuListTest, BufferHoldsItsValueRoundedToSixteenBytes) {
    GpuBuffer<std::array<float, 3>> buffer(device, BufferUsage::UniformBuffer);
    // Three floats take 12 bytes, rounded up to the next multiple of 16.
    EXPECT_EQ(buffer.Buffer().SizeInBytes(), 16u);
    buffer.Update({1, 2, 3});
    // Update reaches the buffer without a command list, unlike the lists and caches above, whose
    // writes wait for a recorded copy.
    EXPECT_THAT(Read<float>(device.Contents(buffer.Buffer()), 3), ElementsAre(1, 2, 3));
    EXPECT_THROW(buffer.Update({}, 1), ArgumentOutOfRangeException);
}

} // namespace
} // namespace kv::graphics
