/*
 * Checks how ArrayBuilder grows, guards its indexes and gives up items. Capacities are compared
 * exactly, so a change of growth policy shows up here. The removal and truncation tests read
 * Items() beyond the count, or a shared pointer's use count, to tell a slot that was cleared from
 * one that was merely left behind.
 */
#include "common/ArrayBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kv {
namespace {

ArrayBuilder<std::string> Strings(std::uint32_t capacity, std::initializer_list<const char*> items) {
    ArrayBuilder<std::string> b(capacity);
    for (const char* s : items) b.Add(s);
    return b;
}

std::vector<std::string> Contents(const ArrayBuilder<std::string>& b) { return {b.AsSpan().begin(), b.AsSpan().end()}; }

TEST(ArrayBuilder, GrowDoublesOrTakesTheMinimum) {
    struct Row { std::uint32_t capacity, minimum; std::size_t expected; };
    // The larger of twice the capacity and the minimum wins: 4 with 5 gives 8, 4 with 20 gives 20.
    // Doubling 0 stays 0, so the minimum 1 decides. The last row doubles although 2 would already
    // fit.
    const Row rows[] = {{4, 5, 8}, {4, 20, 20}, {0, 1, 1}, {4, 2, 8}};
    for (const auto& r : rows) {
        ArrayBuilder<int> b(r.capacity);
        b.Grow(r.minimum);
        EXPECT_EQ(b.Capacity(), r.expected) << r.capacity << " grown to at least " << r.minimum;
    }
}

TEST(ArrayBuilder, AddDoublesWhenFullAndKeepsOrder) {
    ArrayBuilder<int> b(2);
    std::vector<std::size_t> capacities;
    for (int i = 0; i < 5; ++i) {
        b.Add(i * 10);
        capacities.push_back(b.Capacity());
    }
    // Taken after each Add: the third item finds 2 slots full and doubles to 4, the fifth doubles
    // 4 to 8.
    EXPECT_EQ(capacities, (std::vector<std::size_t>{2, 2, 4, 4, 8}));
    EXPECT_EQ(std::vector<int>(b.AsSpan().begin(), b.AsSpan().end()), (std::vector<int>{0, 10, 20, 30, 40}));

    ArrayBuilder<int> empty(0);
    empty.Add(7);
    EXPECT_EQ(empty.Capacity(), 1u);
}

TEST(ArrayBuilder, AddAndAddRangeOfOwnItemsSurviveGrowth) {
    // The builder is full, so adding b[0] forces growth while the argument still refers to the
    // storage being replaced. The copy must come out whole all the same.
    auto b = Strings(2, {"first item, long enough to live on the heap", "second"});
    b.Add(b[0]);
    EXPECT_EQ(b[2], b[0]);

    auto c = Strings(2, {"alpha, long enough to live on the heap", "beta"});
    // The span points into the builder's own storage, and the needed length 2 + 2 = 4 exceeds the
    // capacity of 2, so the source moves during the call.
    c.AddRange(c.AsSpan());
    EXPECT_EQ(c.Capacity(), 4u);
    EXPECT_EQ(Contents(c), (std::vector<std::string>{c[0], "beta", c[0], "beta"}));
}

TEST(ArrayBuilder, AddRangeGrowsOnceToTheNeededLength) {
    ArrayBuilder<int> b(2);
    b.Add(1);
    const int more[] = {2, 3, 4, 5, 6};
    b.AddRange(more);
    EXPECT_EQ(b.Capacity(), 6u); // max(2 x 2, 1 + 5)
    EXPECT_EQ(std::vector<int>(b.AsSpan().begin(), b.AsSpan().end()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(ArrayBuilder, IndexersRejectEverythingOutsideTheCount) {
    auto b = Strings(8, {"a", "b", "c"});
    EXPECT_EQ(b[0], "a");
    EXPECT_EQ(b.FromEnd(1), "c");
    EXPECT_EQ(b.FromEnd(3), "a");
    b[1] = "B";
    EXPECT_EQ(b[1], "B");
    // The bound is the count, not the capacity: 3 and 7 lie within the 8 slots but beyond the 3
    // items.
    for (std::int32_t i : {-1, 3, 7, INT32_MIN}) EXPECT_THROW(b[i], IndexOutOfRangeException) << i;
    // FromEnd counts from 1 for the last item, so with three items only 1 to 3 are valid.
    EXPECT_THROW(b.FromEnd(0), IndexOutOfRangeException);
    EXPECT_THROW(b.FromEnd(4), IndexOutOfRangeException);
}

TEST(ArrayBuilder, SwapRemoveMovesTheLastItemAndClearsItsSlot) {
    auto b = Strings(4, {"a", "b", "c", "d"});
    EXPECT_EQ(b.SwapRemove(1), "b");
    EXPECT_EQ(Contents(b), (std::vector<std::string>{"a", "d", "c"}));
    // Items() still reaches the slot that "d" left, which must hold an empty string again.
    EXPECT_EQ(b.Items()[3], "");

    // Removing the last item moves nothing but still clears the slot.
    EXPECT_EQ(b.SwapRemove(2), "c");
    EXPECT_EQ(Contents(b), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(b.Items()[2], "");

    EXPECT_THROW(b.SwapRemove(2), IndexOutOfRangeException);
    EXPECT_THROW(b.SwapRemove(-1), IndexOutOfRangeException);
}

TEST(ArrayBuilder, SwapRemoveReleasesWhatTheVacatedSlotHeld) {
    auto shared = std::make_shared<int>(1);
    ArrayBuilder<std::shared_ptr<int>> b(2);
    b.Add(shared);
    b.Add(shared);
    b.SwapRemove(0);
    b.SwapRemove(0);
    // The two slots and the local make three owners. The returned pointers are dropped at once, so
    // the count falls to 1 only if neither vacated slot keeps a copy.
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(ArrayBuilder, TruncateShortensWithoutClearing) {
    auto b = Strings(4, {"a", "b", "c"});
    b.Truncate(1);
    EXPECT_EQ(b.Count(), 1);
    // Unlike SwapRemove, Truncate only lowers the count: the dropped item stays in its slot.
    EXPECT_EQ(b.Items()[2], "c");
    b.Truncate(1);
    EXPECT_EQ(b.Count(), 1);
    try {
        b.Truncate(2);
        FAIL() << "truncating to a larger count must throw";
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "length");
    }
    // The rejected call must leave the count as it was.
    EXPECT_EQ(b.Count(), 1);
}

} // namespace
} // namespace kv
