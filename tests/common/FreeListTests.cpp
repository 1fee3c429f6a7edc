/*
 * Checks the free list in both forms: FreeList<T>, which stores values, and FreeList<>, which
 * hands out slots alone. A handle pairs a slot index with a version, and reuse of a slot brings a
 * new version, so handles kept from before a removal stop matching. The tests compare exact
 * handles, which fixes the order of reuse as well. The two forms differ on bad handles: Get on the
 * first answers empty, while on the second it throws.
 */
#include "common/FreeList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>

namespace kv {
namespace {

constexpr const char* InvalidHandleText = "Attempt to use an invalid free list handle.";

TEST(FreeListHandle, TextHashAndPackedForm) {
    EXPECT_EQ((FreeListHandle{3, 7}).ToString(), "FreeListHandle { Index = 3, Version = 7 }");
    EXPECT_EQ((WeakFreeListHandle{4294967295u, 1}).ToString(), "WeakFreeListHandle { Index = 4294967295, Version = 1 }");

    struct Row { std::uint32_t index, version; std::int32_t hash; };
    // The hash is index * -1521134295 + version in wrapping 32-bit arithmetic. For (2, 3) the
    // product wraps to 1252698706, and adding 3 gives 1252698709. Version 0xFFFFFFFF acts as -1.
    const Row rows[] = {{0, 0, 0}, {0, 5, 5}, {1, 0, -1521134295}, {2, 3, 1252698709}, {1, 0xFFFFFFFFu, -1521134296}};
    for (const auto& r : rows) {
        EXPECT_EQ((FreeListHandle{r.index, r.version}).HashCode(), r.hash) << r.index << "," << r.version;
        EXPECT_EQ((WeakFreeListHandle{r.index, r.version}).HashCode(), r.hash);
    }

    FreeListHandle h{0x11223344u, 0xAABBCCDDu};
    // The version fills the high 32 bits and the index the low 32.
    EXPECT_EQ(h.Packed(), 0xAABBCCDD11223344ull);
    EXPECT_EQ(FreeListHandle::FromPacked(h.Packed()), h);
    EXPECT_NE((FreeListHandle{1, 2}), (FreeListHandle{2, 1}));
    EXPECT_EQ((FreeListHandle{}), (FreeListHandle{0, 0}));
}

TEST(FreeList, StartsWithOneFreeSlotAndReusesTheFreedSlotWithANewVersion) {
    FreeList<std::string> list;
    EXPECT_EQ(list.Insert("a"), (FreeListHandle{0, 1}));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Slots().Capacity(), 1u);
    // The single initial slot is taken, so the list has to grow; the new slot also starts at
    // version 1.
    EXPECT_EQ(list.Insert("b"), (FreeListHandle{1, 1}));

    FreeList<std::string> again;
    auto first = again.Insert("x");
    EXPECT_EQ(again.Remove(first), "x");
    auto second = again.Insert("y");
    // Slot 0 again, but with version 2, which is why the first handle no longer finds anything.
    EXPECT_EQ(second, (FreeListHandle{0, 2}));
    EXPECT_FALSE(again.Get(first).HasValue());
    EXPECT_EQ(again.Get(second).Unwrap(), "y");
}

TEST(FreeList, FreedSlotsAreReusedLastFreedFirst) {
    FreeList<int> list;
    auto a = list.Insert(1), b = list.Insert(2), c = list.Insert(3);
    list.Remove(a);
    list.Remove(c);
    // Slot 0 was freed first and slot 2 last, so slot 2 comes back first, then slot 0. With no
    // freed slot left, the next insert takes slot 3 at version 1.
    EXPECT_EQ(list.Insert(30), (FreeListHandle{2, 2}));
    EXPECT_EQ(list.Insert(10), (FreeListHandle{0, 2}));
    EXPECT_EQ(list.Insert(4), (FreeListHandle{3, 1}));
    EXPECT_EQ(list.Get(b).Unwrap(), 2);
}

TEST(FreeList, GetAnswersEmptyForStaleAndOutOfRangeHandles) {
    FreeList<int> list;
    auto h = list.Insert(5);
    list.Get(h).Unwrap() = 6; // a reference into the slot
    EXPECT_EQ(list.Get(h).Unwrap(), 6);
    const auto& view = list;
    EXPECT_EQ(view.Get(h).Unwrap(), 6);

    // In turn: a version that does not match, an index just past the only slot, the largest index,
    // and the default handle, whose version is 0.
    for (FreeListHandle stale : {FreeListHandle{0, 2}, FreeListHandle{1, 1}, FreeListHandle{0xFFFFFFFFu, 1}, FreeListHandle{}}) {
        auto r = list.Get(stale);
        EXPECT_FALSE(r.HasValue()) << stale.ToString();
        try {
            r.Unwrap();
            FAIL();
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "Unwrap() has been called on a None value.");
        }
    }
}

