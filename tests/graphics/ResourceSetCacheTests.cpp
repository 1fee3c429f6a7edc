/*
 * Drives the resource set cache with hand-made frame stamps and checks when a set is shared, made
 * anew or dropped. A lookup builds a key from a layout and its resources, and equal keys must lead
 * to the same set. Time moves only through the stamps, and setting a stamp is also what triggers
 * an eviction, so the order of stamps and lookups decides each result. Sets also go when one of
 * their resources is forgotten or the cache is disposed.
 */
#include "graphics/core/ResourceSetCache.h"

#include "common/Clock.h"
#include "platform/gpu/RecordingGraphicsDevice.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv::graphics {
namespace {

using namespace kv::platform;

class ResourceSetCacheTest : public ::testing::Test {
protected:
    // The cache takes the device's factory, so `device` has to be declared before `cache`.
    ResourceSetCacheTest() : cache(device.ResourceFactory()) {
        ResourceFactory& f = device.ResourceFactory();
        layout = f.CreateResourceLayout({{{"A", ResourceKind::UniformBuffer, ShaderStages::Vertex},
                                          {"B", ResourceKind::UniformBuffer, ShaderStages::Vertex}}});
        single = f.CreateResourceLayout({{{"A", ResourceKind::UniformBuffer, ShaderStages::Vertex}}});
        a = f.CreateBuffer({16, BufferUsage::UniformBuffer});
        b = f.CreateBuffer({16, BufferUsage::UniformBuffer});
    }
    // Frame number and time are independent here: a test can jump several seconds in one frame, as
    // `At(1, 3)` does.
    static kv::FrameStamp At(std::int64_t frame, double seconds) {
        return {frame, static_cast<std::int64_t>(seconds * Clock::TicksPerSecond)};
    }
    // The layout must declare as many elements as the key has resources, hence one layout for
    // pairs and another for single buffers.
    ResourceSetKey Key(BindableResource* first, BindableResource* second) { return {layout.get(), {first, second}}; }
    ResourceSetKey Key(BindableResource* only) { return {single.get(), {only}}; }

    RecordingGraphicsDevice device;
    ResourceSetCache cache;
    std::unique_ptr<ResourceLayout> layout, single;
    std::unique_ptr<DeviceBuffer> a, b;
};

TEST_F(ResourceSetCacheTest, SetsAreMadeOncePerDistinctContents) {
    cache.SetFrameStamp(At(0, 0));
    ResourceSet& ab = cache.GetResourceSet(Key(a.get(), b.get()));
    EXPECT_EQ(&cache.GetResourceSet(Key(a.get(), b.get())), &ab);
    // Same layout and same buffers in the other order: position is part of the key.
    ResourceSet& ba = cache.GetResourceSet(Key(b.get(), a.get()));
    EXPECT_NE(&ba, &ab);
    EXPECT_EQ(cache.Count(), 2u);
    ASSERT_EQ(ab.Resources().size(), 2u); // counted up to the first absent resource
    EXPECT_EQ(ab.Resources()[1], b.get());
    // A key with no resource at all reports one, not zero.
    EXPECT_EQ(ResourceSetKey{}.ResourceCount(), 1u);
}

TEST_F(ResourceSetCacheTest, ASetUsedEveryFrameIsMadeAgainAboutEveryFiveSeconds) {
    cache.SetFrameStamp(At(0, 0.0));
    cache.GetResourceSet(Key(a.get(), b.get()));
    cache.SetFrameStamp(At(1, 4.9));
    cache.GetResourceSet(Key(a.get(), b.get())); // a hit keeps the creation stamp
    cache.SetFrameStamp(At(2, 4.99));
    EXPECT_EQ(cache.Count(), 1u);

    cache.SetFrameStamp(At(3, 5.0)); // five seconds since the last eviction, and the set is five seconds old
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.LastEviction().FrameId, 3);
    cache.GetResourceSet(Key(a.get(), b.get()));
    EXPECT_EQ(cache.Count(), 1u);

    cache.SetFrameStamp(At(4, 9.9)); // the next eviction waits for five seconds after the last one
    EXPECT_EQ(cache.Count(), 1u);
    cache.SetFrameStamp(At(5, 10.0));
    EXPECT_EQ(cache.Count(), 0u);
}

TEST_F(ResourceSetCacheTest, AYoungSetSurvivesAnEviction) {
    cache.SetFrameStamp(At(0, 0));
    cache.GetResourceSet(Key(a.get()));
    cache.SetFrameStamp(At(1, 3));
    cache.GetResourceSet(Key(b.get()));
    // Six seconds after the start an eviction is due. The set of `a` is six seconds old and goes;
    // the set of `b`, made at three seconds, is three seconds old and stays.
    cache.SetFrameStamp(At(2, 6));
    EXPECT_EQ(cache.Count(), 1u);
}

TEST_F(ResourceSetCacheTest, ForgettingAResourceDropsEverySetThatHoldsIt) {
    cache.GetResourceSet(Key(a.get(), b.get()));
    cache.GetResourceSet(Key(b.get()));
    cache.GetResourceSet(Key(a.get()));
    // Of {a, b}, {b} and {a}, the first two hold `b`, so one set is left.
    cache.Forget(*b);
    EXPECT_EQ(cache.Count(), 1u);
    cache.Dispose();
    EXPECT_EQ(cache.Count(), 0u);
}

// Draws in a row ask for the same set; once a set is dropped, asking again makes it anew.
TEST_F(ResourceSetCacheTest, ASetAskedForAgainAfterItWasDroppedIsMadeAgain) {
    const std::function<void()> drops[] = {[&] { cache.SetFrameStamp(At(1, 5)); }, [&] { cache.Forget(*a); },
                                           [&] { cache.Dispose(); }};
    for (const auto& drop : drops) {
        // The first drop moved the clock to five seconds; this puts it back, so each way of
        // dropping starts from the same stamp.
        cache.SetFrameStamp(At(0, 0));
        cache.GetResourceSet(Key(a.get()));
        cache.GetResourceSet(Key(a.get()));
        EXPECT_EQ(cache.Count(), 1u);
        drop();
        EXPECT_EQ(cache.Count(), 0u);
        ResourceSet& again = cache.GetResourceSet(Key(a.get()));
        EXPECT_EQ(cache.Count(), 1u);
        EXPECT_EQ(again.Resources()[0], a.get());
        // Disposal empties the cache but leaves it usable, which the next round relies on.
        cache.Dispose();
    }
}

} // namespace
} // namespace kv::graphics
