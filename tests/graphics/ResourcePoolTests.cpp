#include "graphics/core/ResourcePool.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::graphics {
namespace {

struct Counted {
    explicit Counted(int& alive) : alive_(alive) { ++alive_; }
    ~Counted() { --alive_; }
    int& alive_;
};

TEST(ResourcePool, RentsIdleItemsFirstThenMakesNewOnesDisposedWithThePool) {
    int alive = 0, made = 0;
    ResourcePool<Counted> pool([&] { ++made; return std::make_unique<Counted>(alive); }, 2);
    EXPECT_EQ(made, 2);
    Counted& a = pool.Rent();
    Counted& b = pool.Rent();
    EXPECT_NE(&a, &b);
    EXPECT_EQ(made, 2);

    Counted& c = pool.Rent(); // the pool is empty: a new item joins it
    EXPECT_EQ(made, 3);
    EXPECT_EQ(pool.Count(), 3u);
    EXPECT_EQ(pool.IdleCount(), 0u);

    pool.Return(c);
    EXPECT_EQ(pool.IdleCount(), 1u);
    EXPECT_EQ(&pool.Rent(), &c);
    pool.Return(a);
    pool.Return(b);
    EXPECT_EQ(&pool.Rent(), &a); // first in, first out

    pool.Dispose();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(pool.Count(), 0u);
}

// The reuse step (a command list waiting for its last submission) runs on an item handed out again, never on a
// new one, and before the caller has it.
TEST(ResourcePool, TheReuseStepRunsOnEveryIdleItemHandedOutAgain) {
    int alive = 0;
    std::vector<const Counted*> reused;
    ResourcePool<Counted> pool([&] { return std::make_unique<Counted>(alive); }, 1,
                               [&](Counted& item) { reused.push_back(&item); });
    Counted& first = pool.Rent();
    EXPECT_EQ(reused, std::vector<const Counted*>{&first}); // made by the constructor, idle until now
    Counted& made = pool.Rent();                          // none idle: a new item, nothing to wait for
    EXPECT_EQ(reused.size(), 1u);
    pool.Return(made);
    EXPECT_EQ(&pool.Rent(), &made);
    EXPECT_EQ(reused.back(), &made);
    EXPECT_EQ(reused.size(), 2u);
}

} // namespace
} // namespace kv::graphics