TEST(FreeList, SetReplacesALiveValueOrInsertsForAStaleHandle) {
    FreeList<std::string> list;
    auto h = list.Insert("old");
    // A live handle stays valid across Set: the old value is returned and no new handle is issued.
    auto replaced = list.Set(h, "new");
    EXPECT_EQ(replaced.OldValue, "old");
    EXPECT_FALSE(replaced.NewHandle);
    EXPECT_EQ(list.Get(h).Unwrap(), "new");

    list.Remove(h);
    // The handle's slot exists but its version has passed, so the value is inserted as new. It
    // lands in the freed slot 0, and the caller must switch to the returned handle.
    auto inserted = list.Set(h, "fresh");
    EXPECT_FALSE(inserted.OldValue);
    ASSERT_TRUE(inserted.NewHandle);
    EXPECT_EQ(*inserted.NewHandle, (FreeListHandle{0, 2}));
    EXPECT_EQ(list.Get(*inserted.NewHandle).Unwrap(), "fresh");

    // An index beyond the slots throws instead of falling back to an insert.
    EXPECT_THROW(list.Set(FreeListHandle{1, 1}, "x"), IndexOutOfRangeException);
}

TEST(FreeList, RemoveReturnsAndReleasesTheValue) {
    FreeList<std::shared_ptr<int>> list;
    auto value = std::make_shared<int>(9);
    auto h = list.Insert(value);
    EXPECT_EQ(list.Remove(h), value);
    // The pointer that Remove returned is gone by now, so a count of 1 means the slot kept no
    // copy.
    EXPECT_EQ(value.use_count(), 1);
    EXPECT_THROW(list.Remove(FreeListHandle{1, 1}), IndexOutOfRangeException);
}

// A stale handle must never free a slot twice: that would hand one slot to two later owners.
TEST(FreeList, StaleRemoveIsRejectedByBothListsAndNoSlotIsSharedAfterwards) {
    FreeList<int> generic;
    auto g = generic.Insert(1);
    generic.Remove(g);
    try {
        generic.Remove(g);
        FAIL() << "stale remove must throw";
    } catch (const InvalidHandleException& e) {
        EXPECT_STREQ(e.what(), InvalidHandleText);
    }
    // Had the second removal put slot 0 on the free chain twice, both inserts could receive it and
    // the later value would overwrite the earlier.
    auto g1 = generic.Insert(10), g2 = generic.Insert(20);
    EXPECT_NE(g1.Index, g2.Index);
    EXPECT_EQ(generic.Get(g1).Unwrap(), 10);
    EXPECT_EQ(generic.Get(g2).Unwrap(), 20);

    FreeList<> plain;
    auto p = plain.Insert();
    // Remove resets the handle passed to it, so a copy is needed to try the old value again.
    auto copy = p;
    plain.Remove(p);
    EXPECT_THROW(plain.Remove(copy), InvalidHandleException);
    auto p1 = plain.Insert(), p2 = plain.Insert();
    EXPECT_NE(p1.Index, p2.Index);
}

TEST(PlainFreeList, GetThrowsForStaleHandlesAndRemoveClearsTheCallersHandle) {
    FreeList<> list;
    auto a = list.Insert();
    EXPECT_EQ(a, (FreeListHandle{0, 1}));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Insert(), (FreeListHandle{1, 1}));
    // With no value to return, Get gives the slot index of a live handle.
    EXPECT_EQ(list.Get(a), 0u);

    auto stale = a;
    list.Remove(a);
    EXPECT_EQ(a, (FreeListHandle{0, 0}));
    EXPECT_FALSE(list.Contains(a));
    EXPECT_FALSE(list.Contains(stale));
    EXPECT_FALSE(list.Contains(FreeListHandle{2, 1}));
    // The removed handle, its reset form, an index past the two slots and the largest index.
    // Remove reports them all as invalid handles, where FreeList<T> throws an index error for an
    // index out of range.
    for (FreeListHandle bad : {stale, a, FreeListHandle{2, 1}, FreeListHandle{0xFFFFFFFFu, 1}}) {
        try {
            list.Get(bad);
            FAIL() << bad.ToString();
        } catch (const InvalidHandleException& e) {
            EXPECT_STREQ(e.what(), InvalidHandleText);
        }
        EXPECT_THROW(list.Remove(bad), InvalidHandleException);
    }
    // The rejected removals left the free chain intact: slot 0 is reused once, at version 2.
    EXPECT_EQ(list.Insert(), (FreeListHandle{0, 2}));
}

// The free slot of a new list carries version 1, so (0, 1) reads as live before anything was inserted.
TEST(FreeList, TheInitialFreeSlotReadsAsLive) {
    FreeList<int> generic;
    EXPECT_EQ(generic.Get(FreeListHandle{0, 1}).Unwrap(), 0);
    FreeList<> plain;
    EXPECT_TRUE(plain.Contains(FreeListHandle{0, 1}));
    EXPECT_FALSE(plain.Contains(FreeListHandle{}));
}

TEST(FreeList, VersionSkipsZeroOnWrap) {
    EXPECT_EQ(detail::NextVersion(1), 2u);
    EXPECT_EQ(detail::NextVersion(0xFFFFFFFEu), 0xFFFFFFFFu);
    // Version 0 is skipped on wrap, so a default handle cannot come to match a reused slot.
    EXPECT_EQ(detail::NextVersion(0xFFFFFFFFu), 1u);
}

TEST(FreeListHandle, WorksAsAHashKey) {
    // Index and version both count towards equality: (0, 1) and (0, 2) are separate keys, and (2,
    // 0) does not match (0, 2).
    std::unordered_set<FreeListHandle> set{{0, 1}, {1, 1}, {0, 2}};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(FreeListHandle{0, 2}));
    EXPECT_FALSE(set.contains(FreeListHandle{2, 0}));
}

} // namespace
} // namespace kv
