/*
 * Checks a list that holds its first two items inline and moves to a growing array at the third.
 * The tests look into both stores directly, and through AsSpan for the contents a caller sees.
 */
#include "common/SmallList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// AsSpan covers whichever store is in use, so one comparison serves before and after the move.
std::vector<std::string> Contents(const SmallList<std::string>& l) { return {l.AsSpan().begin(), l.AsSpan().end()}; }

TEST(SmallList, KeepsTwoItemsInlineThenMovesToAnArrayOfFour) {
    SmallList<std::string> list;
    list.Add("a");
    list.Add("b");
    EXPECT_TRUE(list.Array().empty());
    EXPECT_EQ(list.FixedItems()[0], "a");
    EXPECT_EQ(list.FixedItems()[1], "b");
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"a", "b"}));

    list.Add("c");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Array().size(), 4u);
    EXPECT_EQ(list.Array()[0], "a");
    EXPECT_EQ(list.Array()[2], "c");
    EXPECT_EQ(list.FixedItems()[0], ""); // the inline slots are cleared once the items move
    EXPECT_EQ(list.FixedItems()[1], "");
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"a", "b", "c"}));

    list.Add("d");
    EXPECT_EQ(list.Array().size(), 4u);
    list.Add("e");
    EXPECT_EQ(list.Array().size(), 8u);
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(SmallList, AddOfItsOwnItemAndIndexChecks) {
    SmallList<std::string> list;
    list.Add("first item, long enough to live on the heap");
    list.Add("second");
    // This third Add moves the inline items while its argument may refer to one of them, so the
    // text must survive the move.
    list.Add(list[0]);
    EXPECT_EQ(list[2], list[0]);
    // With three items, 3 is the first index past the end.
    for (std::int32_t i : {-1, 3}) EXPECT_THROW(list[i], IndexOutOfRangeException) << i;

    SmallList<int> empty;
    EXPECT_TRUE(empty.AsSpan().empty());
    EXPECT_THROW(empty[0], IndexOutOfRangeException);
}

} // namespace
} // namespace kv
